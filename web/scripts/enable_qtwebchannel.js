// Bridge script: opens the web channel, keeps the program's bridge object as window.foo and turns its
// signals into changes of the page and calls of the editor's page scripts.
var highlightElement = false;

// Through the prototypes: an element of the page named "documentElement" or "hidden" shows on the
// document in place of its member.
var quilletBridgeDom = (function () {
    function getter(proto, name) {
        return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
    }
    return {
        root: getter(Document.prototype, "documentElement"),
        hidden: getter(Document.prototype, "hidden"),
        style: getter(HTMLElement.prototype, "style")
    };
})();

new QWebChannel(qt.webChannelTransport, function (channel) {
    window.foo = channel.objects.quillet;
    if (!window.foo) {
        console.error("window.foo or window.foo.qt_web_channel_injected is not defined");
        return;
    }

    foo.enableScrollbarsForCaptureSignal.connect(function () {
        quilletBridgeDom.style(quilletBridgeDom.root(document)).overflow = "";
    });
    foo.disableScrollbarsForCaptureSignal.connect(function () {
        quilletBridgeDom.style(quilletBridgeDom.root(document)).overflow = "hidden";
    });
    foo.enableHighlightSignal.connect(function () {
        highlightElement = true;
        enableFramesHighlight();
    });
    foo.disableHighlightSignal.connect(function () {
        highlightElement = false;
        disableFramesHighlight();
    });
    foo.clearAllMasksSignal.connect(function () {
        window.postMessage({ action: "clearAllMasksMessage" }, "*");
    });
    foo.enableSpotlightElementSignal.connect(function (classname, r, g, b, a, blur) {
        window.postMessage({ action: "enableSpotlightElementMessage", classname: classname, r: r, g: g, b: b, a: a,
                             blur: blur }, "*");
    });
    foo.disableSpotlightElementSignal.connect(function () {
        removeBlurPage();
        removeSpotLight();
        // The program grabs the view as soon as this arrives: confirm only once the page without its
        // masks has been painted (a hidden page paints nothing and confirms at once).
        if (quilletBridgeDom.hidden(document)) {
            foo.ok_to_capture_image();
            return;
        }
        requestAnimationFrame(function () {
            requestAnimationFrame(function () {
                foo.ok_to_capture_image();
            });
        });
    });

    if (typeof foo.qt_web_channel_injected === "function")
        foo.qt_web_channel_injected();
    else
        console.error("window.foo or window.foo.qt_web_channel_injected is not defined");
});
