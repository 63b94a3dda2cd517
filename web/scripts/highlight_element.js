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
    mask.style.left = (rect.left + window.scrollX) + "px";
    mask.style.top = (rect.top + window.scrollY) + "px";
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

// Follows the element the capture marked `className`, in the page or in one of its same-origin frames:
// its position goes to the program now and whenever the page scrolls.
function quilletFollowElement(className) {
    var escaped = CSS.escape(className);
    var selector = "[data-quillet-class=\"" + escaped + "\"], ." + escaped;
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
            var frameRect = quilletPageDom.rect(frame);
            globalElement = found;
            globalXOffset = frameRect.left;
            globalYOffset = frameRect.top;
            return true;
        });
    }
    if (!globalElement)
        return;
    quilletStopFollowing();
    quilletPageDom.listen(window, "scroll", onHighlightScrollHandler);
    window.currentHighlightListener = onHighlightScrollHandler;
    onHighlightScrollHandler();
}

function quilletStopFollowing() {
    if (window.currentHighlightListener) {
        quilletPageDom.unlisten(window, "scroll", window.currentHighlightListener);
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
