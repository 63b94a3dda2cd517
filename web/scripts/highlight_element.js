// Highlight script: in the editor's view, masks the marked element under the mouse and reports clicks
// and element positions through the bridge; frames of the captured page report through window messages.
var globalElement;
var globalXOffset;
var globalYOffset;

// Through the prototypes: the page's elements show on its document by their names ("body",
// "getElementsByClassName"), ids on the window in place of its event methods, and a form's fields on
// the form ("closest", "getBoundingClientRect", "nodeType").
var quilletPageDom = (function () {
    function method(proto, name) {
        return Function.prototype.call.bind(proto[name]);
    }
    function getter(proto, name) {
        return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
    }
    return {
        listen: method(EventTarget.prototype, "addEventListener"),
        unlisten: method(EventTarget.prototype, "removeEventListener"),
        byClassName: method(Document.prototype, "getElementsByClassName"),
        byTagName: method(Document.prototype, "getElementsByTagName"),
        createElement: method(Document.prototype, "createElement"),
        query: method(Document.prototype, "querySelector"),
        body: getter(Document.prototype, "body"),
        appendChild: method(Node.prototype, "appendChild"),
        nodeType: getter(Node.prototype, "nodeType"),
        parentElement: getter(Node.prototype, "parentElement"),
        parentNode: getter(Node.prototype, "parentNode"),
        ownerDocument: getter(Node.prototype, "ownerDocument"),
        documentElement: getter(Document.prototype, "documentElement"),
        defaultView: getter(Document.prototype, "defaultView"),
        assignedSlot: getter(Element.prototype, "assignedSlot"),
        host: getter(ShadowRoot.prototype, "host"),
        clientLeft: getter(Element.prototype, "clientLeft"),
        clientTop: getter(Element.prototype, "clientTop"),
        clientWidth: getter(Element.prototype, "clientWidth"),
        clientHeight: getter(Element.prototype, "clientHeight"),
        scrollWidth: getter(Element.prototype, "scrollWidth"),
        scrollHeight: getter(Element.prototype, "scrollHeight"),
        scrollBy: method(Element.prototype, "scrollBy"),
        remove: method(Element.prototype, "remove"),
        matches: method(Element.prototype, "matches"),
        closest: method(Element.prototype, "closest"),
        localName: getter(Element.prototype, "localName"),
        getAttribute: method(Element.prototype, "getAttribute"),
        rect: method(Element.prototype, "getBoundingClientRect"),
        scrollIntoView: method(Element.prototype, "scrollIntoView"),
        contentWindow: getter(HTMLIFrameElement.prototype, "contentWindow"),
        contentDocument: getter(HTMLIFrameElement.prototype, "contentDocument"),
        anchorHref: getter(HTMLAnchorElement.prototype, "href"),
        areaHref: getter(HTMLAreaElement.prototype, "href")
    };
})();

// A link's address: an element that is no link, or a form whose field took the name, has none.
function quilletLinkOf(element) {
    if (element instanceof HTMLAnchorElement)
        return quilletPageDom.anchorHref(element);
    return element instanceof HTMLAreaElement ? quilletPageDom.areaHref(element) : "";
}

// The capture's mark of an element: its own attribute in screens captured now, a class in older ones.
var quilletMarkSelector = "[data-quillet-class], [class^=\"quilletClass\"], [class*=\" quilletClass\"]";

function quilletHasMarkClass(element) {
    return !!element && quilletPageDom.nodeType(element) === Node.ELEMENT_NODE &&
        quilletPageDom.matches(element, quilletMarkSelector);
}

// What the program reads the mark from: the mark itself, or the class text that holds it.
function quilletMarkText(element) {
    var mark = quilletPageDom.getAttribute(element, "data-quillet-class");
    return mark !== null ? mark : quilletPageDom.getAttribute(element, "class") || "";
}

function quilletHighlightMask(doc) {
    var mask = quilletPageDom.byClassName(doc, "quillet-highlight-wrap")[0];
    if (!mask) {
        mask = quilletPageDom.createElement(doc, "div");
        mask.className = "quillet-highlight-wrap";
        mask.style.position = "absolute";
        mask.style.backgroundColor = "#6EFFC0";
        mask.style.opacity = "0.5";
        mask.style.cursor = "default";
        mask.style.pointerEvents = "none";
        mask.style.zIndex = "10000";
        quilletPageDom.appendChild(quilletPageDom.body(doc), mask);
    }
    return mask;
}

