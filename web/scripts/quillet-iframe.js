// Frame script: inside a frame of a captured page shown in the editor, masks the element under the mouse
// and reports hovers and clicks to the parent page, which passes them on to the program. The program gives
// it a token at injection; the parent accepts reports only with that token.
var enableHighlightFrames = false;

function quilletReportToParent(message) {
    message.token = typeof quilletFrameToken === "string" ? quilletFrameToken : "";
    window.parent.postMessage(message, "*");
}

// The capture's mark of an element: its own attribute in screens captured now, a class in older ones.
function quilletFrameMarkText(element) {
    var mark = Element.prototype.getAttribute.call(element, "data-quillet-class");
    return mark !== null ? mark : Element.prototype.getAttribute.call(element, "class") || "";
}

function quilletFrameMask() {
    var mask = document.getElementsByClassName("quillet-highlight-wrap")[0];
    if (!mask) {
        mask = document.createElement("div");
        mask.className = "quillet-highlight-wrap";
        mask.style.position = "absolute";
        mask.style.backgroundColor = "#6EFFC0";
        mask.style.opacity = "0.5";
        mask.style.cursor = "default";
        mask.style.pointerEvents = "none";
        mask.style.zIndex = "10000";
        document.body.appendChild(mask);
    }
    return mask;
}

function quilletRemoveFrameMasks() {
    Array.from(document.getElementsByClassName("quillet-highlight-wrap")).forEach(function (mask) {
        mask.remove();
    });
}

window.addEventListener("message", function (event) {
    if (!event.data || typeof event.data !== "object")
        return;
    switch (event.data.action) {
    case "quilletClearMasks":
        quilletRemoveFrameMasks();
        break;
    case "quilletEnableFrameHighlight":
        enableHighlightFrames = true;
        break;
    case "quilletDisableFrameHighlight":
        enableHighlightFrames = false;
        break;
    }
});

function quilletInstallFrameListeners() {
    document.addEventListener("mouseover", function (event) {
        var element = event.target;
        if (!enableHighlightFrames || !(element instanceof Element) || element.classList.contains("quillet-highlight-wrap"))
            return;
        var mask = quilletFrameMask();
        var rect = element.getBoundingClientRect();
        mask.style.left = (rect.left + window.scrollX) + "px";
        mask.style.top = (rect.top + window.scrollY) + "px";
        mask.style.width = rect.width + "px";
        mask.style.height = rect.height + "px";
        quilletReportToParent({ action: "iFrameElementHovered", className: quilletFrameMarkText(element) });
    }, true);

    document.addEventListener("click", function (event) {
        event.preventDefault();
        var element = event.target instanceof Element ? event.target : event.target.parentElement;
        if (!enableHighlightFrames || !element)
            return;
        var rect = element.getBoundingClientRect();
        var frameRect = window.frameElement ? window.frameElement.getBoundingClientRect() : { left: 0, top: 0 };
        quilletReportToParent({
            action: "iFrameElementClicked",
            className: quilletFrameMarkText(element),
            href: typeof element.href === "string" ? element.href : "",
            left: rect.left + window.scrollX + frameRect.left + window.parent.scrollX,
            top: rect.top + window.scrollY + frameRect.top + window.parent.scrollY,
            width: rect.width,
            height: rect.height
        });
    }, true);
}

if (document.readyState === "complete")
    quilletInstallFrameListeners();
else
    window.addEventListener("load", quilletInstallFrameListeners);
