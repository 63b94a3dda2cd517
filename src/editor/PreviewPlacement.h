#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QObject;
class StepAction;

// The pure parts of the step preview: where the box goes beside its element, the outline of a box
// with its pointer arrow, and the rewriting of stored rich text into the item's own font and colour.
namespace PreviewPlacement {

// The gap between an element and the box beside it, and the depth of the pointer arrow.
constexpr int ElementGap = 16;
constexpr int ArrowDepth = 10;

// Tooltips and walkthroughs point at an element; every other type floats in the view.
bool isAnchoredWidget(const QString &widget);

// The arrow as the preview draws it: on only for an anchored step whose "box.arrow" is on. A floating
// step keeps its stored switch but shows a plain box.
struct Arrow
{
    bool on = false;
    QString position;
    QString alignment;
};
Arrow stepArrow(const StepAction &step);

struct Placement
{
    Arrow arrow;
    bool anchored = false;
    QRect element;
    QSize box;
    QSize view;
    // The box's stroke, which insets the outline and so the arrow's tip.
    int strokeSize = 0;
};

// The box's top-left corner; none when an unknown arrow position or alignment leaves the box where it
// is. Nothing is clamped: a box beyond the view is cut off by it.
std::optional<QPoint> boxPosition(const Placement &placement);

// How far the page under the view can still scroll each way.
struct ScrollRoom
{
    int above = 0;
    int below = 0;
    int left = 0;
    int right = 0;
};

// Where the published demo stands the box, so that the visitor can reach it and its buttons: on the
// side the author chose, on the opposite one when only that one is in reach, then moved along its side
// (or over the element, as a last resort) into the view, never so far that its arrow leaves the element.
// `side` is the arrow's position there, `arrowOffset` how far the arrow moves along that side from its
// place to stay on the element.
struct Reach
{
    QPoint position;
    QString side;
    int arrowOffset = 0;
};
std::optional<Reach> reachableBox(const Placement &placement, const ScrollRoom &room);

// The pulsing circle on an anchored step's element: its square, at the element's edge next to the arrow
// (below the element's centre without an arrow), as the published demo places it.
constexpr int PulseSize = 25;
QRect pulseRect(const Arrow &arrow, const QRect &element);

// Where along its side (x for the top and bottom sides, y for the others, in the frame's coordinates) the
// arrow's tip is drawn, and how far the arrow can move along that side (`least` to `most`).
struct ArrowTrack
{
    int tip = 0;
    int least = 0;
    int most = 0;
};
ArrowTrack arrowTrack(const QString &position, const QString &alignment, int strokeSize,
                      const QSize &frameSize);

// The outline of a box with its arrow inside a frame of frameSize, for stroke size and corner radius, the
// arrow moved `arrowOffset` along its side (within its track); an empty path for an unknown arrow
// position or alignment.
QPainterPath boxOutline(const QString &position, const QString &alignment, int strokeSize, int cornerRadius,
                        const QSize &frameSize, int arrowOffset = 0);

// The pen of the box outline: the stroke, or a 1-pixel line in the fill colour when there is no stroke.
QPen boxPen(int strokeSize, const QColor &stroke, const QColor &fill);

enum class RichTextUse { TextItem, FieldOrButton };

// Stored rich text shown in the item's colour, family and size: the defaults the editor's documents
// write ('Segoe UI' 9pt, or the macOS system font at 13pt) are replaced, list markers take the colour.
QString rewriteRichText(const QString &html, RichTextUse use, const QColor &color, const QString &family,
                        int pointSize);

// A colour key as a QColor, converting colour text; invalid when it cannot be read.
QColor colorValue(const QObject *object, const char *key);

} // namespace PreviewPlacement
