#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class QAction;
class QLineEdit;
class QWebEngineProfile;
class WebView;

// Top-level window for pages that a site opens as dialogs; centred over the view that opened it.
class WebPopupWindow : public QWidget
{
    Q_OBJECT

public:
    WebPopupWindow(const QPoint &origin, const QSize &hostSize, QWebEngineProfile *profile);

    WebView *view() const { return m_view; }
    // Deletes the window when its page has not asked to be shown within that time.
    void closeUnlessShownWithin(int milliseconds);

private slots:
    void handleGeometryChangeRequested(const QRect &geometry);

private:
    QLineEdit *m_addressField;
    QAction *m_iconAction;
    WebView *m_view;
    QPoint m_origin;
    QSize m_hostSize;
    bool m_shown = false;
};
