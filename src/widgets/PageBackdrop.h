#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <memory>

class QWidget;

// A picture from an SVG file behind the pages attached to it. Drawing it takes longer than the rest of a
// window's first paint, so it is drawn once, at its own size, on a worker thread from prepare() on; the
// pages show it stretched to their size, over their style sheet's background and under their controls,
// waiting for the drawing only when it is not done by then. Nothing is drawn until a page asks: a start that
// shows none of the pages never draws it. GUI thread only (the drawing itself aside).
class PageBackdrop final : public QObject
{
    Q_OBJECT

public:
    explicit PageBackdrop(const QString &svgPath, QObject *parent = nullptr);
    ~PageBackdrop() override;

    // Starts drawing the picture unless it was started before; a page that is shown calls it itself.
    void prepare();
    bool isPrepared() const;
    // Shows the picture behind the page's controls from now on.
    void attach(QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QPixmap &pixmapFor(const QSize &size, qreal devicePixelRatio);

    struct Drawing;
    class Layer;
    QString m_svgPath;
    std::unique_ptr<Drawing> m_drawing;
    QPixmap m_scaled; // the picture at the size last painted
};
