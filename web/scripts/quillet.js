// Capture script: marks the elements of the live page, saves the page with the page saver (whose
// resource fetches go through the program), cleans it and hands the two HTML texts back through the
// bridge.
var captureCanceled = false;
var callbackMap = {};
var uniqueID = 0;

var quilletSkippedTags = new Set(["body", "meta", "title", "base", "style", "link", "html", "head", "script",
    "noscript", "template", "svg", "iframe", "source", "track", "br", "hr", "wbr"]);

// Element members through the prototypes, for code that meets every element: a form shows its fields
// by their names, and keeps answering with a picture by a name it once had ("getAttribute").
var quilletElement = (function () {
    function method(name) {
        return Function.prototype.call.bind(Element.prototype[name]);
    }
    function getter(name) {
        return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Element.prototype, name).get);
    }
    return {
        localName: getter("localName"),
        classList: getter("classList"),
        getAttribute: method("getAttribute"),
        setAttribute: method("setAttribute"),
        getAttributeNames: method("getAttributeNames")
    };
})();

// The capture's mark of an element ("quilletClass" + screen + "-" + index) sits in an attribute of its own:
// added to the class attribute it would change which of the page's rules match ([class$="-box"],
// div[class="exact"]), in the live page and in the screen. Screens captured before carry it as a class,
// which the editor and the player still accept.
var quilletMarkAttribute = "data-quillet-class";

function quilletHasClassMark(element) {
    var classes = quilletElement.classList(element);
    if (!classes)
        return false;
    for (var i = 0; i < classes.length; ++i) {
        if (classes[i].startsWith("quilletClass"))
            return true;
    }
    return false;
}

// Marks every element of the document in document order; returns the next index. An element marked by
// an earlier capture of the same page keeps its mark.
function quilletMarkElements(doc, currentScreen, index) {
    var elements = Array.from(doc.getElementsByTagName("*"));
    // One query instead of a look up the ancestors of every element.
    var insideSvg = new Set(doc.querySelectorAll("svg *"));
    for (var i = 0; i < elements.length; ++i) {
        var element = elements[i];
        if (quilletSkippedTags.has(quilletElement.localName(element).toLowerCase()))
            continue;
        if (insideSvg.has(element))
            continue;
        if (quilletElement.getAttribute(element, quilletMarkAttribute) !== null)
            continue;
        var classText = quilletElement.getAttribute(element, "class");
        if (classText !== null && classText.indexOf("quilletClass") >= 0 && quilletHasClassMark(element))
            continue;
        quilletElement.setAttribute(element, quilletMarkAttribute, "quilletClass" + currentScreen + "-" + index);
        ++index;
    }
    return index;
}

// Links that lead out of the page, marked beside the page's own attributes for the same reason.
function quilletDisableLinks(doc) {
    doc.querySelectorAll("a").forEach(function (anchor) {
        if (anchor.hostname)
            Element.prototype.setAttribute.call(anchor, "data-quillet-disable-link", "");
    });
}

function quilletEscapeAttribute(value) {
    return value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        .replace(/\u00a0/g, "&nbsp;");
}

