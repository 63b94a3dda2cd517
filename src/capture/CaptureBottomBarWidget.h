#pragma once

#include "ui_CaptureBottomBarClickWidget.h"
#include "ui_CaptureBottomBarWidget.h"

#include <QWidget>

// The floating disc with the capture button.
class CaptureBottomBarClickWidget : public QWidget, public Ui::CaptureBottomBarClickWidgetClass
{
    Q_OBJECT

public:
    explicit CaptureBottomBarClickWidget(QWidget *parent = nullptr);

signals:
    void captureClicked();

public slots:
    void on_ui_capture_clicked();
};

// The lower part of the capture page: the browser view above a bar with the capture status, and the
// floating capture button centred on the bar's top edge.
class CaptureBottomBarWidget : public QWidget, public Ui::CaptureBottomBarWidgetClass
{
    Q_OBJECT

public:
    explicit CaptureBottomBarWidget(QWidget *parent = nullptr);

    void setWebView(QWidget *view);
    QPushButton *captureButton() const;
    CaptureBottomBarClickWidget *floatingWidget() const { return m_clickWidget; }

    void setBusy(bool busy);
    // wholeText, when the text is cut short to fit the bar, is shown on hover.
    void setStatusText(const QString &text, const QString &wholeText = QString());
    void setStatusVisible(bool visible);
    void startProgress();
    void stopProgress();
    void resetCaptureButtonChoice();

signals:
    void captureClicked();
    void cancelClicked();

public slots:
    void on_ui_btnCancel_clicked();
    void on_ui_hideCaptureButton_toggled(bool checked);
    void on_ui_showCaptureButton_toggled(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CaptureBottomBarClickWidget *m_clickWidget = nullptr;
    bool m_ignoreStatus = false;
};
