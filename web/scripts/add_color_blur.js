// Blur script: darkens and blurs the page around the step's element (the spotlight), or the whole page.
var _spotlightElement = "";

// Through the prototypes: the page's elements show on its document by their names ("body",
// "documentElement"), ids on the window in place of its event methods, and a form's fields on the form
// ("scrollIntoView", "getBoundingClientRect").
var quilletBlurDom = (function () {
    function method(proto, name) {
        return Function.prototype.call.bind(proto[name]);
    }
    function getter(proto, name) {
        return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
    }
    return {
        listen: method(EventTarget.prototype, "addEventListener"),
        unlisten: method(EventTarget.prototype, "removeEventListener"),
        byId: method(Document.prototype, "getElementById"),
        byClassName: method(Document.prototype, "getElementsByClassName"),
        byTagName: method(Document.prototype, "getElementsByTagName"),
        createElement: method(Document.prototype, "createElement"),
        query: method(Document.prototype, "querySelector"),
        root: getter(Document.prototype, "documentElement"),
        head: getter(Document.prototype, "head"),
        body: getter(Document.prototype, "body"),
        appendChild: method(Node.prototype, "appendChild"),
        remove: method(Element.prototype, "remove"),
        rect: method(Element.prototype, "getBoundingClientRect"),
        scrollIntoView: method(Element.prototype, "scrollIntoView"),
        scrollWidth: getter(Element.prototype, "scrollWidth"),
        style: getter(HTMLElement.prototype, "style"),
        contentDocument: getter(HTMLIFrameElement.prototype, "contentDocument")
    };
})();

// The page's root style, where the overlays' colour and blur are kept.
function quilletRootStyle() {
    return quilletBlurDom.style(quilletBlurDom.root(document));
}

function initBlur() {
    quilletRootStyle().setProperty("--quillet-blur-color", "rgba(255, 255, 255, 0)");
    quilletRootStyle().setProperty("--quillet-blur-size", "0px");
    var style = quilletBlurDom.createElement(document, "style");
    style.textContent = ".quillet-blur-overlay { background: var(--quillet-blur-color); " +
        "backdrop-filter: blur(var(--quillet-blur-size)); z-index: 10001; }";
    quilletBlurDom.appendChild(quilletBlurDom.head(document), style);
}

function quilletClamp(value, low, high) {
    value = Number(value);
    if (isNaN(value))
        return low;
    return Math.min(high, Math.max(low, value));
}

function updateBlurEffects(r, g, b, a, w) {
    var color = "rgba(" + quilletClamp(r, 0, 255) + ", " + quilletClamp(g, 0, 255) + ", " + quilletClamp(b, 0, 255) +
        ", " + quilletClamp(a, 0, 1) + ")";
    quilletRootStyle().setProperty("--quillet-blur-color", color);
    quilletRootStyle().setProperty("--quillet-blur-size", Number(w) + "px");
}

function quilletOverlay(id) {
    var overlay = quilletBlurDom.byId(document, id);
    if (!overlay) {
        overlay = quilletBlurDom.createElement(document, "div");
        overlay.id = id;
        overlay.className = "quillet-blur-overlay";
        overlay.setAttribute("style", "position: fixed; top: 0; left: 0; width: 0; height: 0; z-index: 9999;");
        quilletBlurDom.appendChild(quilletBlurDom.body(document), overlay);
    }
    return overlay;
}

function blurPage() {
    if (quilletBlurDom.byId(document, "quillet_blurpage_div"))
        return;
    var overlay = quilletBlurDom.createElement(document, "div");
    overlay.id = "quillet_blurpage_div";
    overlay.className = "quillet-blur-overlay";
    overlay.setAttribute("style", "position: fixed; top: 0; left: 0; width: 100vw; height: 100vh; z-index: 9999;");
    quilletBlurDom.appendChild(quilletBlurDom.body(document), overlay);
}

