#include "widgets/PageBackdrop.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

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
        m_drawing->picture = std::async(std::launch::async, drawPicture, m_svgPath, pixels).share();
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
    page->installEventFilter(this);
}

const QImage &PageBackdrop::pictureFor(const QSize &pixels)
{
    if (m_shown.size() == pixels)
        return m_shown;
    prepare(pixels);
    const QImage &prepared = m_drawing->picture.get();
    // Drawn for another size (the window was resized since): drawn again, here, at this one.
    m_shown = prepared.size() == pixels ? prepared : drawPicture(m_svgPath, pixels);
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