function updateHighlightMask(target) {
    if (!highlightElement || !quilletHasMarkClass(target))
        return;
    var mask = quilletHighlightMask(document);
    var rect = quilletPageDom.rect(target);
    // A modal dialog is above everything else in the page: over its elements the mask goes into it.
    var dialog = quilletPageDom.closest(target, "dialog[data-quillet-modal]");
    var holder = dialog || quilletPageDom.body(document);
    if (quilletPageDom.parentElement(mask) !== holder)
        quilletPageDom.appendChild(holder, mask);
    mask.style.position = dialog ? "fixed" : "absolute";
    mask.style.left = (rect.left + (dialog ? 0 : window.scrollX)) + "px";
    mask.style.top = (rect.top + (dialog ? 0 : window.scrollY)) + "px";
    mask.style.width = rect.width + "px";
    mask.style.height = rect.height + "px";
}

function removeHighlightMasks() {
    Array.from(quilletPageDom.byClassName(document, "quillet-highlight-wrap")).forEach(function (mask) {
        quilletPageDom.remove(mask);
    });
}

function quilletPostToFrames(action) {
    Array.from(quilletPageDom.byTagName(document, "iframe")).forEach(function (frame) {
        var view = quilletPageDom.contentWindow(frame);
        if (view)
            view.postMessage({ action: action }, "*");
    });
}

function clearMaskOnIframes() {
    quilletPostToFrames("quilletClearMasks");
}

function enableFramesHighlight() {
    quilletPostToFrames("quilletEnableFrameHighlight");
}

function disableFramesHighlight() {
    quilletPostToFrames("quilletDisableFrameHighlight");
}

function onHighlightScrollHandler() {
    if (!globalElement)
        return;
    var rect = quilletPageDom.rect(globalElement);
    foo.updateElementPosition(Math.round(rect.left + (globalXOffset || 0)), Math.round(rect.top + (globalYOffset || 0)),
                              Math.round(rect.width), Math.round(rect.height));
}

// The element's parent as the page is laid out: a slotted element sits in its slot, a shadow root's
// children in its host.
function quilletLayoutParent(node) {
    var slot = quilletPageDom.assignedSlot(node);
    if (slot)
        return slot;
    var parent = quilletPageDom.parentElement(node);
    if (parent)
        return parent;
    var up = quilletPageDom.parentNode(node);
    return up && quilletPageDom.nodeType(up) === Node.DOCUMENT_FRAGMENT_NODE ? quilletPageDom.host(up) : null;
}

// How far a view [viewStart, viewEnd) moves to show [start, end): just far enough, to its start when it
// is longer than the view.
function quilletShowDelta(start, end, viewStart, viewEnd) {
    if (end - start > viewEnd - viewStart || start < viewStart)
        return start - viewStart;
    return end > viewEnd ? end - viewEnd : 0;
}

// Brings the element into view in its document: each element around it with scroll bars of its own, from
// the innermost out, then the document's viewport, as far as the user could scroll them.
function quilletRevealIn(element, doc) {
    var root = quilletPageDom.documentElement(doc);
    var body = quilletPageDom.body(doc);
    var scrolls = /^(auto|scroll|overlay)$/;
    for (var up = quilletLayoutParent(element); up && up !== body && up !== root; up = quilletLayoutParent(up)) {
        var style = getComputedStyle(up);
        var across = scrolls.test(style.overflowX) && quilletPageDom.scrollWidth(up) > quilletPageDom.clientWidth(up);
        var down = scrolls.test(style.overflowY) && quilletPageDom.scrollHeight(up) > quilletPageDom.clientHeight(up);
        if (!across && !down)
            continue;
        var rect = quilletPageDom.rect(element);
        var part = quilletPageDom.rect(up);
        var left = part.left + quilletPageDom.clientLeft(up);
        var top = part.top + quilletPageDom.clientTop(up);
        var dx = across ? quilletShowDelta(rect.left, rect.right, left, left + quilletPageDom.clientWidth(up)) : 0;
        var dy = down ? quilletShowDelta(rect.top, rect.bottom, top, top + quilletPageDom.clientHeight(up)) : 0;
        if (dx || dy)
            quilletPageDom.scrollBy(up, { left: dx, top: dy, behavior: "instant" });
    }
    // The viewport scrolls unless the root, or the body the root leaves it to, hides its overflow.
    var rootStyle = getComputedStyle(root);
    var governing = rootStyle.overflowX === "visible" && rootStyle.overflowY === "visible" && body
        ? getComputedStyle(body) : rootStyle;
    var hidden = /^(hidden|clip)$/;
    var shown = quilletPageDom.rect(element);
    var x = hidden.test(governing.overflowX) ? 0
        : quilletShowDelta(shown.left, shown.right, 0, quilletPageDom.clientWidth(root));
    var y = hidden.test(governing.overflowY) ? 0
        : quilletShowDelta(shown.top, shown.bottom, 0, quilletPageDom.clientHeight(root));
    if (x || y)
        quilletPageDom.defaultView(doc).scrollBy({ left: x, top: y, behavior: "instant" });
}

