#include "widgets/PageBackdrop.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <chrono>
#include <future>

namespace {

// The picture stretched to `pixels`, drawn at that size.
QImage drawPicture(const QString &svgPath, const QSize &pixels)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid() || pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

} // namespace

struct PageBackdrop::Drawing
{
    // The drawing running or done last; the last reference to a running one waits for it.
    std::shared_future<QImage> picture;
};

class PageBackdrop::Layer final : public QWidget
{
public:
    Layer(PageBackdrop *backdrop, QWidget *page) : QWidget(page), m_backdrop(backdrop)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QImage &picture = m_backdrop->pictureFor(size() * devicePixelRatioF());
        if (!picture.isNull())
            QPainter(this).drawImage(rect(), picture);
    }

private:
    PageBackdrop *m_backdrop;
};

PageBackdrop::PageBackdrop(const QString &svgPath, QObject *parent)
    : QObject(parent), m_svgPath(svgPath), m_drawing(std::make_unique<Drawing>())
{}

// The drawing, when one runs, is waited for with the last reference to it.
PageBackdrop::~PageBackdrop() = default;

void PageBackdrop::prepare(const QSize &pixels)
{
    if (!m_drawing->picture.valid())
        startDrawing(pixels);
}

void PageBackdrop::startDrawing(const QSize &pixels)
{
    // Told back on the GUI thread. This object outlives the drawing: its last reference waits for it.
    m_drawing->picture =
        std::async(std::launch::async, [this, path = m_svgPath, pixels] {
            QImage image = drawPicture(path, pixels);
            QMetaObject::invokeMethod(this, &PageBackdrop::drawingDone, Qt::QueuedConnection);
            return image;
        }).share();
}

void PageBackdrop::drawingDone()
{
    const std::shared_future<QImage> &picture = m_drawing->picture;
    if (!picture.valid() || picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    if (!m_shown.isNull() && picture.get().size() != m_shown.size()) {
        m_shown = picture.get();
        for (const QPointer<QWidget> &layer : qAsConst(m_layers)) {
            if (layer)
                layer->update();
        }
    }
    // The pages changed size again while it was drawn.
    if (m_wanted.isValid() && m_shown.size() != m_wanted)
        startDrawing(m_wanted);
}

bool PageBackdrop::isPrepared() const
{
    return m_drawing->picture.valid();
}

void PageBackdrop::attach(QWidget *page)
{
    // A child below the page's others paints over the page's own background and under its controls.
    auto *layer = new Layer(this, page);
    layer->setGeometry(page->rect());
    layer->lower();
    m_layers.append(layer);
    page->installEventFilter(this);
}

const QImage &PageBackdrop::pictureFor(const QSize &pixels)
{
    m_wanted = pixels;
    if (m_shown.size() == pixels)
        return m_shown;
    prepare(pixels);
    // The first paint waits for the first drawing; later ones show the last drawing stretched.
    if (m_shown.isNull())
        m_shown = m_drawing->picture.get();
    const bool drawing = m_drawing->picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (m_shown.size() != pixels && !drawing) {
        if (m_drawing->picture.get().size() == pixels)
            m_shown = m_drawing->picture.get();
        else
            startDrawing(pixels);
    }
    return m_shown;
}

bool PageBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    auto *page = qobject_cast<QWidget *>(watched);
    if (page && event->type() == QEvent::Show) {
        prepare(page->size() * page->devicePixelRatioF());
    } else if (page && event->type() == QEvent::Resize) {
        if (auto *layer = page->findChild<Layer *>(QString(), Qt::FindDirectChildrenOnly))
            layer->setGeometry(page->rect());
    }
    return QObject::eventFilter(watched, event);
}
