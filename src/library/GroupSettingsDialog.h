#pragma once

#include "ui_GroupSettingsDialog.h"

#include <QDialog>

// The settings of a group: its name and description, and what its published menu page shows.
class GroupSettingsDialog : public QDialog, public Ui::GroupSettingsDialogClass
{
    Q_OBJECT

public:
    GroupSettingsDialog(const QString &name, const QString &description, const QString &ctaText,
                        const QString &metaTitle, const QString &metaDescription, const QString &analyticsId,
                        QWidget *parent);

    // OK refuses a name that another entry than this one has, or that is not safe, and says why.
    void setEntryId(int id) { m_entryId = id; }

    QString name() const;
    QString description() const;
    QString ctaText() const;
    QString metaTitle() const;
    QString metaDescription() const;
    QString analyticsId() const;

public slots:
    void accept() override;
    void on_ui_showHelp1_clicked();
    void on_ui_showHelp2_clicked();
    void on_ui_showHelp3_clicked();
    void on_ui_showHelp4_clicked();
    void on_ui_showHelp5_clicked();
    void on_ui_showHelp6_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_entryId = -1;
};
