#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// A picture from an SVG file, stretched to the pages attached to it, over their style sheet's background
// and under their controls. Drawing it takes longer than the rest of a window's first paint, so it is
// drawn on a worker thread from prepare() on, at the size the pages are expected to have, and drawn again
// only when they are shown at another size; a page's first paint waits for the drawing only when it is not
// done by then. Nothing is drawn until a page asks: a start that shows none of the pages never draws it.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QImage &pictureFor(const QSize &pixels);

    struct Drawing;
    class Layer;
    QString m_svgPath;
    std::unique_ptr<Drawing> m_drawing;
    QImage m_shown; // the picture at the size last painted
};
