/*
 * Draws a library picture scaled to fit and centred over the label's normal painting, or a grey
 * and white checkerboard when there is no picture.
 */
#include "editor/panels/ImagePreviewLabel.h"

#include "model/StoreFile.h"

#include <QPainter>
#include <QPixmap>

ImagePreviewLabel::ImagePreviewLabel(QWidget *parent) : QLabel(parent) {}

ImagePreviewLabel::~ImagePreviewLabel() = default;

void ImagePreviewLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The picture is read again on every paint; an empty path or a picture that does not load
    // gives a null pixmap and the checkerboard.
    const QPixmap pixmap =
        imagePath.isEmpty() ? QPixmap() : QPixmap::fromImage(readLibraryPicture(imagePath));
    if (!pixmap.isNull()) {
        const QPixmap scaled = pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centring splits the leftover space evenly: a 100 by 50 picture in a 200 by 200 label
        // scales to 200 by 100 and is drawn at (0, 50).
        painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        return;
    }
    // Cells are 2 pixels square; a 7 by 5 label gets 3 by 2 whole cells and its last odd row and
    // column of pixels are not filled.
    constexpr int cell = 2;
    for (int row = 0; row < height() / cell; ++row) {
        for (int column = 0; column < width() / cell; ++column) {
            const bool grey = (row + column) % 2 == 0;
            painter.fillRect(column * cell, row * cell, cell, cell, grey ? Qt::gray : Qt::white);
        }
    }
}