function quilletPlace(overlay, top, left, width, height) {
    overlay.setAttribute("style", "position: fixed; top: " + top + "px; left: " + left + "px; width: " +
        Math.max(0, width) + "px; height: " + Math.max(0, height) + "px;");
}

function spotlightElement(doc, className, xOffset, yOffset) {
    xOffset = xOffset || 0;
    yOffset = yOffset || 0;
    if (!className) {
        blurPage();
        return;
    }
    removeBlurPage();
    var top = quilletOverlay("quillet_spotlight_top_div");
    var bottom = quilletOverlay("quillet_spotlight_bottom_div");
    var left = quilletOverlay("quillet_spotlight_left_div");
    var right = quilletOverlay("quillet_spotlight_right_div");

    // The mark comes from a captured page: it is escaped before it becomes a selector. Screens captured
    // now carry it in an attribute, older ones as a class.
    var escaped = CSS.escape(className);
    var element = quilletBlurDom.query(doc, "[data-quillet-class=\"" + escaped + "\"], ." + escaped);
    if (element) {
        quilletBlurDom.scrollIntoView(element, { behavior: "smooth", block: "center", inline: "nearest" });
        var r = quilletBlurDom.rect(element);
        var viewWidth = window.innerWidth;
        var viewHeight = window.innerHeight;
        quilletPlace(top, 0, 0, viewWidth, r.top + yOffset);
        quilletPlace(bottom, r.bottom + yOffset, 0, viewWidth, viewHeight - (r.bottom + yOffset));
        quilletPlace(left, r.top + yOffset, 0, r.left + xOffset, r.height);
        quilletPlace(right, r.top + yOffset, r.right + xOffset,
                     quilletBlurDom.scrollWidth(quilletBlurDom.root(document)) - (r.right + xOffset), r.height);
        quilletBlurDom.listen(window, "resize", updateBlurPositionOverlay);
        quilletBlurDom.listen(window, "scroll", updateBlurPositionOverlay);
        _spotlightElement = className;
        return;
    }
    Array.from(quilletBlurDom.byTagName(doc, "iframe")).forEach(function (frame) {
        try {
            var frameDoc = quilletBlurDom.contentDocument(frame);
            if (!frameDoc)
                throw new Error("no content document");
            var rect = quilletBlurDom.rect(frame);
            spotlightElement(frameDoc, className, rect.left, rect.top);
        } catch (error) {
            console.log("Could not access iframe content: ", error);
        }
    });
}

function updateBlurPositionOverlay() {
    removeSpotLight();
    spotlightElement(document, _spotlightElement, 0, 0);
}

function removeSpotLight() {
    var documents = [document];
    Array.from(quilletBlurDom.byTagName(document, "iframe")).forEach(function (frame) {
        try {
            var frameDoc = quilletBlurDom.contentDocument(frame);
            if (frameDoc)
                documents.push(frameDoc);
        } catch (error) {
            // Another origin: nothing of ours is in there.
        }
    });
    documents.forEach(function (doc) {
        Array.from(quilletBlurDom.byClassName(doc, "quillet-blur-overlay")).forEach(function (overlay) {
            quilletBlurDom.remove(overlay);
        });
    });
    quilletBlurDom.unlisten(window, "resize", updateBlurPositionOverlay);
    quilletBlurDom.unlisten(window, "scroll", updateBlurPositionOverlay);
}

function removeBlurPage() {
    var overlay = quilletBlurDom.byId(document, "quillet_blurpage_div");
    if (overlay)
        quilletBlurDom.remove(overlay);
}

if (typeof initBlur === "function" && typeof updateBlurEffects === "function" &&
    typeof spotlightElement === "function" && typeof updateBlurPositionOverlay === "function" &&
    typeof removeSpotLight === "function" && typeof removeBlurPage === "function" && typeof blurPage === "function" &&
    window.foo && typeof foo.blur_functions_injected === "function") {
    initBlur();
    foo.blur_functions_injected();
} else {
    console.error("Blur script inject FAILED");
}
