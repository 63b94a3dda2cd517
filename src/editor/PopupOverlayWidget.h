#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;

// The editor's hint bubble: a borderless tool window with one line of white text on rounded,
// translucent black, centred near the bottom of the editor. It fades in quickly and out slowly.
class PopupOverlayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float popupOpacity READ popupOpacity WRITE setPopupOpacity)

public:
    explicit PopupOverlayWidget(QWidget *parent);

    float popupOpacity() const { return m_popupOpacity; }
    void setPopupOpacity(float opacity);

    // Returns once a fade-out has been started (or no fade was ever set up). Bounded: it gives up
    // after timeoutMs, so a caller never hangs on a bubble that is not fading.
    void waitForHideAnimation(int timeoutMs = 2000);
    QString text() const;

public slots:
    void setPopupText(const QString &text);
    void show();
    void hideAnimation();
    // Reached at the end of every fade; hides only at the end of a fade-out.
    void hide();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    float m_popupOpacity = 0.0f;
};