// The html element's attributes as they go into the start tag; names that could break the tag are left out.
function quilletHtmlAttributes(element) {
    var parts = [];
    for (var i = 0; i < element.attributes.length; ++i) {
        var attribute = element.attributes[i];
        if (!/^[^\s"'<>\/=]+$/.test(attribute.name))
            continue;
        parts.push(attribute.name + "=\"" + quilletEscapeAttribute(attribute.value) + "\"");
    }
    return parts.join(" ");
}

function quilletTrustHtml(text) {
    return window.trustedHTMLPolicy ? window.trustedHTMLPolicy.createHTML(text) : text;
}

function quilletParseHtml(text) {
    return new DOMParser().parseFromString(quilletTrustHtml(text), "text/html");
}

// What the page saver leaves of the site's code goes: the cleaner (DOMPurify) keeps the look and only
// the saver's own scripts, in the page, its shadow-root templates and its frames' contents. The saved
// document was parsed for the capture and nobody else holds it: it is cleaned where it is. Returns the
// cleaned document.
function quilletCleanDocument(doc) {
    return quilletCleanPage(doc.documentElement, {
        parse: quilletParseHtml,
        trust: quilletTrustHtml,
        keepScripts: true
    }).ownerDocument;
}

// Elements the markup parser keeps inside head, and elements it never gives children.
var quilletHeadTags = new Set(["base", "basefont", "bgsound", "link", "meta", "title", "noscript", "noframes",
    "style", "script", "template"]);
var quilletVoidTags = "area,base,basefont,bgsound,br,col,command,embed,frame,hr,img,input,keygen,link,meta,param," +
    "source,track,wbr";
var quilletXhtml = "http://www.w3.org/1999/xhtml";
var quilletBlank = /^[ \t\n\f\r]*$/;

// Whether the saver's finished document, made as quilletAsSavedMarkup makes it, is the document that
// the saver's text of it parses into. Anything the parser would move, join or read otherwise makes the
// capture take the text: markup the saver wrote for a page script's nesting, a page in quirks mode,
// the contents of noscript (markup kept as text), elements outside the head's and the html's own,
// children of void elements, HTML inside SVG, and line breaks or nulls that parsing rewrites.
function quilletSavedDocumentIsParsed(doc) {
    var html = doc.documentElement;
    if (!html || doc.compatMode === "BackCompat" || !doc.head || !doc.body || doc.body.localName !== "body")
        return false;
    if (doc.querySelector("[data-sf-nesting-track-id], noscript:not(:empty), plaintext, foreignObject"))
        return false;
    // The parser drops a line break right after these start tags, and reads script text in states
    // of its own after "<!--".
    var leading = doc.querySelectorAll("pre, textarea, listing");
    for (var p = 0; p < leading.length; ++p) {
        var first = leading[p].firstChild;
        while (first && first.nodeType === Node.TEXT_NODE && !first.data)
            first = first.nextSibling;
        if (first && first.nodeType === Node.TEXT_NODE && first.data.charAt(0) === "\n")
            return false;
    }
    var scripts = doc.querySelectorAll("script");
    for (var s = 0; s < scripts.length; ++s) {
        if (scripts[s].textContent.indexOf("<!--") >= 0)
            return false;
    }
    var voids = doc.querySelectorAll(quilletVoidTags);
    for (var v = 0; v < voids.length; ++v) {
        if (voids[v].firstChild && voids[v].namespaceURI === quilletXhtml)
            return false;
    }
    var node;
    for (node = doc.head.firstChild; node; node = node.nextSibling) {
        if (node.nodeType === Node.ELEMENT_NODE) {
            if (node.namespaceURI !== quilletXhtml || !quilletHeadTags.has(node.localName))
                return false;
        } else if (node.nodeType === Node.TEXT_NODE && !quilletBlank.test(node.data)) {
            return false;
        }
    }
    var elements = 0;
    var afterBody = false;
    for (node = html.firstChild; node; node = node.nextSibling) {
        if (node.nodeType === Node.ELEMENT_NODE) {
            ++elements;
            if ((elements === 1 && node !== doc.head) || (elements === 2 && node !== doc.body) || elements > 2)
                return false;
            afterBody = node === doc.body;
        } else if (node.nodeType === Node.TEXT_NODE && (afterBody || !quilletBlank.test(node.data))) {
            return false;
        }
    }
    var texts = [html.outerHTML];
    doc.querySelectorAll("template").forEach(function (template) {
        for (var child = template.firstChild; child; child = child.nextSibling)
            texts.push(child.nodeType === Node.ELEMENT_NODE ? child.outerHTML : child.data || "");
    });
    for (var t = 0; t < texts.length; ++t) {
        if (/[\r\0]/.test(texts[t]))
            return false;
    }
    return true;
}

// Makes the saver's finished document what its compressed text parses into (see
// quilletSavedDocumentIsParsed for when that holds): class lists written once with single spaces,
// attributes whose names markup cannot write dropped, "</" and "/>" in style sheets and scripts
// escaped, and what the saver put directly into a template moved into its content.
function quilletAsSavedMarkup(doc) {
    var elements = doc.getElementsByTagName("*");
    for (var i = 0; i < elements.length; ++i) {
        var element = elements[i];
        var names = element.getAttributeNames();
        for (var a = 0; a < names.length; ++a) {
            if (/["'>\/=]/.test(names[a]))
                element.removeAttribute(names[a]);
        }
        var classText = element.getAttribute("class");
        if (!classText)
            continue;
        var single = /^[^ \t\n\f\r]+( [^ \t\n\f\r]+)*$/.test(classText);
        if (single && classText.indexOf(" ") >= 0) {
            var tokens = classText.split(" ");
            single = new Set(tokens).size === tokens.length;
        }
        if (!single)
            element.setAttribute("class", Array.from(element.classList).join(" "));
    }
    doc.querySelectorAll("style, script").forEach(function (element) {
        var tag = element.tagName.toUpperCase();
        if (tag === "SCRIPT" && element.type && element.type !== "text/javascript")
            return;
        for (var child = element.firstChild; child; child = child.nextSibling) {
            if (child.nodeType === Node.TEXT_NODE && /<\/|\/>/.test(child.data))
                child.data = child.data.replace(/<\//g, "<\\/").replace(/\/>/g, "\\/>");
        }
    });
    var templates = doc.querySelectorAll("template");
    for (var k = templates.length - 1; k >= 0; --k) {
        var template = templates[k];
        if (!template.firstChild || !template.content)
            continue;
        var content = template.content;
        while (content.firstChild)
            content.removeChild(content.firstChild);
        while (template.firstChild)
            content.appendChild(template.firstChild);
    }
}

// The saved page as a document of its own: the saver's, where that is what its text would parse into.
function quilletSavedDocument(pageData) {
    if (pageData.doc && quilletSavedDocumentIsParsed(pageData.doc)) {
        quilletAsSavedMarkup(pageData.doc);
        return pageData.doc;
    }
    return quilletParseHtml(pageData.doc ? pageData.serialize() : pageData.content);
}

// The page's own address as the saved copies name it, without query and fragment: a session token in the
// captured address must not reach the published site.
function quilletPlainCanonicalAddress(doc) {
    doc.querySelectorAll("link[rel~=canonical i]").forEach(function (link) {
        var address = link.getAttribute("href") || "";
        var cut = address.search(/[?#]/);
        if (cut >= 0)
            link.setAttribute("href", address.slice(0, cut));
    });
}

// The html and body selectors of a style sheet, for the wrapper below (quillet-selectors.js parses them).
function quilletRenameBodySelectors(cssText) {
    return quilletRenameRootSelectors(cssText);
}

// The document's own doctype as markup, or nothing for a page without one: it keeps the page's layout
// mode (quirks, limited quirks or standards). A doctype the parser read as quirks although it looks
// sound (one cut short, say) is left out when the page was in quirks mode, and replaced when it was not.
function quilletDoctype(doc, compatMode) {
    var doctype = doc.doctype;
    var text = "";
    if (doctype) {
        // An identifier never holds both kinds of quote, nor ">".
        var quoted = function (value) {
            return value.indexOf("\"") >= 0 ? "'" + value + "'" : "\"" + value + "\"";
        };
        text = "<!DOCTYPE " + doctype.name;
        if (doctype.publicId)
            text += " PUBLIC " + quoted(doctype.publicId);
        else if (doctype.systemId)
            text += " SYSTEM";
        if (doctype.systemId)
            text += " " + quoted(doctype.systemId);
        text += ">";
    }
    var quirks = compatMode === "BackCompat";
    if ((quilletParseHtml(text).compatMode === "BackCompat") !== quirks)
        return quirks ? "" : "<!DOCTYPE html>";
    return text;
}

// An element's start tag as the markup writer writes it in the element's markup.
function quilletStartTag(element) {
    var shallow = element.cloneNode(false).outerHTML;
    return shallow.slice(0, shallow.length - element.localName.length - 3);
}

// The copy for upload: the body's content goes into a div that carries the body's attributes (its own
// id aside), so the player can place the page inside its own body; the html element keeps its own,
// which the player gives its root. Returns the copy's text before and after the body's content, the
// html element's style, and `body`, the body's content, only where it is not the captured copy's (a
// style sheet in the body, as the saver writes adopted ones, was renamed).
// `doctype` is the captured copy's (the saved document's own when not given).
function quilletUploadCopy(doc, doctype) {
    var html = doc.documentElement;
    var body = doc.body;
    var htmlStyle = html.getAttribute("style") || "";
    var wrapper = doc.createElement("div");
    wrapper.id = "quillet_tag";
    for (var i = 0; i < body.attributes.length; ++i) {
        if (body.attributes[i].name.toLowerCase() !== "id")
            wrapper.setAttributeNode(body.attributes[i].cloneNode());
    }
    var bodyRenamed = false;
    doc.querySelectorAll("style").forEach(function (style) {
        var text = style.textContent;
        var renamed = quilletRenameBodySelectors(text);
        if (renamed === text)
            return;
        style.textContent = renamed;
        bodyRenamed = bodyRenamed || body.contains(style);
    });
    if (doctype === undefined)
        doctype = quilletDoctype(doc, doc.compatMode);
    var start = doctype + "<html " + quilletHtmlAttributes(html) + ">" + doc.head.outerHTML +
        quilletStartTag(wrapper);
    var copy = { start: start, end: "</div></html>", htmlStyle: htmlStyle };
    if (bodyRenamed)
        copy.body = body.innerHTML;
    return copy;
}

var quilletSaverOptions = {
    removeHiddenElements: true,
    removeUnusedStyles: true,
    removeUnusedFonts: true,
    removeSavedDate: true,
    compressHTML: true,
    compressCSS: true,
    loadDeferredImages: true,
    removeAlternativeFonts: true,
    removeAlternativeMedias: true,
    removeAlternativeImages: true,
    groupDuplicateImages: true,
    saveFavicon: true,
    blockScripts: true,
    blockVideos: true,
    blockAudios: true,
    removeFrames: false,
    loadDeferredImagesBlockCookies: false,
    loadDeferredImagesBlockStorage: false,
    loadDeferredImagesKeepZoomLevel: false,
    loadDeferredImagesDispatchScrollEvent: false,
    includeInfobar: false,
    maxResourceSizeEnabled: false,
    backgroundSave: false,
    saveRawPage: false,
    resolveFragmentIdentifierURLs: false,
    userScriptEnabled: false,
    includeBOM: false,
    insertMetaCSP: false,
    insertMetaNoIndex: false,
    insertSingleFileComment: false,
    blockImages: false,
    blockStylesheets: false,
    blockFonts: false,
    // A link keeps the page's own address text, relative or not: rules such as a[href^="/"] match as on
    // the live page. Links load nothing, so the address changes no resource of the screen.
    resolveLinks: false,
    // The saver's copy of the page is parsed from the browser's own markup where that gives the same copy.
    quilletLiveMarkup: true,
    // Lazy content counts as loaded once the page has set no image source for this long (the saver
    // waits twice that when nothing starts at all); frames are asked only after that, at once.
    loadDeferredImagesMaxIdleTime: 400,
    loadDeferredImagesBeforeFrames: true,
    filenameMaxLength: 192,
    filenameTemplate: "{page-title} ({date-locale} {time-locale}).html",
    infobarTemplate: "",
    acceptHeaders: {
        font: "application/font-woff2;q=1.0,application/font-woff;q=0.9,*/*;q=0.8",
        image: "image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8",
        stylesheet: "text/css,*/*;q=0.1",
        script: "*/*",
        document: "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"
    }
};

// Attribute names and values of addresses that a lazy loader moves into place once an element is seen.
var quilletLazyAttribute = /^data-.*(src|lazy|original|bg|background|image|poster)/i;
var quilletAddressValue = /^\s*((https?:)?\/\/|\/|\.\.?\/)|\.(avif|bmp|gif|jpe?g|png|svg|webp)(\?|#|\s|,|$)/i;
var quilletLazyClass = /(^|\s)[\w-]*lazy/i;

// What waits for the reader to scroll: images the browser defers itself go to `deferred` (they are
// loaded directly); anything a page script fills in later, deferred frames and frames that cannot be
// looked into make the result true, and then only the saver's pass, which makes the page believe it
// is all in view, brings it in. A page without either is saved as it is, without that pass.
function quilletNeedsLazyPass(doc, deferred) {
    try {
        doc.dispatchEvent(new CustomEvent("quillet-lazy-probe"));
        var watched = doc.documentElement.getAttribute("data-quillet-lazy-probe");
        doc.documentElement.removeAttribute("data-quillet-lazy-probe");
        if (Number(watched) > 0)
            return true;
    } catch (error) {
        return true;
    }
    var elements = doc.getElementsByTagName("*");
    for (var i = 0; i < elements.length; ++i) {
        var element = elements[i];
        var name = quilletElement.localName(element);
        if (name === "img" && quilletElement.getAttribute(element, "loading") === "lazy" && !element.complete) {
            deferred.push(element);
        } else if (name === "iframe" || name === "frame") {
            if (element.getAttribute("loading") === "lazy")
                return true;
            var frameDoc = null;
            try {
                frameDoc = element.contentDocument;
            } catch (error) {
                frameDoc = null;
            }
            if (!frameDoc || !frameDoc.documentElement || quilletNeedsLazyPass(frameDoc, deferred))
                return true;
        }
        var classText = quilletElement.getAttribute(element, "class");
        if (classText && quilletLazyClass.test(classText))
            return true;
        // Names only: reading every attribute node of a large page costs more than the test.
        var names = quilletElement.getAttributeNames(element);
        for (var a = 0; a < names.length; ++a) {
            if (quilletLazyAttribute.test(names[a]) &&
                quilletAddressValue.test(quilletElement.getAttribute(element, names[a])))
                return true;
        }
    }
    return false;
}

// Style sheets that the page's script turned off get a mark, and the page saver leaves the marked ones
// out as it leaves out a link with the disabled attribute: the markup does not show them off, and the
// saved copy would have them on. Returns a function that takes the marks off again.
function quilletMarkDisabledSheets(doc) {
    var marked = [];
    doc.querySelectorAll("style, link").forEach(function (element) {
        if (element.sheet && element.sheet.disabled && !element.hasAttribute("data-quillet-off")) {
            element.setAttribute("data-quillet-off", "");
            marked.push(element);
        }
    });
    return function () {
        marked.forEach(function (element) {
            element.removeAttribute("data-quillet-off");
        });
    };
}

// Ends a wait of the capture at once when the user cancels it.
var quilletStopWaiting = null;

// Loads the images that the browser defers until they are near the view, as the saver's pass would,
// but returns as soon as they are in (or failed) instead of waiting for the page to stay idle.
function quilletLoadDeferredImages(images, deadlineMs) {
    if (!images.length)
        return Promise.resolve();
    var waits = images.map(function (image) {
        return new Promise(function (resolve) {
            function done() {
                image.removeEventListener("load", done);
                image.removeEventListener("error", done);
                resolve();
            }
            image.addEventListener("load", done);
            image.addEventListener("error", done);
            image.loading = "eager";
            if (image.complete)
                done();
        });
    });
    var deadline = new Promise(function (resolve) {
        setTimeout(resolve, deadlineMs);
        quilletStopWaiting = resolve;
    });
    return Promise.race([Promise.all(waits), deadline]).then(function () {
        quilletStopWaiting = null;
        images.forEach(function (image) {
            image.loading = "lazy";
        });
    });
}

// Slices of this many characters: the bridge carries several of them far faster than one whole text
// of a million characters.
var quilletSliceLength = 262144;

// Hands the three texts of a capture to the program, in slices where the bridge takes them. The copy
// for upload is `upload.start`, its own `upload.body` or else the captured copy's `upload.bodyLength`
// characters from `upload.bodyStart` on, and `upload.end`: the body's content, most of both copies,
// crosses the bridge once where the copies share it.
function quilletHandOver(captured, upload, htmlStyle) {
    var ownBody = typeof upload.body === "string";
    if (typeof foo.receiveHtmlPart !== "function" || typeof foo.receiveHtmlRepeat !== "function" ||
        typeof foo.receiveHtmlEnd !== "function") {
        var body = ownBody ? upload.body : captured.substr(upload.bodyStart, upload.bodyLength);
        foo.receiveHtml(captured, upload.start + body + upload.end, htmlStyle);
        return;
    }
    function send(index, text) {
        var offset = 0;
        while (offset < text.length) {
            var end = Math.min(offset + quilletSliceLength, text.length);
            // A slice never ends between the two halves of a surrogate pair.
            var last = text.charCodeAt(end - 1);
            if (end < text.length && last >= 0xd800 && last <= 0xdbff)
                ++end;
            foo.receiveHtmlPart(index, text.slice(offset, end));
            offset = end;
        }
    }
    send(0, captured);
    send(1, upload.start);
    if (ownBody)
        send(1, upload.body);
    else
        foo.receiveHtmlRepeat(1, 0, upload.bodyStart, upload.bodyLength);
    send(1, upload.end);
    send(2, htmlStyle);
    foo.receiveHtmlEnd();
}

// Sets aside the page's names that hide its forms' and documents' properties (see named-fields.js), in
// the page and the frames the capture marks; returns a function that gives the page its names back.
function quilletSetAsideNames() {
    var restores = [quilletNamedFields.setAsideNames(document)];
    document.querySelectorAll("iframe").forEach(function (frame) {
        try {
            var frameDoc = frame.contentDocument;
            if (frameDoc && frameDoc.documentElement)
                restores.push(quilletNamedFields.setAsideNames(frameDoc));
        } catch (error) {
            // A frame of another origin sets its own aside when the saver asks it.
        }
    });
    return function () {
        restores.forEach(function (restore) {
            restore();
        });
    };
}

// Elements that scroll inside the page keep where the user had scrolled them, in an attribute that the
// editor and the player read to scroll them there again (see scroll-positions.js); the page's own
// scrolling element is left out: the screen opens at its top. So are those of its frames of the same
// origin, saved as documents of their own. Returns a function that takes the marks off the live page again.
function quilletMarkScrolledElements(doc) {
    // Through the prototypes: a form shows its fields by their names, "scrollTop" too.
    var scrollLeft = Object.getOwnPropertyDescriptor(Element.prototype, "scrollLeft").get;
    var scrollTop = Object.getOwnPropertyDescriptor(Element.prototype, "scrollTop").get;
    var shadowRoot = Object.getOwnPropertyDescriptor(Element.prototype, "shadowRoot").get;
    var localName = Object.getOwnPropertyDescriptor(Element.prototype, "localName").get;
    var frameDocument = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, "contentDocument").get;
    var rootOf = Object.getOwnPropertyDescriptor(Document.prototype, "documentElement").get;
    var scrollingOf = Object.getOwnPropertyDescriptor(Document.prototype, "scrollingElement").get;
    var marked = [];
    function markDocument(current) {
        var page = scrollingOf.call(current);
        // The elements of the open shadow roots too: a component's own list scrolls inside its root.
        function mark(elements) {
            for (var i = 0; i < elements.length; ++i) {
                var element = elements[i];
                var root = shadowRoot.call(element);
                if (root)
                    mark(DocumentFragment.prototype.querySelectorAll.call(root, "*"));
                if (localName.call(element) === "iframe") {
                    var inner = null;
                    try {
                        inner = frameDocument.call(element);
                    } catch (error) {
                        inner = null;
                    }
                    if (inner && rootOf.call(inner))
                        markDocument(inner);
                }
                var left = Math.round(scrollLeft.call(element));
                var top = Math.round(scrollTop.call(element));
                if ((left === 0 && top === 0) || element === page)
                    continue;
                Element.prototype.setAttribute.call(element, "data-quillet-scroll", left + " " + top);
                marked.push(element);
            }
        }
        mark(Document.prototype.getElementsByTagName.call(current, "*"));
    }
    markDocument(doc);
    return function () {
        marked.forEach(function (element) {
            Element.prototype.removeAttribute.call(element, "data-quillet-scroll");
        });
    };
}

// Objects and embeds keep the size of their content box in the live page, for the picture that may take
// their place (see quilletObjectPictures). Returns how many there are, and a function that takes the marks
// off the live page again.
function quilletMarkObjectSizes(doc) {
    var marked = [];
    Document.prototype.querySelectorAll.call(doc, "object, embed").forEach(function (element) {
        if (!Element.prototype.getClientRects.call(element).length)
            return;
        var style = getComputedStyle(element);
        var rect = Element.prototype.getBoundingClientRect.call(element);
        var width = rect.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) -
            parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth);
        var height = rect.height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) -
            parseFloat(style.borderTopWidth) - parseFloat(style.borderBottomWidth);
        Element.prototype.setAttribute.call(element, "data-quillet-size", width + " " + height);
        marked.push(element);
    });
    return {
        count: marked.length,
        unmark: function () {
            marked.forEach(function (element) {
                Element.prototype.removeAttribute.call(element, "data-quillet-size");
            });
        }
    };
}

// Attributes of an object or embed that say what it loads; the picture that takes its place keeps the rest.
var quilletPluginAttributes = new Set(["data", "src", "type", "typemustmatch", "classid", "codebase", "codetype",
    "archive", "declare", "standby", "form", "usemap", "data-quillet-size"]);

// An object or embed whose content the saver made an SVG picture shows as that picture: a plugin element
// is left out of every screen, a picture is not. It keeps its live size, as its tag's rules no longer
// apply. Returns how many such elements became pictures.
function quilletObjectPictures(doc) {
    // Through the prototypes: a page's element may be named after any of these members.
    var getAttribute = Element.prototype.getAttribute;
    var setAttribute = Element.prototype.setAttribute;
    var count = 0;
    Document.prototype.querySelectorAll.call(doc, "object[data], embed[src]").forEach(function (element) {
        var object = Object.getOwnPropertyDescriptor(Element.prototype, "localName").get.call(element) === "object";
        var address = getAttribute.call(element, object ? "data" : "src") || "";
        if (!/^\s*data:image\/svg\+xml[;,]/i.test(address))
            return;
        var picture = Document.prototype.createElement.call(doc, "img");
        Element.prototype.getAttributeNames.call(element).forEach(function (name) {
            if (!quilletPluginAttributes.has(name.toLowerCase()))
                setAttribute.call(picture, name, getAttribute.call(element, name));
        });
        setAttribute.call(picture, "src", address.trim());
        if (!Element.prototype.hasAttribute.call(picture, "alt"))
            setAttribute.call(picture, "alt", "");
        var size = (getAttribute.call(element, "data-quillet-size") || "").split(" ").map(Number);
        if (size.length === 2 && size.every(isFinite)) {
            picture.style.setProperty("width", size[0] + "px");
            picture.style.setProperty("height", size[1] + "px");
            picture.style.setProperty("box-sizing", "content-box");
        }
        Element.prototype.replaceWith.call(element, picture);
        ++count;
    });
    return count;
}

// The value of this capture's marks on modal dialogs: new for each capture and never in the page's own
// markup, so that a mark the page wrote itself is told apart from the capture's and does not count.
var quilletModalMark = "";

function quilletNewModalMark() {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return "m" + Array.prototype.map.call(bytes, function (b) { return (b + 256).toString(16).slice(1); }).join("");
}

// Takes off the saved copy every modal mark but this capture's own, in declared shadow roots too; the
// capture's own keep only the dialog's place, as the viewers read them.
function quilletKeepOwnModalMarks(root, mark) {
    var getAttribute = Element.prototype.getAttribute;
    // Through the prototypes: a document answers to its pictures' and forms' names.
    var queryAll = (root instanceof Document ? Document : DocumentFragment).prototype.querySelectorAll;
    var content = Object.getOwnPropertyDescriptor(HTMLTemplateElement.prototype, "content").get;
    queryAll.call(root, "[data-quillet-modal]").forEach(function (element) {
        var value = getAttribute.call(element, "data-quillet-modal");
        if (mark && value.indexOf(mark + "-") === 0)
            Element.prototype.setAttribute.call(element, "data-quillet-modal", value.slice(mark.length + 1));
        else
            Element.prototype.removeAttribute.call(element, "data-quillet-modal");
    });
    queryAll.call(root, "template").forEach(function (template) {
        quilletKeepOwnModalMarks(content.call(template), mark);
    });
}

// The open dialogs of `root` and of the open shadow roots below it, in the document's order.
function quilletOpenDialogs(root, query, found) {
    var shadowRoot = Object.getOwnPropertyDescriptor(Element.prototype, "shadowRoot").get;
    query.call(root, "*").forEach(function (element) {
        if (element instanceof HTMLDialogElement && Element.prototype.hasAttribute.call(element, "open"))
            found.push(element);
        var shadow = shadowRoot.call(element);
        if (shadow)
            quilletOpenDialogs(shadow, DocumentFragment.prototype.querySelectorAll, found);
    });
    return found;
}

// The innermost element at a point of the view, inside open shadow roots too.
function quilletDeepHit(doc, x, y) {
    var shadowRoot = Object.getOwnPropertyDescriptor(Element.prototype, "shadowRoot").get;
    var hit = Document.prototype.elementFromPoint.call(doc, x, y);
    for (var shadow = hit && shadowRoot.call(hit); shadow; shadow = hit && shadowRoot.call(hit)) {
        var inner = ShadowRoot.prototype.elementFromPoint.call(shadow, x, y);
        if (!inner || inner === hit)
            break;
        hit = inner;
    }
    return hit;
}

// The dialog that holds `node`, across shadow roots.
function quilletHoldingDialog(node) {
    var parentNode = Object.getOwnPropertyDescriptor(Node.prototype, "parentNode").get;
    var host = Object.getOwnPropertyDescriptor(ShadowRoot.prototype, "host").get;
    while (node && !(node instanceof HTMLDialogElement))
        node = node instanceof ShadowRoot ? host.call(node) : parentNode.call(node);
    return node;
}

// Dialogs the page opened with showModal() are in the engine's top layer, above anything a z-index can
// reach: an element laid over the whole page does not cover them, and the backdrop of each one covers
// those opened before it. They are found from the top down: a dialog hit at its own centre is the
// topmost one left, and is hidden for the next look. Dialogs in open shadow roots count too. Each is
// marked with its place in the order they were opened, so that every viewer shows them modal again in
// that order. Returns a function that takes the marks off the live page again.
function quilletMarkModalDialogs(doc) {
    var marked = [];
    var left = quilletOpenDialogs(doc, Document.prototype.querySelectorAll, []);
    if (!left.length)
        return function () {};
    var cover = Document.prototype.createElement.call(doc, "div");
    ["position: fixed", "inset: 0", "display: block", "visibility: visible", "pointer-events: auto",
        "z-index: 2147483647", "margin: 0", "transform: none"].forEach(function (declaration) {
        var parts = declaration.split(": ");
        cover.style.setProperty(parts[0], parts[1], "important");
    });
    var root = Object.getOwnPropertyDescriptor(Document.prototype, "documentElement").get.call(doc);
    var styleOf = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "style").get;
    var hidden = [];
    Node.prototype.appendChild.call(root, cover);
    try {
        for (;;) {
            var topmost = left.filter(function (dialog) {
                var rect = Element.prototype.getBoundingClientRect.call(dialog);
                var x = rect.left + rect.width / 2;
                var y = rect.top + rect.height / 2;
                if (!rect.width || !rect.height || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight)
                    return false;
                var hit = quilletDeepHit(doc, x, y);
                return hit && hit !== cover && quilletHoldingDialog(hit) === dialog;
            });
            if (!topmost.length)
                break;
            topmost.forEach(function (dialog) {
                // The page's own value of the attribute, if any, comes back with the page.
                marked.unshift([dialog, Element.prototype.getAttribute.call(dialog, "data-quillet-modal")]);
                left.splice(left.indexOf(dialog), 1);
                hidden.push({ dialog: dialog, style: Element.prototype.getAttribute.call(dialog, "style") });
                styleOf.call(dialog).setProperty("display", "none", "important");
            });
        }
    } finally {
        hidden.forEach(function (entry) {
            if (entry.style === null)
                Element.prototype.removeAttribute.call(entry.dialog, "style");
            else
                Element.prototype.setAttribute.call(entry.dialog, "style", entry.style);
        });
        Element.prototype.remove.call(cover);
    }
    marked.forEach(function (entry, index) {
        Element.prototype.setAttribute.call(entry[0], "data-quillet-modal", quilletModalMark + "-" + (index + 1));
    });
    return function () {
        marked.forEach(function (entry) {
            if (entry[1] === null)
                Element.prototype.removeAttribute.call(entry[0], "data-quillet-modal");
            else
                Element.prototype.setAttribute.call(entry[0], "data-quillet-modal", entry[1]);
        });
    };
}

// Whether `root` (a document or a template's content) holds a dialog marked modal, also in the shadow
// roots its templates declare.
function quilletHasModalMark(root, query) {
    var content = Object.getOwnPropertyDescriptor(HTMLTemplateElement.prototype, "content").get;
    return Array.prototype.some.call(query.call(root, "dialog[data-quillet-modal], template"), function (element) {
        return !(element instanceof HTMLTemplateElement) ||
            quilletHasModalMark(content.call(element), DocumentFragment.prototype.querySelectorAll);
    });
}

// A screen opened by itself runs no script but the few its policy allows by their exact texts: this one
// shows its marked dialogs modal again.
function quilletKeepModalDialogs(doc) {
    if (!quilletHasModalMark(doc, Document.prototype.querySelectorAll) ||
        typeof quilletModalDialogScript !== "string")
        return;
    var script = Document.prototype.createElement.call(doc, "script");
    script.textContent = quilletModalDialogScript;
    Node.prototype.appendChild.call(Object.getOwnPropertyDescriptor(Document.prototype, "body").get.call(doc),
        script);
}

// Markup drops a line break right after the start tag of a pre, textarea or listing, and the browser's
// serialiser does not write a second one where the text opens with one: it is put in the copy's text
// before the copy is written (also in declared shadow roots, a template's content).
function quilletKeepLeadingBreaks(root) {
    var query = root instanceof Document ? Document.prototype.querySelectorAll :
        DocumentFragment.prototype.querySelectorAll;
    query.call(root, "pre, textarea, listing, template").forEach(function (element) {
        if (element instanceof HTMLTemplateElement) {
            quilletKeepLeadingBreaks(Object.getOwnPropertyDescriptor(HTMLTemplateElement.prototype, "content").get
                .call(element));
            return;
        }
        var text = Object.getOwnPropertyDescriptor(Node.prototype, "firstChild").get.call(element);
        if (element.namespaceURI === "http://www.w3.org/1999/xhtml" && text && text.nodeType === Node.TEXT_NODE &&
            text.data.charAt(0) === "\n")
            text.data = "\n" + text.data;
    });
}

// A saved frame's text with `change` applied to its document.
function quilletChangeFrameText(text, change) {
    var frameDoc = quilletParseHtml(text);
    change(frameDoc);
    quilletKeepLeadingBreaks(frameDoc);
    var markup = quilletDoctype(frameDoc, frameDoc.compatMode) + frameDoc.documentElement.outerHTML;
    return quilletTrustHtml(markup);
}

// Why a capture failed, in a line the user can read out: the error's own text.
function quilletFailureReason(error) {
    var text = "";
    try {
        text = error instanceof Error ? error.name + ": " + error.message : String(error);
    } catch (failure) {
        text = "";
    }
    text = text.replace(/\s+/g, " ").trim();
    return text ? text.slice(0, 300) : "unknown error";
}

async function getPageData(currentScreen) {
    captureCanceled = false;
    var restoreNames = null;
    var unmarkScrolled = null;
    var unmarkModal = null;
    var objects = null;
    try {
        restoreNames = quilletSetAsideNames();
        unmarkScrolled = quilletMarkScrolledElements(document);
        quilletModalMark = quilletNewModalMark();
        unmarkModal = quilletMarkModalDialogs(document);
        objects = quilletMarkObjectSizes(document);
        // Images the browser defers start loading first: they come in while the page is marked.
        var deferredImages = [];
        var lazyPass = quilletNeedsLazyPass(document, deferredImages);
        var deferredLoaded = lazyPass ? Promise.resolve() :
            quilletLoadDeferredImages(deferredImages, quilletSaverOptions.loadDeferredImagesMaxIdleTime * 10);
        var index = quilletMarkElements(document, currentScreen, 0);
        quilletDisableLinks(document);
        document.querySelectorAll("iframe").forEach(function (frame) {
            var frameDoc = null;
            try {
                frameDoc = frame.contentDocument;
            } catch (error) {
                frameDoc = null;
            }
            if (frameDoc && frameDoc.documentElement) {
                index = quilletMarkElements(frameDoc, currentScreen, index);
                quilletDisableLinks(frameDoc);
            }
        });
        await deferredLoaded;
        if (captureCanceled) {
            foo.receiveHtml("CANCEL", "CANCEL", "CANCEL");
            return;
        }
        singlefile.init({ fetch: foo.fetchQtAsync });
        var pageData;
        // The page saver moves the page while it looks for lazy content: the user finds it where they left it.
        var scrollX = window.scrollX;
        var scrollY = window.scrollY;
        var unmarkDisabledSheets = quilletMarkDisabledSheets(document);
        try {
            pageData = await singlefile.getPageData(Object.assign({}, quilletSaverOptions,
                { loadDeferredImages: lazyPass, quilletKeepDocument: true }));
        } finally {
            unmarkDisabledSheets();
            if (window.scrollX !== scrollX || window.scrollY !== scrollY)
                window.scrollTo(scrollX, scrollY);
        }
        if (captureCanceled) {
            foo.receiveHtml("CANCEL", "CANCEL", "CANCEL");
            return;
        }
        var saved = quilletSavedDocument(pageData);
        // The live page's mode is the one to keep: the saved copy may have been read back from text.
        var doctype = quilletDoctype(saved, document.compatMode);
        var pictures = quilletObjectPictures(saved);
        var doc = quilletCleanDocument(saved);
        quilletKeepOwnModalMarks(doc, quilletModalMark);
        quilletKeepModalDialogs(doc);
        if (objects.count > pictures && typeof foo.reportLeftOutObjects === "function")
            foo.reportLeftOutObjects(objects.count - pictures);
        quilletPlainCanonicalAddress(doc);
        var dark = window.matchMedia("(prefers-color-scheme: dark)").matches;
        quilletResolveColorScheme(doc, dark ? "dark" : "light",
            { parse: quilletParseHtml, trust: quilletTrustHtml });
        quilletNamedFields.restoreSavedNames(doc, quilletChangeFrameText);
        if (captureCanceled) {
            foo.receiveHtml("CANCEL", "CANCEL", "CANCEL");
            return;
        }
        quilletKeepLeadingBreaks(doc);
        // The body's content is the largest text of the capture: written once for both copies.
        var bodyMarkup = doc.body.innerHTML;
        var capturedStart = doctype + "<html " + quilletHtmlAttributes(doc.documentElement) + ">" +
            doc.head.outerHTML + quilletStartTag(doc.body);
        var captured = capturedStart + bodyMarkup + "</" + doc.body.localName + "></html>";
        if (captureCanceled) {
            foo.receiveHtml("CANCEL", "CANCEL", "CANCEL");
            return;
        }
        var upload = quilletUploadCopy(doc, doctype);
        quilletHandOver(captured, { start: upload.start, body: upload.body, bodyStart: capturedStart.length,
            bodyLength: bodyMarkup.length, end: upload.end }, upload.htmlStyle);
    } catch (error) {
        console.error("getPageData failed: " + error);
        // An error answer carries the reason as its third text.
        foo.receiveHtml("ERROR", "ERROR", quilletFailureReason(error));
    } finally {
        if (objects)
            objects.unmark();
        if (unmarkModal)
            unmarkModal();
        if (unmarkScrolled)
            unmarkScrolled();
        if (restoreNames)
            restoreNames();
    }
}

// Stops the capture: every fetch still waiting fails now, later ones fail at once.
function cancelCapture() {
    captureCanceled = true;
    if (quilletStopWaiting)
        quilletStopWaiting();
    var pending = callbackMap;
    callbackMap = {};
    Object.keys(pending).forEach(function (id) {
        pending[id].reject(new Error("Capture canceled"));
    });
}

function quilletParseHeaders(text) {
    var headers = new Headers();
    function add(name, value) {
        try {
            headers.append(name, value);
        } catch (error) {
            // A header the page's fetch cannot carry is dropped.
        }
    }
    text.split("\r\n").forEach(function (line) {
        var colon = line.indexOf(":");
        if (colon < 0)
            return;
        var name = line.substring(0, colon).trim();
        var value = line.substring(colon + 1).trim();
        if (name.toLowerCase() === "set-cookie") {
            value.split("\n").forEach(function (part) {
                add("set-cookie", part.trim());
            });
        } else if (name && value) {
            add(name, value);
        }
    });
    return headers;
}

function resolveDownloadFetchQt(id, base64, status, headerText) {
    var entry = callbackMap[id];
    if (!entry)
        return;
    delete callbackMap[id];
    try {
        var slices = [];
        for (var offset = 0; offset < base64.length; offset += 512) {
            var chunk = atob(base64.slice(offset, offset + 512));
            var bytes = new Uint8Array(chunk.length);
            for (var i = 0; i < chunk.length; ++i)
                bytes[i] = chunk.charCodeAt(i);
            slices.push(bytes);
        }
        var blob = new Blob(slices, { type: "" });
        // The body itself stays out of the console, which may be written to the log.
        console.log("Download from " + entry.url + " is: " + blob.size + " bytes");
        var nullBody = [101, 103, 204, 205, 304].indexOf(status) >= 0;
        entry.resolve(new Response(nullBody ? null : blob, { status: status, headers: quilletParseHeaders(headerText) }));
    } catch (error) {
        entry.reject(error);
    }
}

function rejectDownloadFetchQt(id, text) {
    var entry = callbackMap[id];
    if (!entry)
        return;
    delete callbackMap[id];
    entry.reject(new Error(text));
}

if (window.foo) {
    foo.fetchQtAsync = function (url) {
        return new Promise(function (resolve, reject) {
            var id = uniqueID++;
            callbackMap[id] = { resolve: resolve, reject: reject, url: url };
            if (captureCanceled)
                rejectDownloadFetchQt(id, "Capture canceled");
            else
                foo.startDownload(String(url), id);
        });
    };
}

if (typeof getPageData === "function" && typeof cancelCapture === "function" &&
    typeof resolveDownloadFetchQt === "function" && typeof rejectDownloadFetchQt === "function" &&
    typeof window.singlefile === "object" && typeof singlefile.getPageData === "function" &&
    typeof quilletCleanPage === "function" && typeof quilletResolveColorScheme === "function" &&
    typeof quilletNamedFields === "object" && typeof quilletNamedFields.setAsideNames === "function" &&
    window.foo && typeof foo.fetchQtAsync === "function" && typeof foo.capture_functions_injected === "function") {
    foo.capture_functions_injected();
} else {
    console.error("SingleFile script inject FAILED");
}
