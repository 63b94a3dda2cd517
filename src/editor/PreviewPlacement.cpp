/*
 * Computes the step preview's geometry and styling with no state of its own. stepArrow turns a
 * step into an Arrow. boxPosition places the box beside its element from that arrow. reachableBox
 * starts from that position, may switch to the opposite side, and then moves the box into the
 * scrollable view. arrowTrack gives the bounds that keep the moved arrow on the element, and
 * reachableBox turns the move into an arrowOffset. boxOutline takes that offset, clamps it to the
 * same track and traces the frame with its arrow. The remaining functions build the pen, the pulse
 * square, rewritten rich text and colours read from a setting.
 */
#include "editor/PreviewPlacement.h"

#include "model/PropertyObject.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"

#include <algorithm>

#include <QHash>
#include <QPolygonF>
#include <QRectF>
#include <QVariant>

namespace PreviewPlacement {

namespace {

// Base of an arrow that sits at a corner; one in the middle of a side is twice as wide.
constexpr int CornerArrowBase = 15;

// Only these exact lowercase names count. Any other text makes the callers return no position, an
// empty track or an empty path.
bool isSide(const QString &position)
{
    return position == QLatin1String("top") || position == QLatin1String("bottom") ||
           position == QLatin1String("left") || position == QLatin1String("right");
}

bool isAlignment(const QString &alignment)
{
    return alignment == QLatin1String("left") || alignment == QLatin1String("center") ||
           alignment == QLatin1String("right");
}

// A box whose arrow moved along its side: the box with all its corners, and the arrow beside it where its
// tip ends on the element.
QPainterPath movedArrowOutline(const QString &position, const ArrowTrack &track, int offset, int radius,
                               const QRectF &box)
{
    // The track's tip is measured in the frame, so the offset slides the whole arrow along the
    // side from its usual place.
    const qreal tip = track.tip + offset;
    const auto point = [&](qreal along, qreal out) {
        if (position == QLatin1String("top"))
            return QPointF(along, box.top() - out);
        if (position == QLatin1String("bottom"))
            return QPointF(along, box.bottom() + out);
        if (position == QLatin1String("left"))
            return QPointF(box.left() - out, along);
        return QPointF(box.right() + out, along);
    };
    QPolygonF arrow;
    // A track that can move both ways belongs to a centred arrow, which gets a symmetric base 2 ×
    // CornerArrowBase wide. A corner arrow keeps one straight edge at the tip, and its base
    // reaches back toward the side's free direction (forward when most > 0).
    if (track.least < 0 && track.most > 0)
        arrow << point(tip - CornerArrowBase, 0) << point(tip, ArrowDepth) << point(tip + CornerArrowBase, 0);
    else
        arrow << point(tip, 0) << point(tip, ArrowDepth)
              << point(track.most > 0 ? tip + CornerArrowBase : tip - CornerArrowBase, 0);
    // Repeating the first point closes the triangle, so the union treats it as a filled area
    // rather than an open line.
    arrow << arrow.first();
    QPainterPath shape;
    if (radius > 0)
        shape.addRoundedRect(box, radius, radius);
    else
        shape.addRect(box);
    QPainterPath pointer;
    pointer.addPolygon(arrow);
    // The union merges the arrow base into the box edge, so stroking draws one continuous outline
    // without a seam across the arrow.
    return shape.united(pointer);
}

} // namespace

bool isAnchoredWidget(const QString &widget)
{
    return widget == QLatin1String("tooltip") || widget == QLatin1String("walkthrough");
}

Arrow stepArrow(const StepAction &step)
{
    Arrow arrow;
    const StepBoxProperties *box = step.box();
    if (!box)
        return arrow;
    // The arrow shows only for an enabled arrow on an anchored step. Position and alignment are
    // still copied, so a floating step keeps its stored values.
    arrow.on = box->isArrowEnabled() && isAnchoredWidget(step.widget());
    arrow.position = box->arrowPosition();
    arrow.alignment = box->arrowAlignment();
    return arrow;
}

std::optional<QPoint> boxPosition(const Placement &placement)
{
    const int ex = placement.element.x();
    const int ey = placement.element.y();
    const int ew = placement.element.width();
    const int eh = placement.element.height();
    const int bw = placement.box.width();
    const int bh = placement.box.height();

    // Example for an anchored step without an arrow: element x = 100, w = 40 and box w = 200 give
    // x = 100 + 20 − 100 = 20, with the box ElementGap below the element. A floating box is
    // centred in the view.
    if (!placement.arrow.on) {
        if (placement.anchored)
            return QPoint(ex + ew / 2 - bw / 2, ey + eh + ElementGap);
        return QPoint(placement.view.width() / 2 - bw / 2, placement.view.height() / 2 - bh / 2);
    }

    const QString &position = placement.arrow.position;
    const QString &alignment = placement.arrow.alignment;
    // An arrow that is on but has an unknown side or alignment gives no position, and reachableBox
    // passes that on.
    if (!isSide(position) || !isAlignment(alignment))
        return std::nullopt;

    const bool left = alignment == QLatin1String("left");
    const bool right = alignment == QLatin1String("right");
    if (position == QLatin1String("top") || position == QLatin1String("bottom")) {
        const int x = left ? ex : right ? ex + ew - bw : ex + ew / 2 - bw / 2;
        // The arrow's side is the box side that faces the element. An arrow on "top" puts the box
        // below the element, and one on "bottom" puts it above.
        const int y = position == QLatin1String("top") ? ey + eh + ElementGap : ey - bh - ElementGap;
        return QPoint(x, y);
    }
    // On the side edges the alignment names the end of the side as the arrow is drawn: for "left" the
    // box's "left" end is its bottom, for "right" its top.
    const bool onLeft = position == QLatin1String("left");
    // An arrow on the box's left puts the box to the element's right, and an arrow on its right
    // puts it to the element's left.
    const int x = onLeft ? ex + ew + ElementGap : ex - bw - ElementGap;
    const bool alignTops = onLeft ? right : left;
    // Example: position "left" with alignment "right" gives alignTops = true, so the box's top
    // lines up with the element's top (y = ey).
    const int y = alignment == QLatin1String("center") ? ey + eh / 2 - bh / 2 : alignTops ? ey : ey + eh - bh;
    return QPoint(x, y);
}

std::optional<Reach> reachableBox(const Placement &placement, const ScrollRoom &room)
{
    std::optional<QPoint> position = boxPosition(placement);
    // A floating box, or a missing position, is returned unchanged. No flip, clamp or arrow offset
    // applies to it.
    if (!position || !placement.anchored)
        return position ? std::optional<Reach>(Reach{*position, placement.arrow.position}) : std::nullopt;

    const int bw = placement.box.width();
    const int bh = placement.box.height();
    const int vw = placement.view.width();
    const int vh = placement.view.height();
    // A box is in reach when it fits inside the view widened by the scroll room on each side.
    const auto reachable = [&](const QPoint &p) {
        return p.x() >= -room.left && p.x() + bw <= vw + room.right && p.y() >= -room.above &&
               p.y() + bh <= vh + room.below;
    };
    QString side = placement.arrow.position;
    // The box flips only when it has an arrow and is out of reach. The opposite side is kept only
    // if the box is in reach there; otherwise the author's side stays.
    if (!reachable(*position) && placement.arrow.on) {
        static const QHash<QString, QString> opposite{{QStringLiteral("top"), QStringLiteral("bottom")},
                                                      {QStringLiteral("bottom"), QStringLiteral("top")},
                                                      {QStringLiteral("left"), QStringLiteral("right")},
                                                      {QStringLiteral("right"), QStringLiteral("left")}};
        Placement flipped = placement;
        // side has already passed isSide inside boxPosition, so the lookup always finds an
        // opposite.
        flipped.arrow.position = opposite.value(side);
        const std::optional<QPoint> other = boxPosition(flipped);
        if (other && reachable(*other)) {
            position = other;
            side = flipped.arrow.position;
        }
    }
    // Only a box out of reach moves, and then a little clear of the edge.
    constexpr int EdgeMargin = 8;
    // Clamps a value into [low, high] and lands EdgeMargin inside the edge it crossed. Example
    // with low 0 and high 100: −5 becomes 8, 120 becomes 92 and 50 stays 50. For an empty range
    // (high < low) the result is low.
    const auto into = [](int value, int low, int high) {
        if (high < low || value < low)
            return std::min(low + EdgeMargin, std::max(high, low));
        return value > high ? std::max(high - EdgeMargin, low) : value;
    };
    const int xLow = -room.left;
    const int xHigh = vw + room.right - bw;
    const int yLow = -room.above;
    const int yHigh = vh + room.below - bh;
    Reach reach{QPoint(into(position->x(), xLow, xHigh), into(position->y(), yLow, yHigh)), side};
    if (!placement.arrow.on)
        return reach;
    // Along its side the box goes no further than its arrow can follow and still end on the element, unless
    // that would take it out of reach.
    const bool acrossX = side == QLatin1String("top") || side == QLatin1String("bottom");
    const ArrowTrack track = arrowTrack(side, placement.arrow.alignment, placement.strokeSize, placement.box);
    const int start = acrossX ? placement.element.x() : placement.element.y();
    const int end = start + (acrossX ? placement.element.width() : placement.element.height());
    int along = acrossX ? reach.position.x() : reach.position.y();
    // The tip of a box at along can reach page positions from along + tip + least to along + tip +
    // most. The bounds keep that span overlapping [start, end]. The max keeps clamp's lower bound
    // from exceeding its upper one.
    along = std::clamp(along, start - track.tip - track.most,
                       std::max(start - track.tip - track.most, end - track.tip - track.least));
    const int low = acrossX ? xLow : yLow;
    const int high = acrossX ? xHigh : yHigh;
    // Staying in reach overrides keeping the arrow on the element, but only when the reachable
    // range is not empty.
    if (high >= low)
        along = std::clamp(along, low, high);
    const int unmoved = acrossX ? position->x() : position->y();
    // The offset undoes the move, limited to what the track allows. Example: unmoved x = −50 moved
    // to along = 8 asks for −58, which is then held at track.least.
    reach.arrowOffset = std::clamp(unmoved - along, track.least, track.most);
    if (acrossX)
        reach.position.setX(along);
    else
        reach.position.setY(along);
    return reach;
}

// Coordinates are inside the frame. The outline is inset by half the stroke, so the side runs from
// start to start + length.
ArrowTrack arrowTrack(const QString &position, const QString &alignment, int strokeSize,
                      const QSize &frameSize)
{
    ArrowTrack track;
    if (!isSide(position) || !isAlignment(alignment))
        return track;
    const int s = strokeSize;
    const bool acrossX = position == QLatin1String("top") || position == QLatin1String("bottom");
    const int start = s / 2;
    const int length = (acrossX ? frameSize.width() : frameSize.height()) - s;
    if (alignment == QLatin1String("center")) {
        // Example: width 200 and stroke 2 give start 1, length 198 and tip 100. Then least = 1 +
        // 15 − 100 = −84 and most = 1 + 198 − 15 − 100 = 84, so the 15-wide half base never passes
        // a side end.
        track.tip = start + length / 2;
        track.least = start + CornerArrowBase - track.tip;
        track.most = start + length - CornerArrowBase - track.tip;
        return track;
    }
    // On the side edges the alignment names the end of the side as the arrow is drawn: for "left" the
    // box's "left" end is its bottom, for "right" its top.
    const bool right = alignment == QLatin1String("right");
    // For "top" and "bottom", and for "right", alignment "right" is the far end. For position
    // "left" the meaning swaps, matching boxPosition.
    const bool atEnd = position == QLatin1String("left") ? !right : right;
    const int free = std::max(0, length - CornerArrowBase);
    // Example: a "right"-aligned arrow on the top of a 200-wide frame with stroke 2 gives tip 199,
    // least −183 and most 0, so it can only move back toward the start.
    track.tip = atEnd ? start + length : start;
    track.least = atEnd ? -free : 0;
    track.most = atEnd ? 0 : free;
    return track;
}

QRect pulseRect(const Arrow &arrow, const QRect &element)
{
    const int x = element.x();
    const int y = element.y();
    const int w = element.width();
    const int h = element.height();
    const auto square = [](int left, int top) { return QRect(left, top, PulseSize, PulseSize); };
    // Without a usable arrow, the square sits about the element's horizontal centre and overlaps
    // its bottom edge.
    if (!arrow.on || !isSide(arrow.position) || !isAlignment(arrow.alignment))
        return square(x + w / 2 - 12, y + h - 10);

    const bool left = arrow.alignment == QLatin1String("left");
    const bool right = arrow.alignment == QLatin1String("right");
    if (arrow.position == QLatin1String("top") || arrow.position == QLatin1String("bottom")) {
        const int top = arrow.position == QLatin1String("top") ? y + h - 10 : y - 15;
        return square(left ? x + 12 : right ? x + w - 12 - PulseSize : x + w / 2 - 13, top);
    }
    const bool onRight = arrow.position == QLatin1String("right");
    const int leftEdge = onRight ? x - 12 : x + w - 10;
    // The alignment names the side's end as the box is placed: "left" is the top for a box on the
    // element's left ("right"), the bottom for one on its right ("left").
    if (arrow.alignment == QLatin1String("center"))
        return square(leftEdge, y + h / 2 - 12);
    // The pulse is at the top for a box on the element's left (position "right") with alignment
    // "left", and for position "left" with alignment "right". Otherwise it is at the bottom.
    const bool atTop = onRight == left;
    return square(leftEdge, atTop ? y + 12 : y + h - 12 - PulseSize);
}

QPainterPath boxOutline(const QString &position, const QString &alignment, int strokeSize, int cornerRadius,
                        const QSize &frameSize, int arrowOffset)
{
    if (!isSide(position) || !isAlignment(alignment))
        return {};
    const ArrowTrack track = arrowTrack(position, alignment, strokeSize, frameSize);
    // The offset is clamped to the same track reachableBox used, so any caller's value draws an
    // arrow that stays on its side.
    arrowOffset = std::clamp(arrowOffset, track.least, track.most);

    const int s = strokeSize;
    int x0 = s / 2;
    int y0 = s / 2;
    int w = frameSize.width() - s;
    int h = frameSize.height() - s;
    // The body rectangle gives up ArrowDepth on the arrow's side, so the arrow fits inside
    // frameSize.
    if (position == QLatin1String("top")) {
        y0 += ArrowDepth;
        h -= ArrowDepth;
    } else if (position == QLatin1String("bottom")) {
        h -= ArrowDepth;
    } else if (position == QLatin1String("left")) {
        x0 += ArrowDepth;
        w -= ArrowDepth;
    } else {
        w -= ArrowDepth;
    }

    const bool rounded = cornerRadius >= 1;
    // The radius is capped at half the body's shorter side, so opposite corner arcs never overlap.
    const int r = rounded ? std::min({cornerRadius, w / 2, h / 2}) : 0;
    // A moved arrow is built as a union of shapes; only an arrow in its usual place is traced
    // point by point below.
    if (arrowOffset != 0)
        return movedArrowOutline(position, track, arrowOffset, r, QRectF(x0, y0, w, h));
    const qreal d = 2.0 * r;
    // e and c centre a 30-wide arrow base on a straight side. Example: w = 200 gives e = 85, so
    // the base runs from 85 to 115 with the tip at 100. Rounded boxes centre on m and n instead.
    const int e = (w - 30) / 2;
    const int c = (h - 30) / 2;
    const int m = w / 2;
    const int n = h / 2;
    const int b = CornerArrowBase;
    const int depth = ArrowDepth;

    const auto is = [&](const char *side, const char *align) {
        return position == QLatin1String(side) && alignment == QLatin1String(align);
    };

    QPainterPath path;
    QPointF first;
    const auto start = [&](qreal x, qreal y) {
        first = QPointF(x, y);
        path.moveTo(first);
    };
    const auto to = [&](qreal x, qreal y) { path.lineTo(x, y); };

    // Clockwise from the top-left corner; a corner arrow takes the place of its corner's arc.
    if (is("left", "right"))
        start(x0 - depth, y0);
    else if (is("top", "left") || !rounded)
        start(x0, y0);
    else
        start(x0 + r, y0);
    if (is("left", "right"))
        to(x0, y0);
    else if (is("top", "left")) {
        to(x0, y0 - depth);
        to(x0 + b, y0);
    }

    if (is("top", "center")) {
        to(x0 + e, y0);
        to(x0 + e + 15, y0 - depth);
        to(x0 + w - e, y0);
    }

    if (is("top", "right")) {
        to(x0 + w - b, y0);
        to(x0 + w, y0 - depth);
        to(x0 + w, y0);
    } else if (is("right", "left")) {
        to(x0 + w, y0);
        to(x0 + w + depth, y0);
        to(x0 + w, y0 + b);
    } else if (rounded) {
        // The arc rectangle sits in the corner, and the sweep runs from its top point to its right
        // point, turning the top-right corner.
        path.arcTo(QRectF(x0 + w - d, y0, d, d), 90, -90);
    } else {
        to(x0 + w, y0);
    }

    if (is("right", "center")) {
        if (rounded) {
            to(x0 + w, y0 + n - 15);
            to(x0 + w + depth, y0 + n);
            to(x0 + w, y0 + n + 15);
        } else {
            to(x0 + w, y0 + c);
            to(x0 + w + depth, y0 + c + 15);
            to(x0 + w, y0 + h - c);
        }
    }

    if (is("right", "right")) {
        to(x0 + w, y0 + h - b);
        to(x0 + w + depth, y0 + h);
        to(x0 + w, y0 + h);
    } else if (is("bottom", "right")) {
        to(x0 + w, y0 + h);
        to(x0 + w, y0 + h + depth);
        to(x0 + w - b, y0 + h);
    } else if (rounded) {
        path.arcTo(QRectF(x0 + w - d, y0 + h - d, d, d), 0, -90);
    } else {
        to(x0 + w, y0 + h);
    }

    if (is("bottom", "center")) {
        if (rounded) {
            to(x0 + m + 15, y0 + h);
            to(x0 + m, y0 + h + depth);
            to(x0 + m - 15, y0 + h);
        } else {
            to(x0 + w - e, y0 + h);
            to(x0 + e + 15, y0 + h + depth);
            to(x0 + e, y0 + h);
        }
    }

    if (is("bottom", "left")) {
        to(x0 + b, y0 + h);
        to(x0, y0 + h + depth);
        to(x0, y0 + h);
    } else if (is("left", "left")) {
        to(x0, y0 + h);
        to(x0 - depth, y0 + h);
        to(x0, y0 + h - b);
    } else if (rounded) {
        path.arcTo(QRectF(x0, y0 + h - d, d, d), -90, -90);
    } else {
        to(x0, y0 + h);
    }

    if (is("left", "center")) {
        if (rounded) {
            to(x0, y0 + n + 15);
            to(x0 - depth, y0 + n);
            to(x0, y0 + n - 15);
        } else {
            to(x0, y0 + h - c);
            to(x0 - depth, y0 + c + 15);
            to(x0, y0 + c);
        }
    }

    if (is("left", "right")) {
        to(x0, y0 + b);
        to(first.x(), first.y());
    } else if (is("top", "left") || !rounded) {
        to(first.x(), first.y());
    } else {
        path.arcTo(QRectF(x0, y0, d, d), 180, -90);
    }
    // Square paths already end with an explicit line back to the first point. Rounded ones are
    // closed here after the final arc or line.
    if (rounded)
        path.closeSubpath();
    return path;
}

QPen boxPen(int strokeSize, const QColor &stroke, const QColor &fill)
{
    // With no stroke, a 1-pixel line in the fill colour outlines the shape without a visible
    // border.
    QPen pen = strokeSize >= 1 ? QPen(stroke, strokeSize) : QPen(fill, 1);
    // A real cap style: the outline's ends meet at a corner, where a square cap covers it as a miter would.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QString rewriteRichText(const QString &html, RichTextUse use, const QColor &color, const QString &family,
                        int pointSize)
{
    const QString colorName = color.name(QColor::HexRgb);
    const QString familyText = QStringLiteral("font-family:'%1'").arg(family);
    const QString sizeText = QStringLiteral("font-size:%1pt").arg(pointSize);

    QString text = html;
    // Text items also colour list markers through the style block. Every inline style attribute
    // gets the colour, plus word-break for text items. Because these go first in each attribute, a
    // colour the attribute sets itself comes later and wins.
    if (use == RichTextUse::TextItem) {
        text.replace(QLatin1String("</style>"),
                     QStringLiteral("\nli::marker { color: %1; }\n</style>").arg(colorName));
        text.replace(QLatin1String("style=\""),
                     QStringLiteral("style=\"color: %1; word-break: break-all;").arg(colorName));
    } else {
        text.replace(QLatin1String("style=\""), QStringLiteral("style=\"color: %1; ").arg(colorName));
    }
    text.replace(QLatin1String("font-family:'Segoe UI'"), familyText);
    text.replace(QLatin1String("font-size:9pt"), sizeText);
    // The fully quoted name is replaced first. The unquoted prefix then catches any remaining
    // occurrence of the name.
    text.replace(QLatin1String("font-family:'.AppleSystemUIFont'"), familyText);
    text.replace(QLatin1String("font-family:'.AppleSystemUIFont"), familyText);
    text.replace(QLatin1String("font-size:13pt"), sizeText);
    return text;
}

QColor colorValue(const QObject *object, const char *key)
{
    // A null object yields an invalid colour. A stored QColor is used as is, and any other value
    // is read as colour text.
    if (!object)
        return {};
    const QVariant value = settingValue(object, key);
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>();
    return colorFromRgbaString(value.toString());
}

} // namespace PreviewPlacement
