#include "widgets/PageBackdrop.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

#include <future>

namespace {

QImage drawPicture(const QString &svgPath)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return QImage();
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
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
        const QPixmap &picture = m_backdrop->pixmapFor(size(), devicePixelRatioF());
        if (!picture.isNull())
            QPainter(this).drawPixmap(rect(), picture);
    }

private:
    PageBackdrop *m_backdrop;
};

PageBackdrop::PageBackdrop(const QString &svgPath, QObject *parent)
    : QObject(parent), m_svgPath(svgPath), m_drawing(std::make_unique<Drawing>())
{}

// The drawing, when one runs, is waited for with the last reference to it.
PageBackdrop::~PageBackdrop() = default;

void PageBackdrop::prepare()
{
    if (!m_drawing->picture.valid())
        m_drawing->picture = std::async(std::launch::async, drawPicture, m_svgPath).share();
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

const QPixmap &PageBackdrop::pixmapFor(const QSize &size, qreal devicePixelRatio)
{
    const QSize pixels = size * devicePixelRatio;
    if (m_scaled.size() != pixels) {
        prepare();
        const QImage &picture = m_drawing->picture.get();
        m_scaled =
            picture.isNull()
                ? QPixmap()
                : QPixmap::fromImage(picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(devicePixelRatio);
    }
    return m_scaled;
}

bool PageBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    auto *page = qobject_cast<QWidget *>(watched);
    if (page && event->type() == QEvent::Show) {
        prepare();
    } else if (page && event->type() == QEvent::Resize) {
        if (auto *layer = page->findChild<Layer *>(QString(), Qt::FindDirectChildrenOnly))
            layer->setGeometry(page->rect());
    }
    return QObject::eventFilter(watched, event);
}
