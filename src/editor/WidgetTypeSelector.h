#pragma once

#include <QString>
#include <QWidget>

#include "ui_WidgetTypeSelector.h"

class QPushButton;

// The six buttons a new step's row offers for its widget type. Checking one reports its type key
// ("tooltip", "walkthrough", "text", "lead", "image", "video") once.
class WidgetTypeSelector : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetTypeSelector(QWidget *parent = nullptr);

    // The six type keys in the chooser's order.
    static const QStringList &typeKeys();

    // Checks the button of type (and no other) and reports it once; an empty type does nothing.
    void setWidgetType(const QString &type);
    QPushButton *button(const QString &type) const;

signals:
    void widgetTypeChanged(const QString &type);

public slots:
    void on_ui_tooltip_toggled(bool checked);
    void on_ui_walkthrough_toggled(bool checked);
    void on_ui_text_toggled(bool checked);
    void on_ui_lead_toggled(bool checked);
    void on_ui_image_toggled(bool checked);
    void on_ui_video_toggled(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void report(bool checked, const char *type);

    Ui::WidgetTypeSelectorClass m_ui;
};
