// Frame script: inside a frame of a captured page shown in the editor, masks the element under the mouse
// and reports hovers and clicks to the parent page, which passes them on to the program. The program gives
// it a token at injection; the parent accepts reports only with that token.
var enableHighlightFrames = false;

// Through the prototypes: the frame's elements show on its document by their names ("body",
// "addEventListener"), and a form's fields on the form ("getAttribute", "classList").
var quilletFrameDom = (function () {
    function method(proto, name) {
        return Function.prototype.call.bind(proto[name]);
    }
    function getter(proto, name) {
        return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
    }
    return {
        listen: method(EventTarget.prototype, "addEventListener"),
        readyState: getter(Document.prototype, "readyState"),
        byClassName: method(Document.prototype, "getElementsByClassName"),
        createElement: method(Document.prototype, "createElement"),
        body: getter(Document.prototype, "body"),
        appendChild: method(Node.prototype, "appendChild"),
        remove: method(Element.prototype, "remove"),
        getAttribute: method(Element.prototype, "getAttribute"),
        classList: getter(Element.prototype, "classList"),
        rect: method(Element.prototype, "getBoundingClientRect"),
        parentElement: getter(Node.prototype, "parentElement")
    };
})();

function quilletReportToParent(message) {
    message.token = typeof quilletFrameToken === "string" ? quilletFrameToken : "";
    window.parent.postMessage(message, "*");
}

// The capture's mark of an element: its own attribute in screens captured now, a class in older ones.
function quilletFrameMarkText(element) {
    var mark = quilletFrameDom.getAttribute(element, "data-quillet-class");
    return mark !== null ? mark : quilletFrameDom.getAttribute(element, "class") || "";
}

function quilletFrameMask() {
    var mask = quilletFrameDom.byClassName(document, "quillet-highlight-wrap")[0];
    if (!mask) {
        mask = quilletFrameDom.createElement(document, "div");
        mask.className = "quillet-highlight-wrap";
        mask.style.position = "absolute";
        mask.style.backgroundColor = "#6EFFC0";
        mask.style.opacity = "0.5";
        mask.style.cursor = "default";
        mask.style.pointerEvents = "none";
        mask.style.zIndex = "10000";
        quilletFrameDom.appendChild(quilletFrameDom.body(document), mask);
    }
    return mask;
}

function quilletRemoveFrameMasks() {
    Array.from(quilletFrameDom.byClassName(document, "quillet-highlight-wrap")).forEach(function (mask) {
        quilletFrameDom.remove(mask);
    });
}

quilletFrameDom.listen(window, "message", function (event) {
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
    quilletFrameDom.listen(document, "mouseover", function (event) {
        var element = event.target;
        if (!enableHighlightFrames || !(element instanceof Element) ||
            quilletFrameDom.classList(element).contains("quillet-highlight-wrap"))
            return;
        var mask = quilletFrameMask();
        var rect = quilletFrameDom.rect(element);
        mask.style.left = (rect.left + window.scrollX) + "px";
        mask.style.top = (rect.top + window.scrollY) + "px";
        mask.style.width = rect.width + "px";
        mask.style.height = rect.height + "px";
        quilletReportToParent({ action: "iFrameElementHovered", className: quilletFrameMarkText(element) });
    }, true);

    quilletFrameDom.listen(document, "click", function (event) {
        event.preventDefault();
        var element = event.target instanceof Element ? event.target : quilletFrameDom.parentElement(event.target);
        if (!enableHighlightFrames || !element)
            return;
        var rect = quilletFrameDom.rect(element);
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

if (quilletFrameDom.readyState(document) === "complete")
    quilletInstallFrameListeners();
else
    quilletFrameDom.listen(window, "load", quilletInstallFrameListeners);
