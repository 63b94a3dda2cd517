// Runs in the page's main world of every frame, bundled with the page saver's hooks. Page scripts that
// load content only once it comes into view watch it with an IntersectionObserver, which the capture
// script (in its own world) cannot see. Asked by the event "quillet-lazy-probe", this tells it through
// an attribute on the document element how many watched elements still wait for their content.
(function () {
    var Observer = globalThis.IntersectionObserver;
    if (!Observer || !Observer.prototype || typeof Observer.prototype.observe !== "function")
        return;
    var prototype = Observer.prototype;
    var observe = prototype.observe;
    var unobserve = prototype.unobserve;
    var disconnect = prototype.disconnect;
    var watched = new Map();

    function disguise(wrapper, name) {
        wrapper.toString = function () { return "function " + name + "() { [native code] }"; };
        return wrapper;
    }

    prototype.observe = disguise(function (target) {
        try {
            var targets = watched.get(this);
            if (!targets) {
                targets = new Set();
                watched.set(this, targets);
            }
            targets.add(target);
        } catch (error) {
            // Bookkeeping never stands in the page's way.
        }
        return observe.apply(this, arguments);
    }, "observe");
    if (typeof unobserve === "function") {
        prototype.unobserve = disguise(function (target) {
            var targets = watched.get(this);
            if (targets)
                targets.delete(target);
            return unobserve.apply(this, arguments);
        }, "unobserve");
    }
    if (typeof disconnect === "function") {
        prototype.disconnect = disguise(function () {
            watched.delete(this);
            return disconnect.apply(this, arguments);
        }, "disconnect");
    }

    // An element still waits when it is media without its content yet, or an empty placeholder that a
    // script fills once it is seen; headings watched to follow the reader's place are neither.
    function waits(element) {
        if (!element || !element.isConnected)
            return false;
        var name = (element.localName || "").toLowerCase();
        if (name === "img")
            return !element.getAttribute("src") || !element.complete;
        if (name === "iframe" || name === "video" || name === "audio" || name === "picture" || name === "source")
            return true;
        return !element.firstElementChild && !(element.textContent || "").trim();
    }

    document.addEventListener("quillet-lazy-probe", function () {
        var count = 0;
        watched.forEach(function (targets) {
            targets.forEach(function (target) {
                if (waits(target))
                    ++count;
            });
        });
        document.documentElement.setAttribute("data-quillet-lazy-probe", String(count));
    });
})();
