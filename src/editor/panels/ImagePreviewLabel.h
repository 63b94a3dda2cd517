#pragma once

#include <QLabel>
#include <QString>

// The media page's small preview: the picture at imagePath scaled into the label, or a checkerboard
// when there is no picture to show.
class ImagePreviewLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ImagePreviewLabel(QWidget *parent = nullptr);
    ~ImagePreviewLabel() override;

    QString imagePath;

protected:
    void paintEvent(QPaintEvent *event) override;
};
