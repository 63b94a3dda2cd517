// The start page declares the faces of the steps' fonts in a style element of its own. A face in use
// before the first step has painted costs that paint: its file is fetched, decoded and the text laid
// out again, all on the page's main thread. Those faces are declared once the first step is on screen;
// its text shows in a fallback face until then, as it would while the files load.

// Turns off the start page's style sheets that declare font faces and nothing else; returns the
// function that turns them on again.
export function holdFontFaces() {
    const held = [];
    for (const sheet of Array.from(document.styleSheets)) {
        let rules = [];
        try {
            rules = Array.from(sheet.cssRules);
        } catch {
            // A sheet of another place: not the start page's faces.
        }
        if (rules.length && rules.every(rule => rule instanceof CSSFontFaceRule)) {
            sheet.disabled = true;
            held.push(sheet);
        }
    }
    return () => held.forEach(sheet => {
        sheet.disabled = false;
    });
}

// Runs `work` once what is laid out now has been painted: at the page's first contentful paint when
// that is still to come, else after the frame being drawn now.
export function afterPaint(work) {
    const nextFrame = () => requestAnimationFrame(() => setTimeout(work, 0));
    const observed = typeof PerformanceObserver === 'function' &&
        (PerformanceObserver.supportedEntryTypes || []).includes('paint');
    if (!observed || performance.getEntriesByName('first-contentful-paint').length) {
        nextFrame();
        return;
    }
    const observer = new PerformanceObserver((list) => {
        if (!list.getEntriesByName('first-contentful-paint').length)
            return;
        observer.disconnect();
        work();
    });
    observer.observe({ type: 'paint' });
}