// Follows the element the capture marked `className`, in the page or in one of its same-origin frames:
// its position goes to the program now and whenever the page or a part of it scrolls. With `reveal`, the
// element is brought into view first.
function quilletFollowElement(className, reveal) {
    var escaped = CSS.escape(className);
    var selector = "[data-quillet-class=\"" + escaped + "\"], ." + escaped;
    var holder = null;
    globalElement = quilletPageDom.query(document, selector);
    globalXOffset = 0;
    globalYOffset = 0;
    if (!globalElement) {
        Array.from(quilletPageDom.byTagName(document, "iframe")).some(function (frame) {
            var frameDocument = null;
            try {
                frameDocument = quilletPageDom.contentDocument(frame);
            } catch (error) {
                // Another origin: its elements are not followed.
            }
            var found = frameDocument ? quilletPageDom.query(frameDocument, selector) : null;
            if (!found)
                return false;
            globalElement = found;
            holder = frame;
            return true;
        });
    }
    if (!globalElement)
        return;
    if (reveal) {
        quilletRevealIn(globalElement, quilletPageDom.ownerDocument(globalElement));
        if (holder)
            quilletRevealIn(holder, document);
    }
    if (holder) {
        var frameRect = quilletPageDom.rect(holder);
        globalXOffset = frameRect.left;
        globalYOffset = frameRect.top;
    }
    quilletStopFollowing();
    // Captured: a part of the page scrolling by itself moves the element too.
    quilletPageDom.listen(window, "scroll", onHighlightScrollHandler, true);
    window.currentHighlightListener = onHighlightScrollHandler;
    onHighlightScrollHandler();
}

function quilletStopFollowing() {
    if (window.currentHighlightListener) {
        quilletPageDom.unlisten(window, "scroll", window.currentHighlightListener, true);
        window.currentHighlightListener = null;
    }
}

function quilletOnMouseOver(event) {
    var target = event.target;
    if (!target || !(target instanceof Element) || quilletPageDom.localName(target) === "iframe")
        return;
    clearMaskOnIframes();
    updateHighlightMask(target);
}

function quilletOnClick(event) {
    event.preventDefault();
    var target = event.target instanceof Element ? event.target : quilletPageDom.parentElement(event.target);
    var element = target ? quilletPageDom.closest(target, quilletMarkSelector) : null;
    if (!element)
        return;
    if (quilletPageDom.localName(element) !== "iframe") {
        clearMaskOnIframes();
        updateHighlightMask(element);
    }
    if (highlightElement) {
        removeHighlightMasks();
        clearMaskOnIframes();
        var rect = quilletPageDom.rect(element);
        var href = quilletLinkOf(element);
        foo.onElementClicked(quilletMarkText(element), href, Math.round(rect.left), Math.round(rect.top),
                             Math.round(rect.width), Math.round(rect.height));
    }
}

// Reports of a frame count only when they come from one of this page's frames and carry the token
// that the program gave its own frame script: a frame's own scripts cannot forge them.
function quilletIsFrameReport(event) {
    var data = event.data;
    if (typeof quilletFrameToken !== "string" || quilletFrameToken === "" || data.token !== quilletFrameToken)
        return false;
    return Array.from(quilletPageDom.byTagName(document, "iframe")).some(function (frame) {
        return quilletPageDom.contentWindow(frame) === event.source;
    });
}

function quilletOnMessage(event) {
    var data = event.data;
    if (!data || typeof data !== "object")
        return;
    if ((data.action === "iFrameElementClicked" || data.action === "iFrameElementHovered") &&
        !quilletIsFrameReport(event))
        return;
    // The bridge script posts these to its own window; nobody else may.
    if ((data.action === "clearAllMasksMessage" || data.action === "enableSpotlightElementMessage") &&
        event.source !== window)
        return;
    switch (data.action) {
    case "iFrameElementClicked":
        foo.onElementClicked(String(data.className || ""), String(data.href || ""), Math.round(data.left),
                             Math.round(data.top), Math.round(data.width), Math.round(data.height));
        break;
    case "iFrameElementHovered":
        removeHighlightMasks();
        break;
    case "clearAllMasksMessage":
        removeHighlightMasks();
        clearMaskOnIframes();
        break;
    case "enableSpotlightElementMessage":
        spotlightElement(document, String(data.classname || ""));
        updateBlurEffects(data.r, data.g, data.b, data.a, data.blur);
        break;
    }
}

quilletPageDom.listen(document, "mouseover", quilletOnMouseOver, true);
quilletPageDom.listen(document, "click", quilletOnClick, true);
quilletPageDom.listen(window, "message", quilletOnMessage);

if (typeof updateHighlightMask === "function" && typeof removeHighlightMasks === "function" &&
    typeof clearMaskOnIframes === "function" && typeof enableFramesHighlight === "function" &&
    typeof disableFramesHighlight === "function" && typeof onHighlightScrollHandler === "function" &&
    window.foo && typeof foo.highlight_functions_injected === "function") {
    foo.highlight_functions_injected();
} else {
    console.error("Highlight script inject FAILED");
}
