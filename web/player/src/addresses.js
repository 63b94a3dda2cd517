// Address and colour helpers of the player; pure, so they are tested under node.

// Only these schemes are followed from a step's button or video: anything else (javascript:, data:,
// file:) could run code or reach the visitor's machine.
const followableSchemes = new Set(['http:', 'https:', 'mailto:']);

export function isFollowableAddress(address) {
    if (typeof address !== 'string' || !address.trim())
        return false;
    try {
        return followableSchemes.has(new URL(address.trim()).protocol);
    } catch {
        return false;
    }
}

// The video id of a YouTube address ("watch?v=ID", "youtu.be/ID" or "embed/ID"), or "".
export function youtubeVideoId(address) {
    const match = /(?:[?&]v=|youtu\.be\/|\/embed\/)([A-Za-z0-9_-]+)/.exec(address);
    return match ? match[1] : '';
}

// The embeddable player address of a video step's "box.media.url"; "" when it may not be followed.
export function videoEmbedAddress(address, autoplay, loop) {
    if (!isFollowableAddress(address))
        return '';
    let url = address.trim().replace('watch?v=', 'embed/').replace('//vimeo.com/', '//player.vimeo.com/video/');
    const vimeo = url.includes('vimeo.com');
    if (autoplay)
        url += vimeo ? '?autoplay=1&muted=1' : '?autoplay=1&mute=1';
    if (loop)
        url += (autoplay ? '&' : '?') + 'loop=1&playlist=' + youtubeVideoId(address);
    return url;
}

// The captured page refers to its saved files relative to its own folder; inside the player's page it
// must name that folder.
export function rewritePageAddresses(html, folder) {
    return html.split('./index_files').join(folder + '/index_files');
}

// A backdrop colour: a stored opaque colour text ("...,1.0)") takes the opacity setting as its alpha.
export function backdropColor(colorText, opacity) {
    const text = String(colorText || 'rgba(0,0,0,0.20)');
    if (text.endsWith(',1.0)') || text.endsWith(',1.00)')) {
        const alpha = Math.min(100, Math.max(0, Number(opacity) || 0)) / 100;
        return text.slice(0, text.lastIndexOf(',')) + ',' + alpha + ')';
    }
    return text;
}

// The MIME type of a video file by its extension.
export function videoType(fileName) {
    const extension = String(fileName).split('.').pop().toLowerCase();
    if (extension === 'webm')
        return 'video/webm';
    if (extension === 'ogg' || extension === 'ogv')
        return 'video/ogg';
    return 'video/mp4';
}

// A relative address of a file in the publication: each segment percent-encoded.
export function publicationPath(...segments) {
    return './' + segments.flatMap(segment => String(segment).split('/'))
        .filter(part => part !== '' && part !== '.' && part !== '..')
        .map(encodeURIComponent).join('/');
}

// The names a lead form sends its fields under, in field order: each field's title, and for a title
// an earlier field already has, the title followed by its place among the fields with that title
// (" 2", " 3", ...), skipping names another field holds. So no visitor's value is lost to a repeat.
export function fieldNames(titles) {
    const taken = new Set(titles.map(String));
    const used = new Set();
    return titles.map((raw) => {
        const title = String(raw);
        let name = title;
        for (let number = 2; used.has(name); ++number) {
            name = `${title} ${number}`;
            if (taken.has(name))
                name = title;
        }
        used.add(name);
        return name;
    });
}

// The lead form's body: label=value pairs, both percent-encoded, joined by "&".
export function formBody(fields) {
    return fields.map(([label, value]) => encodeURIComponent(label) + '=' + encodeURIComponent(value)).join('&');
}
