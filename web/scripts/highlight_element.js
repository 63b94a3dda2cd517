// Highlight script: in the editor's view, masks the marked element under the mouse and reports clicks
// and element positions through the bridge; frames of the captured page report through window messages.
var globalElement;
var globalXOffset;
var globalYOffset;

// The capture's mark of an element: its own attribute in screens captured now, a class in older ones.
var quilletMarkSelector = "[data-quillet-class], [class^=\"quilletClass\"], [class*=\" quilletClass\"]";

function quilletHasMarkClass(element) {
    return !!element && element.nodeType === Node.ELEMENT_NODE &&
        Element.prototype.matches.call(element, quilletMarkSelector);
}

// What the program reads the mark from: the mark itself, or the class text that holds it.
function quilletMarkText(element) {
    var mark = Element.prototype.getAttribute.call(element, "data-quillet-class");
    return mark !== null ? mark : Element.prototype.getAttribute.call(element, "class") || "";
}

function quilletHighlightMask(doc) {
    var mask = doc.getElementsByClassName("quillet-highlight-wrap")[0];
    if (!mask) {
        mask = doc.createElement("div");
        mask.className = "quillet-highlight-wrap";
        mask.style.position = "absolute";
        mask.style.backgroundColor = "#6EFFC0";
        mask.style.opacity = "0.5";
        mask.style.cursor = "default";
        mask.style.pointerEvents = "none";
        mask.style.zIndex = "10000";
        doc.body.appendChild(mask);
    }
    return mask;
}

function updateHighlightMask(target) {
    if (!highlightElement || !quilletHasMarkClass(target))
        return;
    var mask = quilletHighlightMask(document);
    var rect = target.getBoundingClientRect();
    // A modal dialog is above everything else in the page: over its elements the mask goes into it.
    var dialog = Element.prototype.closest.call(target, "dialog[data-quillet-modal]");
    var holder = dialog || document.body;
    if (mask.parentNode !== holder)
        holder.appendChild(mask);
    mask.style.position = dialog ? "fixed" : "absolute";
    mask.style.left = (rect.left + (dialog ? 0 : window.scrollX)) + "px";
    mask.style.top = (rect.top + (dialog ? 0 : window.scrollY)) + "px";
    mask.style.width = rect.width + "px";
    mask.style.height = rect.height + "px";
}

function removeHighlightMasks() {
    Array.from(document.getElementsByClassName("quillet-highlight-wrap")).forEach(function (mask) {
        mask.remove();
    });
}

function quilletPostToFrames(action) {
    Array.from(document.getElementsByTagName("iframe")).forEach(function (frame) {
        if (frame.contentWindow)
            frame.contentWindow.postMessage({ action: action }, "*");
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
    var rect = globalElement.getBoundingClientRect();
    foo.updateElementPosition(Math.round(rect.left + (globalXOffset || 0)), Math.round(rect.top + (globalYOffset || 0)),
                              Math.round(rect.width), Math.round(rect.height));
}

function quilletOnMouseOver(event) {
    var target = event.target;
    if (!target || target.localName === "iframe")
        return;
    clearMaskOnIframes();
    updateHighlightMask(target);
}

function quilletOnClick(event) {
    event.preventDefault();
    var target = event.target instanceof Element ? event.target : event.target.parentElement;
    var element = target ? target.closest(quilletMarkSelector) : null;
    if (!element)
        return;
    if (element.localName !== "iframe") {
        clearMaskOnIframes();
        updateHighlightMask(element);
    }
    if (highlightElement) {
        removeHighlightMasks();
        clearMaskOnIframes();
        var rect = element.getBoundingClientRect();
        var href = typeof element.href === "string" ? element.href : "";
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
    return Array.from(document.getElementsByTagName("iframe")).some(function (frame) {
        return frame.contentWindow === event.source;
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

document.addEventListener("mouseover", quilletOnMouseOver, true);
document.addEventListener("click", quilletOnClick, true);
window.addEventListener("message", quilletOnMessage);

if (typeof updateHighlightMask === "function" && typeof removeHighlightMasks === "function" &&
    typeof clearMaskOnIframes === "function" && typeof enableFramesHighlight === "function" &&
    typeof disableFramesHighlight === "function" && typeof onHighlightScrollHandler === "function" &&
    window.foo && typeof foo.highlight_functions_injected === "function") {
    foo.highlight_functions_injected();
} else {
    console.error("Highlight script inject FAILED");
}
