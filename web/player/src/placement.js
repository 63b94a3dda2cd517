// Where an anchored box, its arrow and the pulse go; pure, so it is tested under node.

const positions = new Set(['top', 'bottom', 'left', 'right']);
const alignments = new Set(['left', 'center', 'right']);
export const pulseSize = 25;

// The arrow side and alignment actually used: a box without arrow (or with unknown values) sits below
// the element, centred.
export function arrowPlacement(box) {
    if (!box.arrow || !positions.has(box.position) || !alignments.has(box.alignment))
        return { position: 'top', alignment: 'center', arrow: false };
    return { position: box.position, alignment: box.alignment, arrow: true };
}

// The box's horizontal centre X and top Y for the element rectangle { x, y, w, h }, with the box's
// inner width W, height H (border included) and border B, as { centerX, top, left }.
export function placeAnchoredBox(rect, box) {
    const { x, y, w, h } = rect;
    const W = box.width;
    const H = box.height;
    const B = box.border || 0;
    const { position, alignment } = arrowPlacement(box);
    const P = (allowance) => (box.pulse ? allowance : 0);
    let X;
    let Y;
    switch (position + ' ' + alignment) {
    case 'top center': X = x + w / 2; Y = y + h + 26 + B + P(15); break;
    case 'top right': X = x + w - W / 2; Y = y + h + 32 + B + P(10); break;
    case 'top left': X = x + W / 2; Y = y + h + 32 + B + P(10); break;
    case 'bottom center': X = x + w / 2; Y = y - H - 2 * B - 26 - P(15); break;
    case 'bottom right': X = x + w - W / 2 - 10 + B; Y = y - H - 2 * B - 32 - P(15); break;
    case 'bottom left': X = x + W / 2; Y = y - H - 2 * B - 32 - P(15); break;
    case 'right center': X = x - W / 2 - 26 - B - P(10); Y = y + h / 2 - H / 2; break;
    case 'right right': X = x - W / 2 - 26 - B - P(15); Y = y + h - H - 2 * B; break;
    case 'right left': X = x - W / 2 - 26 - B - P(15); Y = y; break;
    case 'left center': X = x + w + W / 2 + 26 + B + P(10); Y = y + h / 2 - H / 2; break;
    case 'left right': X = x + w + W / 2 + 32 + B + P(10); Y = y; break;
    default: /* left left */ X = x + w + W / 2 + 32 + B + P(10); Y = y + h - H - 2 * B; break;
    }
    return { centerX: X, top: Y, left: X - W / 2 };
}

const opposite = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
// Space kept between a box moved into view and the view's edge.
const edgeMargin = 8;

// Where the box stands so that the visitor can reach it and its buttons: on the side the author chose, or
// on the opposite one when only that one is in reach, and moved along its side (or, as a last resort,
// over the element) into the view, never so far that its arrow leaves the element. `view` is { width,
// height, roomAbove, roomBelow, roomLeft, roomRight }: the view's size and how far the page can still
// scroll each way. Returns the box's { left, top }, the arrow's position and alignment, and `shift`, how
// far the box moved from where the arrow points (x and y).
export function fitAnchoredBox(rect, box, view) {
    const W = box.width;
    const H = box.height + 2 * (box.border || 0);
    const room = { above: view.roomAbove || 0, below: view.roomBelow || 0, left: view.roomLeft || 0,
        right: view.roomRight || 0 };
    const reachable = ({ left, top }) => left >= -room.left && left + W <= view.width + room.right &&
        top >= -room.above && top + H <= view.height + room.below;
    const chosen = arrowPlacement(box);
    let placement = chosen;
    let place = placeAnchoredBox(rect, box);
    if (!reachable(place) && chosen.arrow) {
        const flipped = { ...box, position: opposite[chosen.position] };
        const other = placeAnchoredBox(rect, flipped);
        if (reachable(other)) {
            placement = arrowPlacement(flipped);
            place = other;
        }
    }
    // Only a box out of reach moves, and then a little clear of the edge.
    const into = (value, low, high) => {
        if (high < low || value < low)
            return Math.min(low + edgeMargin, Math.max(high, low));
        return value > high ? Math.max(high - edgeMargin, low) : value;
    };
    const bounds = { x: [-room.left, view.width + room.right - W], y: [-room.above, view.height + room.below - H] };
    const at = { x: into(place.left, ...bounds.x), y: into(place.top, ...bounds.y) };
    if (placement.arrow) {
        // Along its side the box goes no further than its arrow can follow and still end on the element,
        // unless that would take it out of reach.
        const axis = placement.position === 'top' || placement.position === 'bottom' ? 'x' : 'y';
        const track = arrowTrack(placement.position, placement.alignment, W, H, box.border);
        const start = axis === 'x' ? rect.x : rect.y;
        const end = start + (axis === 'x' ? rect.w : rect.h);
        const low = start - track.tip - track.most;
        const high = end - track.tip - track.least;
        const [viewLow, viewHigh] = bounds[axis];
        let value = Math.min(Math.max(at[axis], low), high);
        if (viewHigh >= viewLow)
            value = Math.min(Math.max(value, viewLow), viewHigh);
        at[axis] = value;
    }
    return { left: at.x, top: at.y, position: placement.position, alignment: placement.alignment,
        arrow: placement.arrow, shift: { x: at.x - place.left, y: at.y - place.top } };
}

