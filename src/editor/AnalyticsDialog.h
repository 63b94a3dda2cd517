#pragma once

#include <QDialog>

namespace Ui {
class AnalyticsDialogClass;
}

// The project settings: the published page's meta title and description and the demo's analytics
// id. It only shows and returns the texts; the editor reads and writes the document.
class AnalyticsDialog : public QDialog
{
    Q_OBJECT

public:
    AnalyticsDialog(const QString &metaTitle, const QString &metaDescription, const QString &analyticsId,
                    QWidget *parent);
    ~AnalyticsDialog() override;

    QString metaTitle() const;
    QString metaDescription() const;
    QString analyticsId() const;

    // Empty, or a measurement id of letters, digits and "-" (such as "G-AB12CD34EF").
    static bool isValidAnalyticsId(const QString &id);

public slots:
    void on_ui_showHelp1_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::AnalyticsDialogClass *m_ui;
};
