// The template's raster icons, drawn from a few shapes at build time so that no binary art is kept in
// the repository. Each shape is a signed distance in pixels; coverage of half a pixel gives smooth edges.
import zlib from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(buffer) {
    let c = 0xffffffff;
    for (const byte of buffer)
        c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
}

export function encodePng(width, height, rgba) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;   // bits per channel
    header[9] = 6;   // RGBA
    const rows = Buffer.alloc((width * 4 + 1) * height);
    for (let y = 0; y < height; ++y)
        rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// Layers are painted in order, each { color: [r, g, b, a], distance(x, y) }.
function paint(width, height, layers) {
    const pixels = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            let [r, g, b, a] = [0, 0, 0, 0];
            for (const layer of layers) {
                const cover = Math.min(1, Math.max(0, 0.5 - layer.distance(x + 0.5, y + 0.5)));
                const alpha = cover * layer.color[3];
                if (alpha <= 0)
                    continue;
                const out = alpha + a * (1 - alpha);
                r = (layer.color[0] * alpha + r * a * (1 - alpha)) / out;
                g = (layer.color[1] * alpha + g * a * (1 - alpha)) / out;
                b = (layer.color[2] * alpha + b * a * (1 - alpha)) / out;
                a = out;
            }
            const at = (y * width + x) * 4;
            pixels[at] = Math.round(r);
            pixels[at + 1] = Math.round(g);
            pixels[at + 2] = Math.round(b);
            pixels[at + 3] = Math.round(a * 255);
        }
    }
    return encodePng(width, height, pixels);
}

const segment = (ax, ay, bx, by, radius) => (x, y) => {
    const [px, py, dx, dy] = [x - ax, y - ay, bx - ax, by - ay];
    const t = Math.min(1, Math.max(0, (px * dx + py * dy) / (dx * dx + dy * dy)));
    return Math.hypot(px - dx * t, py - dy * t) - radius;
};
const union = (...shapes) => (x, y) => Math.min(...shapes.map(shape => shape(x, y)));
const circle = (cx, cy, radius) => (x, y) => Math.hypot(x - cx, y - cy) - radius;
const ring = (cx, cy, radius, width) => (x, y) => Math.abs(Math.hypot(x - cx, y - cy) - radius) - width / 2;
const roundedBox = (cx, cy, halfWidth, halfHeight, radius) => (x, y) => {
    const qx = Math.abs(x - cx) - halfWidth + radius;
    const qy = Math.abs(y - cy) - halfHeight + radius;
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
};
const outline = (shape, width) => (x, y) => Math.abs(shape(x, y)) - width / 2;
// A ring from angle `from` to `to` (radians, clockwise from the top) with round ends.
const arc = (cx, cy, radius, width, from, to) => (x, y) => {
    let angle = Math.atan2(x - cx, cy - y);
    if (angle < 0)
        angle += 2 * Math.PI;
    if (angle >= from && angle <= to)
        return Math.abs(Math.hypot(x - cx, y - cy) - radius) - width / 2;
    const end = a => [cx + radius * Math.sin(a), cy - radius * Math.cos(a)];
    const [sx, sy] = end(from);
    const [ex, ey] = end(to);
    return Math.min(Math.hypot(x - sx, y - sy), Math.hypot(x - ex, y - ey)) - width / 2;
};

const brand = [96, 137, 247, 1];
const dark = [39, 39, 39, 1];
const white = [255, 255, 255, 1];

// The product mark: a blue disc with a white Q (a ring and a short tail).
function logo(size) {
    const s = size / 64;
    return paint(size, size, [
        { color: brand, distance: circle(32 * s, 32 * s, 31 * s) },
        { color: white, distance: ring(30 * s, 30 * s, 14 * s, 6 * s) },
        { color: white, distance: segment(37 * s, 37 * s, 46 * s, 46 * s, 3.5 * s) },
    ]);
}

export function drawIcons() {
    const logo32 = logo(32);
    return {
        'back.png': paint(32, 32, [{ color: dark, distance: segment(20, 6, 10, 16, 2) }, {
            color: dark, distance: segment(10, 16, 20, 26, 2) }]),
        'close.png': paint(32, 32, [{ color: dark, distance: union(segment(8, 8, 24, 24, 2),
                                                                     segment(24, 8, 8, 24, 2)) }]),
        'logo.png': logo(128),
        'phone.png': paint(96, 160, [
            { color: white, distance: outline(roundedBox(48, 80, 40, 74, 12), 5) },
            { color: white, distance: segment(38, 18, 58, 18, 2.5) },
            { color: white, distance: circle(48, 140, 6) },
        ]),
        'preloader.png': paint(96, 96, [
            { color: [96, 137, 247, 0.25], distance: ring(48, 48, 36, 8) },
            { color: brand, distance: arc(48, 48, 36, 8, 0, 1.6 * Math.PI / 2) },
        ]),
        // An .ico may carry a PNG as its single image.
        'favicon.ico': Buffer.concat([
            Buffer.from([0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0]),
            (() => {
                const sizeAndOffset = Buffer.alloc(8);
                sizeAndOffset.writeUInt32LE(logo32.length, 0);
                sizeAndOffset.writeUInt32LE(22, 4);
                return sizeAndOffset;
            })(),
            logo32,
        ]),
    };
}