// Where along its side (x for the top and bottom sides, y for the others, in the box's border-box
// coordinates) the arrow's tip is drawn, and how far the arrow can move along that side from there
// (`least` to `most`) without leaving it.
export function arrowTrack(position, alignment, width, height, border) {
    const shape = arrowShape(position, alignment, width, height, border);
    const points = [...(shape.outer || []), ...shape.inner];
    const across = position === 'top' || position === 'bottom' ? 0 : 1;
    const outward = { top: p => -p[1], bottom: p => p[1], left: p => -p[0], right: p => p[0] }[position];
    const tip = points.reduce((best, p) => (outward(p) > outward(best) ? p : best));
    const along = points.map(p => p[across]);
    const side = across ? height : width;
    return { tip: tip[across], least: -Math.min(...along), most: side - Math.max(...along) };
}

// How far the arrow is drawn from its place along its side for a box that moved by `shift`: back onto the
// element, as far as the side lets it.
export function arrowOffset(position, track, shift) {
    const moved = position === 'top' || position === 'bottom' ? shift.x : shift.y;
    return Math.min(Math.max(-moved, track.least), track.most);
}

// Maps a point given along the arrow's side (s from the side's aligned-"left" end, d outward) into the
// box's border-box coordinates (width bw, height bh).
function sidePoint(position, bw, bh, s, d) {
    switch (position) {
    case 'bottom': return [s, bh + d];
    case 'left': return [0 - d, bh - s];
    case 'right': return [bw + d, s];
    default: return [s, 0 - d];
    }
}

// The arrow as polygons in the box's border-box coordinates: `outer` in the outline colour (absent
// when the border is 0), `inner` in the fill colour, and `sharpCorner` (the box corner that loses
// its rounding) or null.
export function arrowShape(position, alignment, borderBoxWidth, borderBoxHeight, border) {
    const B = border || 0;
    const L = position === 'left' || position === 'right' ? borderBoxHeight : borderBoxWidth;
    let outer;
    let inner;
    let corner = null;
    if (alignment === 'center') {
        const m = L / 2;
        outer = [[m - 18 - B, 0], [m + 18 + B, 0], [m, 12 + B]];
        inner = B ? [[m - 18, -B], [m + 18, -B], [m, 12]] : [[m - 18, 0], [m + 18, 0], [m, 12]];
    } else {
        const mirror = alignment === 'right' ? (s) => L - s : (s) => s;
        outer = [[0, 0], [18 + B, 0], [0, 18 + B]].map(([s, d]) => [mirror(s), d]);
        inner = (B ? [[B, -B], [18, -B], [B, 18 - B]] : [[0, 0], [18, 0], [0, 18]])
            .map(([s, d]) => [mirror(s), d]);
        const [cx, cy] = sidePoint(position, borderBoxWidth, borderBoxHeight, mirror(0), 0);
        corner = (cy === 0 ? 'top' : 'bottom') + '-' + (cx === 0 ? 'left' : 'right');
    }
    const map = (points) => points.map(([s, d]) => sidePoint(position, borderBoxWidth, borderBoxHeight, s, d));
    return { outer: B ? map(outer) : null, inner: map(inner), sharpCorner: corner };
}

// The pulse's top-left corner for the element rectangle and the box's arrow.
export function pulsePosition(rect, box) {
    const { x, y, w, h } = rect;
    const { position, alignment, arrow } = arrowPlacement(box);
    const size = pulseSize;
    if (!arrow)
        return { left: x + w / 2 - 12, top: y + h - 10 };
    if (position === 'top' || position === 'bottom') {
        const top = position === 'top' ? y + h - 10 : y - 15;
        if (alignment === 'left')
            return { left: x + 12, top };
        if (alignment === 'right')
            return { left: x + w - 12 - size, top };
        return { left: x + w / 2 - 13, top };
    }
    const left = position === 'right' ? x - 12 : x + w - 10;
    // On the side edges the arrow's "left" alignment is the bottom corner for "left" and the top
    // corner for "right", as the box is placed.
    const atTop = (position === 'right') === (alignment === 'left');
    if (alignment === 'center')
        return { left, top: y + h / 2 - 12 };
    return { left, top: atTop ? y + 12 : y + h - 12 - size };
}

// The progress indicator's texts for the step `current` of `total` and the indicator type.
export function progressTexts(type, current, total) {
    if (type === 'slash')
        return [String(current), '/ ' + total];
    if (type === 'text')
        return [String(current), ' of ' + total];
    return [String(current), ''];
}

// Whether the box lies wholly inside the window's height.
export function boxFitsWindow(top, height, windowHeight) {
    return top >= 0 && top + height <= windowHeight;
}

// How far a scroller moves its content along one axis to show [start, end) inside its view
// [viewStart, viewEnd): not at all when it shows already, else just far enough, to the start of it when
// it is longer than the view; never further than the scroller can go (`before`, `after`).
export function scrollToShow(start, end, viewStart, viewEnd, before, after) {
    let delta = 0;
    if (end - start > viewEnd - viewStart || start < viewStart)
        delta = start - viewStart;
    else if (end > viewEnd)
        delta = end - viewEnd;
    return Math.min(Math.max(delta, -before), after);
}

// How far the window scrolls along one axis (view [0, size)) to show an element ([start, end)) with its
// box (`span`, the two together): none when it shows already; else the span centred when it fits, or the
// element's end of it at the view's edge when it does not.
export function windowScroll(element, span, size, before, after) {
    const [start, end] = span;
    let delta = 0;
    if (end - start > size)
        delta = element[0] <= start ? start : end - size;
    else if (start < 0 || end > size)
        delta = (start + end) / 2 - size / 2;
    return Math.min(Math.max(delta, -before), after);
}
