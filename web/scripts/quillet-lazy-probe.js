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
    // Through the prototypes, taken before any page script runs: the page's elements show on the
    // document by their names ("addEventListener"), and a form's fields on the form.
    function method(proto, name) {
        return Function.prototype.call.bind(proto[name]);
    }
    function getter(proto, name) {
        return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
    }
    var listen = method(EventTarget.prototype, "addEventListener");
    var rootOf = getter(Document.prototype, "documentElement");
    var setAttribute = method(Element.prototype, "setAttribute");
    var getAttribute = method(Element.prototype, "getAttribute");
    var localName = getter(Element.prototype, "localName");
    var isConnected = getter(Node.prototype, "isConnected");
    var firstElementChild = getter(Element.prototype, "firstElementChild");
    var textContent = getter(Node.prototype, "textContent");
    var complete = getter(HTMLImageElement.prototype, "complete");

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
        try {
            return waitsFor(element);
        } catch (error) {
            // Not an element: nothing to wait for.
            return false;
        }
    }

    function waitsFor(element) {
        if (!element || !isConnected(element))
            return false;
        var name = (localName(element) || "").toLowerCase();
        if (name === "img")
            return !getAttribute(element, "src") || !complete(element);
        if (name === "iframe" || name === "video" || name === "audio" || name === "picture" || name === "source")
            return true;
        return !firstElementChild(element) && !(textContent(element) || "").trim();
    }

    listen(document, "quillet-lazy-probe", function () {
        var count = 0;
        watched.forEach(function (targets) {
            targets.forEach(function (target) {
                if (waits(target))
                    ++count;
            });
        });
        setAttribute(rootOf(document), "data-quillet-lazy-probe", String(count));
    });
})();
