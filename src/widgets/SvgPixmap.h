#pragma once

#include <QString>

class QLabel;

// Renders an SVG file, stretched, into a transparent pixmap of the label's current size.
void setSvgPixmap(QLabel *label, const QString &svgFilePath);
