#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

// A picture from an SVG file, stretched to the pages attached to it, over their style sheet's background
// and under their controls. Drawing it takes longer than the rest of a window's first paint, so it is
// drawn on a worker thread from prepare() on, at the size the pages are expected to have, and drawn again
// there when they are shown at another size, the last drawing stretched meanwhile; a page's first paint
// waits for the drawing only when it is not done by then. One drawing runs at a time. Nothing is drawn
// until a page asks: a start that shows none of the pages never draws it.
// GUI thread only (the drawing itself aside).
class PageBackdrop final : public QObject
{
    Q_OBJECT

public:
    explicit PageBackdrop(const QString &svgPath, QObject *parent = nullptr);
    ~PageBackdrop() override;

    // Starts drawing the picture at that size in device pixels, unless it was started before; a page that
    // is shown calls it itself.
    void prepare(const QSize &pixels);
    bool isPrepared() const;
    // Shows the picture behind the page's controls from now on.
    void attach(QWidget *page);
    // The size in device pixels of the drawing the pages paint now.
    QSize shownSize() const { return m_shown.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QImage &pictureFor(const QSize &pixels);
    void startDrawing(const QSize &pixels);
    void drawingDone();

    struct Drawing;
    class Layer;
    QString m_svgPath;
    std::unique_ptr<Drawing> m_drawing;
    QImage m_shown; // the last drawing the pages paint, stretched to their size
    QSize m_wanted; // the size the pages were last painted at
    QList<QPointer<QWidget>> m_layers;
};
