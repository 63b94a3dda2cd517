// Blur script: darkens and blurs the page around the step's element (the spotlight), or the whole page.
var _spotlightElement = "";

function initBlur() {
    document.documentElement.style.setProperty("--quillet-blur-color", "rgba(255, 255, 255, 0)");
    document.documentElement.style.setProperty("--quillet-blur-size", "0px");
    var style = document.createElement("style");
    style.textContent = ".quillet-blur-overlay { background: var(--quillet-blur-color); " +
        "backdrop-filter: blur(var(--quillet-blur-size)); z-index: 10001; }";
    document.head.appendChild(style);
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
    document.documentElement.style.setProperty("--quillet-blur-color", color);
    document.documentElement.style.setProperty("--quillet-blur-size", Number(w) + "px");
}

function quilletOverlay(id) {
    var overlay = document.getElementById(id);
    if (!overlay) {
        overlay = document.createElement("div");
        overlay.id = id;
        overlay.className = "quillet-blur-overlay";
        overlay.setAttribute("style", "position: fixed; top: 0; left: 0; width: 0; height: 0; z-index: 9999;");
        document.body.appendChild(overlay);
    }
    return overlay;
}

function blurPage() {
    if (document.getElementById("quillet_blurpage_div"))
        return;
    var overlay = document.createElement("div");
    overlay.id = "quillet_blurpage_div";
    overlay.className = "quillet-blur-overlay";
    overlay.setAttribute("style", "position: fixed; top: 0; left: 0; width: 100vw; height: 100vh; z-index: 9999;");
    document.body.appendChild(overlay);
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
    var element = doc.querySelector("[data-quillet-class=\"" + escaped + "\"], ." + escaped);
    if (element) {
        element.scrollIntoView({ behavior: "smooth", block: "center", inline: "nearest" });
        var r = element.getBoundingClientRect();
        var viewWidth = window.innerWidth;
        var viewHeight = window.innerHeight;
        quilletPlace(top, 0, 0, viewWidth, r.top + yOffset);
        quilletPlace(bottom, r.bottom + yOffset, 0, viewWidth, viewHeight - (r.bottom + yOffset));
        quilletPlace(left, r.top + yOffset, 0, r.left + xOffset, r.height);
        quilletPlace(right, r.top + yOffset, r.right + xOffset,
                     document.documentElement.scrollWidth - (r.right + xOffset), r.height);
        window.addEventListener("resize", updateBlurPositionOverlay);
        window.addEventListener("scroll", updateBlurPositionOverlay);
        _spotlightElement = className;
        return;
    }
    Array.from(doc.getElementsByTagName("iframe")).forEach(function (frame) {
        try {
            var frameDoc = frame.contentDocument;
            if (!frameDoc)
                throw new Error("no content document");
            var rect = frame.getBoundingClientRect();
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
    Array.from(document.getElementsByTagName("iframe")).forEach(function (frame) {
        try {
            if (frame.contentDocument)
                documents.push(frame.contentDocument);
        } catch (error) {
            // Another origin: nothing of ours is in there.
        }
    });
    documents.forEach(function (doc) {
        Array.from(doc.getElementsByClassName("quillet-blur-overlay")).forEach(function (overlay) {
            overlay.remove();
        });
    });
    window.removeEventListener("resize", updateBlurPositionOverlay);
    window.removeEventListener("scroll", updateBlurPositionOverlay);
}

function removeBlurPage() {
    var overlay = document.getElementById("quillet_blurpage_div");
    if (overlay)
        overlay.remove();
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
