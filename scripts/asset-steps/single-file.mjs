// Builds the page saver from the pinned single-file-core package: "single-file.js" (the saver, run in the
// top frame's isolated world), "single-file-frames.js" (its frame-tree script, run in every sub-frame's
// isolated world so that frames of other origins answer the saver) and "single-file-hooks.js" (its
// font and lazy-content hooks, which by design run in the page's main world and never see the bridge).
// The changes made while bundling are each checked, so that a changed upstream file fails the build
// instead of silently losing a change: progress texts through the page bridge, the "Script Running..."
// report, frames embedded without a sandbox attribute, no style sheet saved that the page had turned off,
// no paint worklet (site code) saved while scripts are blocked, shadow roots declared in the markup saved
// like attached ones, the lazy loader's timers, which it could
// never clear (it kept the callback instead of the timer id), a shorter wait for frames that never
// acknowledge the saver's request, less work per element on large pages (same results), the live
// page's copy parsed from the browser's own markup where that gives the same copy, the finished
// document handed to the capture, which writes its text only where it needs it, and the page's names
// kept from standing in for the members the saver reads (set aside, or read through the prototypes).
import fs from 'node:fs';
import path from 'node:path';
import { bundleForEngine } from './lib/engine-bundle.mjs';

const taskTexts = {
    preProcessPage: 'Processing Page...',
    resetZoomLevel: 'Resetting Zoom Level...',
    replaceStyleContents: 'Parsing style contents...',
    replaceInvalidElements: 'Removing invalid elements...',
    resetCharsetMeta: 'Setting charset...',
    saveFavicon: 'Saving favicon...',
    insertFonts: 'Parsing Fonts...',
    insertShadowRootContents: 'Parsing Shadow Root elements...',
    replaceCanvasElements: 'Parsing canvas elements...',
    setInputValues: 'Setting input values...',
    moveStylesInHead: 'Adding styles...',
    removeEmbedScripts: 'Removing Embeddded Scripts...',
    removeUnselectedElements: 'removing unselected elements...',
    insertVideoPosters: 'Adding Video posters...',
    insertVideoLinks: 'Parsing video links...',
    removeFrames: 'Parsing frames...',
    removeDiscardedResources: 'Removing unused resources...',
    removeHiddenElements: 'Removing hidden elements...',
    saveScrollPosition: 'Setting Scroll position...',
    resolveHrefs: 'Parsing urls...',
    resolveStyleAttributeURLs: 'Parsing style urls...',
    insertMissingVideoPosters: 'Adding video image posters...',
    resolveStylesheetsURLs: 'Parsing stylesheet urls...',
    resolveFrameURLs: 'Parsing frame urls...',
    removeUnusedStyles: 'Removing unused styles...',
    removeAlternativeMedias: 'Removing alternate Media...',
    removeUnusedFonts: 'Removing Unused Fonts...',
    processStylesheets: 'Parsing stylesheets...',
    processStyleAttributes: 'Parsing Style attributes...',
    processPageResources: 'Processing Resources...',
    processScripts: 'Processing scripts...',
    removeAlternativeImages: 'Removing alternative images...',
    removeAlternativeFonts: 'Removing alternative fonts...',
    processFrames: 'Processing frames...',
    replaceStylesheets: 'Replacing stylesheets...',
    replaceStyleAttributes: 'Replacing style attributes...',
    insertVariables: 'Adding variables...',
    compressHTML: 'Preparing final html...',
    cleanupPage: 'Performing final cleaning...',
    insertMAFFMetaData: 'Adding metadata...',
    setDocInfo: 'Finalizing Html...',
};

// Module shared by the wrapper and the patched files.
const progressModule = `
const taskTexts = ${JSON.stringify(taskTexts, null, 1)};

export function reportProgress(text) {
    try {
        const bridge = globalThis.foo;
        if (bridge && typeof bridge.postExecutionAction === "function")
            bridge.postExecutionAction(text);
    } catch (error) {
        console.error("Progress report failed:", error);
    }
}

export function reportTask(name) {
    console.log("Performing " + name);
    if (Object.prototype.hasOwnProperty.call(taskTexts, name))
        reportProgress(taskTexts[name]);
}
`;

const entry = `
import * as core from "single-file-core/single-file.js";
import { reportProgress } from "quillet:progress";
import { setAsideNames, restoreSavedNames } from "quillet:named-fields";

globalThis.quilletNamedFields = { setAsideNames, restoreSavedNames };

globalThis.singlefile = Object.assign({}, core, {
    async getPageData(...args) {
        reportProgress("Script Running...");
        return core.getPageData(...args);
    }
});
`;

// Where a function's text stands apart: the saver writes fixInvalidNesting's own text into saved pages,
// where it runs alone, so it must not call helpers of the bundle.
const keptPlace = '\u0000quillet-kept\u0000';

// `text` as the part before the function `name`, the function itself (up to its closing brace) and the
// rest; with no name, all of it is the first part.
function splitAroundFunction(text, name, file) {
    if (!name)
        return [text, '', ''];
    const start = text.indexOf(`function ${name}(`);
    let depth = 0;
    for (let i = start < 0 ? -1 : text.indexOf('{', start); i >= 0 && i < text.length; ++i) {
        if (text[i] === '{')
            ++depth;
        else if (text[i] === '}' && --depth === 0)
            return [text.slice(0, start), text.slice(start, i + 1), text.slice(i + 1)];
    }
    throw new Error(`single-file-core changed: no function ${name} in ${file}`);
}

// Each patch: file (relative to the package), the exact upstream text (`from`) and its replacement (`to`),
// or text inserted right after it (`after`); with neither, the upstream text is only checked. Or each of
// exactly `count` places of a text (`every`) replaced by `to`, outside the function named `outside`.
const patches = [
    {
        // The saver's state lives in its own module, where no page can reach it: a page element with the
        // id or name "sessions" (a heading of that name is enough) shows through globalThis.
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'let sessions = globalThis.sessions;\n' +
            'if (!sessions) {\n\tsessions = globalThis.sessions = new Map();\n}\n',
        to: 'const sessions = new Map();\nlet quilletCleaningUp = false;\n',
    },
    {
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'function initRequestSync(message) {\n\tconst sessionId = message.sessionId;\n\tdelete globalThis._singleFile_cleaningUp;\n',
        to: 'function initRequestSync(message) {\n\tconst sessionId = message.sessionId;\n\tquilletCleaningUp = false;\n',
    },
    {
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'async function initRequestAsync(message) {\n\tconst sessionId = message.sessionId;\n\tdelete globalThis._singleFile_cleaningUp;\n',
        to: 'async function initRequestAsync(message) {\n\tconst sessionId = message.sessionId;\n\tquilletCleaningUp = false;\n',
    },
    {
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: '\tif (!globalThis._singleFile_cleaningUp) {\n\t\tglobalThis._singleFile_cleaningUp = true;\n',
        to: '\tif (!quilletCleaningUp) {\n\t\tquilletCleaningUp = true;\n',
    },
    // The saver runs as a page script, never in an extension: "browser" is a name of the page's.
    ...['processors/frame-tree/content/content-frame-tree.js', 'processors/lazy/content/content-lazy-loader.js',
        'processors/compression/compression.js'].map(file => ({
        file,
        from: 'const browser = globalThis.browser;\n',
        to: 'const browser = null;\n',
    })),
    {
        // A frame's fields and names that hide its form's and document's properties are set aside while
        // the frame is read (see named-fields.js); the saved copy gets them back. A frame that shows an
        // SVG document (a graph, say) has no body for the saver's passes: the picture is saved as the
        // one content of an HTML document, which shows it the same way.
        file: 'processors/frame-tree/content/content-frame-tree.js',
        prepend: 'import { setAsideNames as quilletSetAsideNames } from "quillet:named-fields";\n',
        from: 'function getFrameData(document, globalThis, windowId, options, scrolling) {\n',
        to: `function getFrameData(document, ...rest) {
	const restoreNames = quilletSetAsideNames(document);
	try {
		const shown = quilletPictureDocument(document);
		if (!shown) {
			return quilletFrameData(document, ...rest);
		}
		const frameData = quilletFrameData(shown, ...rest);
		frameData.baseURI = document.baseURI.split("#")[0];
		frameData.url = document.documentURI;
		return frameData;
	} finally {
		restoreNames();
	}
}

function quilletPictureDocument(doc) {
	const root = doc.documentElement;
	if (doc.body || !root || root.namespaceURI != "http://www.w3.org/2000/svg") {
		return null;
	}
	const shown = doc.implementation.createHTMLDocument(doc.title || "");
	const style = shown.createElement("style");
	style.textContent = "html, body { margin: 0; padding: 0 } body > svg { display: block }";
	shown.head.appendChild(style);
	shown.body.appendChild(shown.importNode(root, true));
	return shown;
}

function quilletFrameData(document, globalThis, windowId, options, scrolling) {
`,
    },
    {
        // The minifier guarded pseudo-class colons only in selectors that follow a closing brace and do not
        // begin with a colon: ".f :first-child" first in an @media block, or ":where(.a) :is(.b)", lost its
        // descendant combinator. Every rule's prelude (the text before a block) is guarded now.
        file: 'vendor/css-minifier.js',
        from: '\t\tpattern = REGEXP_REMOVE_SPACES;\n' +
            '\t\tcontent = content.replace(pattern, token => token.replace(REGEXP_COLUMN, "___PSEUDOCLASSCOLON___"));\n',
        to: '\t\tcontent = content.replace(QUILLET_RULE_PRELUDE, token => token.replace(REGEXP_COLUMN, "___PSEUDOCLASSCOLON___"));\n',
        append: '\nconst QUILLET_RULE_PRELUDE = /(^|[{};])([^{};]*)(?={)/g;\n',
    },
    {
        // What the capture's engine cannot parse is kept as the page wrote it (see engine-rules.js): the
        // prelude of an at-rule it does not know is not minified...
        file: 'vendor/css-minifier.js',
        prepend: 'import { keepUnknownPreludes as quilletKeepUnknownPreludes } from "quillet:engine-rules";\n',
        from: '\t// remove the spaces before the things that should not have spaces before them.\n',
        to: '\tcontent = quilletKeepUnknownPreludes(content, prelude => {\n' +
            '\t\tpreservedTokens.push(prelude);\n' +
            '\t\treturn ___PRESERVED_TOKEN_ + (preservedTokens.length - 1) + "___";\n' +
            '\t});\n\n' +
            '\t// remove the spaces before the things that should not have spaces before them.\n',
    },
    {
        // ...and a selector it cannot parse, which matches nothing here, is kept with its rule's declarations.
        file: 'modules/css-rules-minifier.js',
        // So is a selector that holds what the engine forgave and left out (":is(.card:has(> .badge))").
        prepend: 'import { engineJudgesSelector as quilletEngineJudgesSelector } from "quillet:engine-rules";\n',
        from: '\t\t\t} else {\n\t\t\t\tremovedSelectors.push(selector);\n\t\t\t}\n',
        to: '\t\t\t} else if (quilletEngineJudgesSelector(' +
            'createSelectorText(selector, ancestorsSelectors, docContext))) {\n' +
            '\t\t\t\tremovedSelectors.push(selector);\n' +
            '\t\t\t} else {\n\t\t\t\truleData.hasUnqueryableSelector = true;\n\t\t\t}\n',
    },
    {
        // An imported sheet keeps the layer and the supports() condition of its @import (see
        // import-conditions.js).
        file: 'core/lib/processor-helper-inline.js',
        prepend: 'import { wrapImported as quilletWrapImported } from "quillet:import-conditions";\n',
        from: `							const layerListNode = cssTree.find(node, node => node.type == "LayerList");
							if (layerListNode) {
								const layerNames = [];
								layerListNode.children.forEach(child => {
									if (child.type == "Identifier") {
										layerNames.push(child.name);
									}
								});
								if (layerNames.length == 1) {
									content.data = this.wrapLayer(content.data, layerNames[0]);
								}
							}
							const supportsNode = cssTree.find(node, node => node.type == "Supports");
							if (supportsNode) {
								content.data = "@supports " + cssTree.generate(supportsNode) + " { " + content.data + " }";
							}
`,
        to: '\t\t\t\t\t\t\tcontent.data = quilletWrapImported(content.data, node, cssTree);\n',
    },
    {
        // A frame whose script answers acknowledges within milliseconds; one that cannot answer (no
        // document yet, or scripts barred) should not hold the capture for five seconds.
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'const TIMEOUT_INIT_REQUEST_MESSAGE = 5000;',
        to: 'const TIMEOUT_INIT_REQUEST_MESSAGE = 2000;',
    },
    {
        file: 'processors/lazy/content/content-lazy-loader.js',
        from: `	timeouts.set(type, callback);
	globalThis.setTimeout(callback, delay);`,
        to: `	timeouts.set(type, globalThis.setTimeout(callback, delay));`,
    },
    {
        file: 'core/index.js',
        prepend: 'import { reportTask as quilletReportTask } from "quillet:progress";\n',
        from: '\texecuteTask(task) {\n',
        to: '\texecuteTask(task) {\n\t\tquilletReportTask(task.action);\n',
    },
    {
        file: 'core/lib/processor-helper-inline.js',
        from: `		async processFrame(frameElement, pageData, options) {
			let sandbox = "allow-popups allow-top-navigation-by-user-activation";
			if (pageData.content.match(NOSCRIPT_TAG_FOUND) || pageData.content.match(CANVAS_TAG_FOUND) || pageData.content.match(SCRIPT_TAG_FOUND) || options.saveRawPage) {
				sandbox += " allow-scripts allow-modals allow-popups allow-downloads allow-pointer-lock allow-presentation";
			}
			frameElement.setAttribute("sandbox", sandbox);
			if (frameElement.tagName.toUpperCase() == "OBJECT") {`,
        to: `		// eslint-disable-next-line no-unused-vars
		async processFrame(frameElement, pageData, options) {
			// Saved frames stay unsandboxed: the editor's frame script must run in them and talk to the page.
			frameElement.removeAttribute("sandbox");
			if (frameElement.tagName.toUpperCase() == "OBJECT") {`,
    },
    {
        // Style sheets the page's script turned off are marked by the capture (quillet.js) and left out
        // like links with the disabled attribute: a sheet is never saved on that the page had off.
        file: 'core/index.js',
        from: 'this.doc.querySelectorAll("style, link[rel*=stylesheet]:not([disabled])")',
        to: 'this.doc.querySelectorAll("style:not([data-quillet-off]), ' +
            'link[rel*=stylesheet]:not([disabled]):not([data-quillet-off])")',
    },
    {
        // Adopted style sheets the page turned off stay off too.
        file: 'core/helper.js',
        from: '\t\t\t\tlet cssText = "";\n\t\t\t\tif (styleSheet && styleSheet.cssRules) {',
        to: '\t\t\t\tlet cssText = "";\n\t\t\t\tif (styleSheet && !styleSheet.disabled && styleSheet.cssRules) {',
    },
    {
        // And so do a shadow root's, which the main-world hook reads out.
        file: 'processors/hooks/content/content-hooks-frames-web.js',
        from: '\t\t\tconst adoptedStyleSheets = Array.from(shadowRoot.adoptedStyleSheets).map(stylesheet => {',
        to: '\t\t\tconst adoptedStyleSheets = Array.from(shadowRoot.adoptedStyleSheets)' +
            '.filter(stylesheet => !stylesheet.disabled).map(stylesheet => {',
    },
    {
        file: 'core/index.js',
        from: '\tasync processWorklets() {\n\t\tif (this.options.worklets.length) {',
        // A paint worklet module is the site's own code: with scripts blocked it is not saved either.
        to: '\tasync processWorklets() {\n\t\tif (!this.options.blockScripts && this.options.worklets.length) {',
    },
    {
        // A shadow root declared in the markup that the browser did not attach (an engine that does not
        // know the attribute, or markup set by a script) reaches the saver as a template's content, which
        // its passes never look into: its remote frames, pictures and style sheets would stay as they are.
        // Its nodes become the template's children, as the saver writes the roots it finds attached, so
        // that they are inlined and cleaned with the rest of the page; the older attribute is written as
        // the current one. Again after the attached roots are in, for templates declared inside them.
        // The line breaks that the browser's markup of frames, shadow roots and templates lost come back
        // (see live-markup.js). Then the fields whose names the capture set aside take them back, outside
        // their forms (see named-fields.js).
        file: 'core/index.js',
        prepend: 'import { fieldsOutOfForms as quilletFieldsOutOfForms } from "quillet:named-fields";\n',
        from: '\tinsertShadowRootContents() {\n',
        to: '\tinsertShadowRootContents() {\n' +
            '\t\tquilletUnfoldDeclaredRoots(this.doc);\n' +
            '\t\tthis.quilletInsertAttachedRoots();\n' +
            '\t\tquilletUnfoldDeclaredRoots(this.doc);\n' +
            '\t\tquilletRestoreLeadingBreaks(this.doc);\n' +
            '\t\tquilletFieldsOutOfForms(this.doc);\n' +
            '\t}\n\n' +
            '\tquilletInsertAttachedRoots() {\n',
        append: `
function quilletUnfoldDeclaredRoots(root) {
	root.querySelectorAll("template[shadowrootmode], template[shadowroot]").forEach(template => {
		if (!template.hasAttribute("shadowrootmode")) {
			template.setAttribute("shadowrootmode", template.getAttribute("shadowroot"));
		}
		template.removeAttribute("shadowroot");
		const content = template.content;
		while (content && content.firstChild) {
			template.appendChild(content.firstChild);
		}
		quilletUnfoldDeclaredRoots(template);
	});
}
`,
    },
    {
        // Marking every element to find the few that markup cannot nest as the page does costs seconds
        // on a page of 40,000 elements; when the markup parses back into the same tree, there are none.
        file: 'core/helper.js',
        from: 'function markInvalidNesting(doc) {\n\taddTrackIds(doc.body);',
        to: `function quilletParsesBackAlike(doc) {
	const copy = doc.body && parseDocContent(serialize(doc));
	return Boolean(copy && copy.body) && quilletTreesAlike(doc.body, copy.body);
}

// Through the prototypes: the live page's forms show their fields, and pictures by names they once had,
// in place of their members.
function quilletTreesAlike(top, parsedTop) {
	const { localName, namespaceURI, childElementCount } = quilletElement;
	const { firstElementChild, nextElementSibling, parentElement } = quilletElement;
	let element = top, parsed = parsedTop;
	for (;;) {
		if (localName(element) !== localName(parsed) || namespaceURI(element) !== namespaceURI(parsed) ||
			childElementCount(element) !== childElementCount(parsed)) {
			return false;
		}
		if (firstElementChild(element)) {
			element = firstElementChild(element);
			parsed = firstElementChild(parsed);
			continue;
		}
		while (element !== top && !nextElementSibling(element)) {
			element = parentElement(element);
			parsed = parentElement(parsed);
		}
		if (element === top) {
			return true;
		}
		element = nextElementSibling(element);
		parsed = nextElementSibling(parsed);
	}
}

function markInvalidNesting(doc) {
	if (quilletParsesBackAlike(doc)) {
		return;
	}
	addTrackIds(doc.body);`,
        append: `
export { quilletTreesAlike };

const quilletCall = (proto, name) => Function.prototype.call.bind(proto[name]);
const quilletGet = (proto, name) =>
	Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
const quilletElement = {
	localName: quilletGet(Element.prototype, "localName"),
	namespaceURI: quilletGet(Element.prototype, "namespaceURI"),
	tagName: quilletGet(Element.prototype, "tagName"),
	classList: quilletGet(Element.prototype, "classList"),
	children: quilletGet(Element.prototype, "children"),
	childElementCount: quilletGet(Element.prototype, "childElementCount"),
	firstElementChild: quilletGet(Element.prototype, "firstElementChild"),
	nextElementSibling: quilletGet(Element.prototype, "nextElementSibling"),
	parentElement: quilletGet(Node.prototype, "parentElement"),
	childNodes: quilletGet(Node.prototype, "childNodes"),
	firstChild: quilletGet(Node.prototype, "firstChild"),
	nextSibling: quilletGet(Node.prototype, "nextSibling"),
	nodeType: quilletGet(Node.prototype, "nodeType"),
	closest: quilletCall(Element.prototype, "closest"),
	getAttribute: quilletCall(Element.prototype, "getAttribute"),
	setAttribute: quilletCall(Element.prototype, "setAttribute"),
	removeAttribute: quilletCall(Element.prototype, "removeAttribute"),
	dispatchEvent: quilletCall(EventTarget.prototype, "dispatchEvent")
};
`,
    },
    {
        // The browser writes the live page's markup many times faster than the saver's serialiser; where
        // the two texts could parse into different copies, the saver's own is written (see live-markup.js).
        file: 'core/index.js',
        prepend: 'import { liveMarkup as quilletLiveMarkup, escapeTextLikeSaver as quilletEscapeTextLikeSaver, ' +
            'markupKeepingBreaks as quilletMarkupKeepingBreaks, ' +
            'restoreLeadingBreaks as quilletRestoreLeadingBreaks } ' +
            'from "quillet:live-markup";\n' +
            'import { serialize as quilletNativeMarkup } from "./helper.js";\n' +
            'import { quilletSerializeNode } from "../modules/html-serializer.js";\n',
        from: '\t\tthis.options.content = this.options.content || (rootDocDefined ? util.serialize(this.options.doc) : null);\n',
        // Both lose the line break that opens a pre in a template's content (see live-markup.js).
        to: '\t\tif (!this.options.content && rootDocDefined) {\n' +
            '\t\t\tthis.options.content = quilletMarkupKeepingBreaks(this.options.doc, () => {\n' +
            '\t\t\t\tconst live = this.options.quilletLiveMarkup &&\n' +
            '\t\t\t\t\tquilletLiveMarkup(this.options.doc, quilletNativeMarkup, quilletSerializeNode);\n' +
            '\t\t\t\tconsole.log("Copying the page from " + (live ? "the browser\'s markup" : "the saver\'s markup"));\n' +
            '\t\t\t\tif (live) {\n' +
            '\t\t\t\t\tthis.quilletLiveCopy = live;\n' +
            '\t\t\t\t\treturn live.content;\n' +
            '\t\t\t\t}\n' +
            '\t\t\t\treturn util.serialize(this.options.doc);\n' +
            '\t\t\t}, false);\n' +
            '\t\t}\n' +
            '\t\tthis.options.content = this.options.content || (rootDocDefined ? util.serialize(this.options.doc) : null);\n',
    },
    {
        // A shadow root's markup and a frame's are the browser's too.
        file: 'core/helper.js',
        prepend: 'import { markupKeepingBreaks as quilletMarkupKeepingBreaks } from "quillet:live-markup";\n',
        from: '\t\t\t\tshadowRootInfo.content = shadowRoot.innerHTML;\n',
        to: '\t\t\t\tshadowRootInfo.content = quilletMarkupKeepingBreaks(shadowRoot, () => shadowRoot.innerHTML);\n',
    },
    {
        file: 'processors/frame-tree/content/content-frame-tree.js',
        prepend: 'import { markupKeepingBreaks as quilletMarkupKeepingBreaks } from "quillet:live-markup";\n',
        from: '\tconst content = helper.serialize(document);\n',
        to: '\tconst content = quilletMarkupKeepingBreaks(document, () => helper.serialize(document));\n',
    },
    {
        file: 'modules/html-serializer.js',
        from: 'function serializeTextNode(textNode) {',
        to: 'function serializeTextNode(textNode) {',
        append: '\nexport { serialize as quilletSerializeNode };\n',
    },
    {
        // The top page is compared with the saver's own parse of its text instead (see Runner.loadPage).
        file: 'core/helper.js',
        from: '\t\tmarkInvalidNesting(doc);\n\t\telementsInfo = getElementsInfo(win, doc, doc.documentElement, options);',
        to: '\t\tif (!options.quilletNestingLater) {\n\t\t\tmarkInvalidNesting(doc);\n\t\t}\n' +
            '\t\telementsInfo = getElementsInfo(win, doc, doc.documentElement, options);',
    },
    {
        file: 'core/index.js',
        prepend: 'import { quilletTreesAlike } from "./helper.js";\n',
        from: '\t\t\tconst docData = util.preProcessDoc(this.options.doc, this.options.win, this.options);\n',
        to: '\t\t\tthis.options.quilletNestingLater = true;\n' +
            '\t\t\tconst docData = util.preProcessDoc(this.options.doc, this.options.win, this.options);\n' +
            '\t\t\tdelete this.options.quilletNestingLater;\n' +
            '\t\t\tthis.quilletCheckNesting = true;\n',
    },
    {
        // The saver parses the top page's text anyway: where that gives the page's own tree, no element
        // needs a nesting mark; else the page is marked and its text written and parsed again.
        file: 'core/index.js',
        from: '\t\tawait this.processor.loadPage(this.options.content);\n',
        to: '\t\tawait this.processor.loadPage(this.options.content);\n' +
            '\t\tconst live = this.quilletCheckNesting && this.options.doc && this.options.doc.body;\n' +
            '\t\tconst parsed = this.processor.doc && this.processor.doc.body;\n' +
            // The saver's own work element, last in the parsed body, is not part of the page.
            '\t\tconst work = parsed && this.processor.workStyleElement;\n' +
            '\t\tconst working = Boolean(work) && work.parentNode === parsed && work === parsed.lastChild;\n' +
            '\t\tif (working) {\n\t\t\twork.remove();\n\t\t}\n' +
            '\t\tconst alike = Boolean(live) && Boolean(parsed) && quilletTreesAlike(live, parsed);\n' +
            '\t\tif (working) {\n\t\t\tparsed.appendChild(work);\n\t\t}\n' +
            '\t\tif (live && !alike) {\n' +
            '\t\t\tutil.markInvalidNesting(this.options.doc);\n' +
            '\t\t\tthis.options.content = quilletMarkupKeepingBreaks(this.options.doc,\n' +
            '\t\t\t\t() => util.serialize(this.options.doc), false);\n' +
            '\t\t\tawait this.processor.loadPage(this.options.content);\n' +
            '\t\t} else if (this.quilletLiveCopy) {\n' +
            '\t\t\tquilletEscapeTextLikeSaver(this.processor.doc, this.quilletLiveCopy);\n' +
            '\t\t}\n',
    },
    {
        // The repair of nesting runs in the saver's copy and, as its own text, alone in the saved page, where
        // the page's pictures and forms take the document's members by their names (an img named
        // "currentScript" or "body") and a form's fields the form's ("getAttribute"): everything is read
        // through the prototypes, taken at its start before it reads the page. It calls nothing outside
        // itself.
        file: 'core/helper.js',
        from: `function fixInvalidNesting(document, NESTING_TRACK_ID_ATTRIBUTE_NAME, preventCleanup = false) {
	const trackIds = {};
	if (document.currentScript) {
		document.currentScript.remove();
	}
	buildTrackIdMap(document.body);
	Object.keys(trackIds).forEach(id => {
		const element = trackIds[id];
		const idParts = id.split(".");
		if (idParts.length > 1) {
			const parentId = idParts.slice(0, -1).join(".");
			const expectedParent = trackIds[parentId];
			if (expectedParent && element.parentElement !== expectedParent) {
				expectedParent.appendChild(element);
			}
		}
	});
	if (!preventCleanup) {
		document.querySelectorAll("[" + NESTING_TRACK_ID_ATTRIBUTE_NAME + "]").forEach(element => element.removeAttribute(NESTING_TRACK_ID_ATTRIBUTE_NAME));
	}

	function buildTrackIdMap(element) {
		const id = element.getAttribute(NESTING_TRACK_ID_ATTRIBUTE_NAME);
		if (id) {
			trackIds[id] = element;
		}
		Array.from(element.children).forEach(buildTrackIdMap);
	}
}
`,
        to: `function fixInvalidNesting(document, NESTING_TRACK_ID_ATTRIBUTE_NAME, preventCleanup = false) {
	const call = Function.prototype.call;
	const getter = (proto, name) => call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
	const children = getter(Element.prototype, "children");
	const parentElement = getter(Node.prototype, "parentElement");
	const getAttribute = call.bind(Element.prototype.getAttribute);
	const removeAttribute = call.bind(Element.prototype.removeAttribute);
	const appendChild = call.bind(Node.prototype.appendChild);
	const remove = call.bind(Element.prototype.remove);
	const currentScript = getter(Document.prototype, "currentScript")(document);
	const body = getter(Document.prototype, "body")(document);
	const trackIds = {};
	if (currentScript) {
		remove(currentScript);
	}
	if (body) {
		buildTrackIdMap(body);
	}
	Object.keys(trackIds).forEach(id => {
		const element = trackIds[id];
		const idParts = id.split(".");
		if (idParts.length > 1) {
			const parentId = idParts.slice(0, -1).join(".");
			const expectedParent = trackIds[parentId];
			if (expectedParent && parentElement(element) !== expectedParent) {
				appendChild(expectedParent, element);
			}
		}
	});
	if (!preventCleanup) {
		Array.from(call.call(Document.prototype.querySelectorAll, document, "[" + NESTING_TRACK_ID_ATTRIBUTE_NAME + "]"))
			.forEach(element => removeAttribute(element, NESTING_TRACK_ID_ATTRIBUTE_NAME));
	}

	function buildTrackIdMap(element) {
		const id = getAttribute(element, NESTING_TRACK_ID_ATTRIBUTE_NAME);
		if (id) {
			trackIds[id] = element;
		}
		Array.from(children(element)).forEach(buildTrackIdMap);
	}
}
`,
    },
    {
        // A kept element's parent may be a form whose field takes the name "setAttribute".
        file: 'core/helper.js',
        from: '\t\t\t\t\t\telement.parentElement.setAttribute(KEPT_CONTENT_ATTRIBUTE_NAME, "");\n',
        to: '\t\t\t\t\t\tquilletElement.setAttribute(element.parentElement, KEPT_CONTENT_ATTRIBUTE_NAME, "");\n',
    },
    {
        // The saver's copy moves the marked elements; walking a page without any marks finds nothing.
        file: 'core/util.js',
        from: '\t\tfixInvalidNesting(doc, preventCleanup = true) {\n',
        to: '\t\tfixInvalidNesting(doc, preventCleanup = true) {\n' +
            '\t\t\tif (!quilletMayNeedNestingRepair(doc, helper.NESTING_TRACK_ID_ATTRIBUTE_NAME)) {\n' +
            '\t\t\t\treturn;\n\t\t\t}\n',
        // Through the prototypes: the copy holds the page's names too.
        append: `
function quilletMayNeedNestingRepair(doc, attributeName) {
	const currentScript = Object.getOwnPropertyDescriptor(Document.prototype, "currentScript").get.call(doc);
	return Boolean(currentScript) || Boolean(Document.prototype.querySelector.call(doc, "[" + attributeName + "]"));
}
`,
    },
    {
        // Most elements share a few font lists: which of their families count is worked out once per list.
        file: 'core/helper.js',
        from: `		const fontStyle = computedStyle.getPropertyValue("font-style") || "normal";
		computedStyle.getPropertyValue("font-family").split(",").forEach(fontFamilyName => {
			fontFamilyName = normalizeFontFamily(fontFamilyName);
			if (!options.loadedFonts || options.loadedFonts.find(font => normalizeFontFamily(font.family) == fontFamilyName && font.style == fontStyle)) {`,
        to: `		const fontStyle = computedStyle.getPropertyValue("font-style") || "normal";
		const fontFamilies = computedStyle.getPropertyValue("font-family");
		let seen = quilletUsedFamilies.get(options);
		if (!seen || seen.loadedFonts !== options.loadedFonts) {
			seen = { loadedFonts: options.loadedFonts, lists: new Map() };
			quilletUsedFamilies.set(options, seen);
		}
		const listKey = fontStyle + "\\n" + fontFamilies;
		let families = seen.lists.get(listKey);
		if (!families) {
			families = fontFamilies.split(",").map(normalizeFontFamily).filter(fontFamilyName => !options.loadedFonts || options.loadedFonts.find(font => normalizeFontFamily(font.family) == fontFamilyName && font.style == fontStyle));
			seen.lists.set(listKey, families);
		}
		families.forEach(fontFamilyName => {
			{`,
        append: '\nconst quilletUsedFamilies = new WeakMap();\n',
    },
    {
        // The weight and variant are the element's, whichever family of its list: read once, and the
        // entries are written once per distinct font, not again for every element that uses it.
        file: 'core/helper.js',
        from: `		families.forEach(fontFamilyName => {
			{
				const fontWeight = getFontWeight(computedStyle.getPropertyValue("font-weight"));
				const fontVariant = computedStyle.getPropertyValue("font-variant") || "normal";
				const value`,
        to: `		let fontWeight, fontVariant, recorded = false;
		if (families.length) {
			fontWeight = getFontWeight(computedStyle.getPropertyValue("font-weight"));
			fontVariant = computedStyle.getPropertyValue("font-variant") || "normal";
			let fonts = quilletRecordedFonts.get(usedFonts);
			if (!fonts) {
				fonts = new Set();
				quilletRecordedFonts.set(usedFonts, fonts);
			}
			const fontKey = listKey + "\\n" + fontWeight + "\\n" + fontVariant;
			recorded = fonts.has(fontKey);
			fonts.add(fontKey);
		}
		(recorded ? [] : families).forEach(fontFamilyName => {
			{
				const value`,
        append: '\nconst quilletRecordedFonts = new WeakMap();\n',
    },
    {
        // Three more style computations per element, for pseudo-elements that mostly no rule targets:
        // their fonts are the element's own then.
        file: 'core/helper.js',
        prepend: 'import { pseudoElementsStyled as quilletPseudoElementsStyled } from "quillet:pseudo-styles";\n',
        from: `						getUsedFont(computedStyle, options, data.usedFonts);
						getUsedFont(getComputedStyle(win, element, ":first-letter"), options, data.usedFonts);
						getUsedFont(getComputedStyle(win, element, ":before"), options, data.usedFonts);
						getUsedFont(getComputedStyle(win, element, ":after"), options, data.usedFonts);`,
        to: `						getUsedFont(computedStyle, options, data.usedFonts);
						if (!data.quilletPseudoTests) {
							data.quilletPseudoTests = new Map();
						}
						if (quilletPseudoElementsStyled(element, data.quilletPseudoTests)) {
							getUsedFont(getComputedStyle(win, element, ":first-letter"), options, data.usedFonts);
							getUsedFont(getComputedStyle(win, element, ":before"), options, data.usedFonts);
							getUsedFont(getComputedStyle(win, element, ":after"), options, data.usedFonts);
						}`,
    },
    {
        // Only element children can pass the test: walking them spares a copy of every child list and
        // four prototype checks for every text node.
        file: 'core/helper.js',
        from: '\t\tconst elements = Array.from(element.childNodes).filter(node => (node instanceof win.HTMLElement) || (node instanceof win.SVGElement) || (node instanceof globalThis.HTMLElement) || (node instanceof globalThis.SVGElement));\n',
        to: '\t\tconst elements = [];\n' +
            '\t\tfor (let node = quilletElement.firstChild(element); node; node = quilletElement.nextSibling(node)) {\n' +
            '\t\t\tif (quilletElement.nodeType(node) === 1 && ((node instanceof win.HTMLElement) || (node instanceof win.SVGElement) || (node instanceof globalThis.HTMLElement) || (node instanceof globalThis.SVGElement))) {\n' +
            '\t\t\t\telements.push(node);\n\t\t\t}\n\t\t}\n',
    },
    {
        // One query for all the event handler attributes instead of a pass over the page for each name.
        file: 'core/index.js',
        from: '\t\tthis.onEventAttributeNames.forEach(attributeName => this.doc.querySelectorAll("[" + attributeName + "]").forEach(element => element.removeAttribute(attributeName)));\n',
        to: '\t\tif (this.onEventAttributeNames.length && quilletMayHaveOnAttributes(this.doc)) {\n' +
            '\t\t\tthis.doc.querySelectorAll(this.onEventAttributeNames.map(attributeName => "[" + attributeName + "]").join(",")).forEach(element => this.onEventAttributeNames.forEach(attributeName => element.removeAttribute(attributeName)));\n' +
            '\t\t}\n',
        // Event handler attributes are all named "on...": a copy where no attribute name starts so (as a
        // local name, in any case) needs no query of some hundred attribute selectors.
        append: `
function quilletMayHaveOnAttributes(doc) {
	for (const candidate of doc.getElementsByTagName("*")) {
		if (candidate.hasAttributes()) {
			for (const name of candidate.getAttributeNames()) {
				if (/^on|:on/i.test(name)) {
					return true;
				}
			}
		}
	}
	return false;
}
`,
    },
    {
        // A rule's declarations are checked against the property syntax once, not again for every
        // element the rule matches.
        file: 'modules/css-rules-minifier.js',
        from: `	function addDeclaration(declaration, specificity, isInline, selector) {
		const { property, value } = declaration.data;`,
        to: `	function addDeclaration(declaration, specificity, isInline, selector) {
		if (!docContext.quilletKeptDeclarations) {
			docContext.quilletKeptDeclarations = new Map();
		}
		let kept = docContext.quilletKeptDeclarations.get(declaration);
		if (kept === undefined) {
			kept = quilletKeepsDeclaration(declaration);
			docContext.quilletKeptDeclarations.set(declaration, kept);
		}
		if (kept) {
			allDeclarations.push({
				declaration,
				selector,
				specificity,
				isInline
			});
		}
	}
}

function quilletKeepsDeclaration(declaration) {
	{
		const { property, value } = declaration.data;`,
    },
    {
        // Whether a declaration competes is the engine's to say, not a guess from its value: one it accepts
        // applies on the live page as written, vendor prefix or not ("display: -webkit-box" beside a line
        // clamp, "width: -webkit-fill-available", "-webkit-linear-gradient()"), and wins or loses by the
        // cascade; one it rejects never competes (below).
        file: 'modules/css-rules-minifier.js',
        from: `		let isInvalidValue;
		if (value.type === VALUE_TYPE &&
			hasValueChildNodes &&
			value.children.size == 1) {
			if (value.children.head.data.name) {
				isInvalidValue = value.children.head.data.name.startsWith(VENDOR_PREFIX) || INVALID_CSS_ESCAPE_TEST.test(value.children.head.data.name);
			} if (!property.startsWith(VENDOR_PREFIX) && value.children.head.data.value) {
				try {
					isInvalidValue = !cssTree.lexer.matchProperty(property, value).matched;
				} catch {
					// ignored
				}
			}
		}
		if (hasValueChildNodes && !isRawValue && !isInvalidValue) {
			allDeclarations.push({
				declaration,
				selector,
				specificity,
				isInline
			});
		}
	}
}`,
        to: `		return hasValueChildNodes && !isRawValue && quilletEngineAccepts(declaration.data);
	}
}`,
    },
    {
        // A layer's own rules come after its sublayers' in the cascade, as rules outside every layer come
        // after the layers: of two rules in the same layer, the one less deeply nested wins.
        file: 'modules/css-rules-minifier.js',
        from: '\t\t}\n\t}\n\treturn layersA.length - layersB.length;\n}\n',
        to: '\t\t}\n\t}\n\treturn layersB.length - layersA.length;\n}\n',
    },
    {
        // A declaration the engine rejects (an old browser hack: "color: red\9", "color: red !ie") does not
        // take the place of one it keeps: it does not compete, and is kept as written for the visitors'
        // browsers, which may know it (a value newer than the engine) or reject it too.
        file: 'modules/css-rules-minifier.js',
        prepend: 'import { engineAcceptsDeclaration as quilletEngineAcceptsDeclaration } ' +
            'from "quillet:engine-rules";\n',
        from: '\t\t\t\t\t\t\tif (property && property.startsWith(CUSTOM_PROPERTY_PREFIX) || ' +
            '(value && value.type === RAW_TYPE) || cssRule.hasUnqueryableSelector) {\n',
        to: '\t\t\t\t\t\t\tif (property && property.startsWith(CUSTOM_PROPERTY_PREFIX) || ' +
            '(value && value.type === RAW_TYPE) || cssRule.hasUnqueryableSelector || ' +
            '!quilletEngineAccepts(declaration.data)) {\n',
        append: `
const quilletAccepted = new WeakMap();

function quilletEngineAccepts(data) {
	if (!data.property || data.property.startsWith(CUSTOM_PROPERTY_PREFIX)) {
		return true;
	}
	let accepted = quilletAccepted.get(data);
	if (accepted === undefined) {
		// A flag other than "!important" is part of what the engine judges.
		const written = data.important === true ? Object.assign({}, data, { important: false }) : data;
		accepted = quilletEngineAcceptsDeclaration(cssTree.generate(written));
		quilletAccepted.set(data, accepted);
	}
	return accepted;
}
`,
    },
    {
        // Nothing reads this property back; a property of its own on every matched element is costly.
        file: 'modules/css-rules-minifier.js',
        from: '\t\t\telement.matchingSelectors = matchingSelectors;\n',
        to: '',
    },
    {
        // A resource's size was the size of a Blob made of it: one Blob per picture, each registered
        // with the browser, cost about a millisecond, so a picture repeated in 3,000 shadow roots held
        // the capture for seconds. The same count (UTF-8 bytes, a lone surrogate counted as the
        // three bytes of the replacement character, as a Blob stores it) is worked out in place.
        file: 'core/helper.js',
        from: 'function getContentSize(content) {\n\treturn new Blob([content]).size;\n}',
        to: `function getContentSize(content) {
	let size = 0;
	for (let index = 0; index < content.length; index++) {
		const code = content.charCodeAt(index);
		if (code < 0x80) {
			size += 1;
		} else if (code < 0x800) {
			size += 2;
		} else if (code >= 0xD800 && code <= 0xDBFF && index + 1 < content.length &&
			content.charCodeAt(index + 1) >= 0xDC00 && content.charCodeAt(index + 1) <= 0xDFFF) {
			size += 4;
			index++;
		} else {
			size += 3;
		}
	}
	return size;
}`,
    },
    {
        // Each request of a resource asked for by many elements looked itself up in the list of all of
        // them: quadratic in the number of elements that share a picture. A set answers at once.
        file: 'core/index.js',
        from: `					resourceRequests.forEach(callbacks => {
						const duplicateCallbacks = this.duplicates.get(requestKey);
						const duplicate = duplicateCallbacks && duplicateCallbacks.length > 1 && duplicateCallbacks.includes(callbacks);`,
        to: `					const duplicateCallbacks = this.duplicates.get(requestKey);
					const duplicateSet = duplicateCallbacks && duplicateCallbacks.length > 1 && new Set(duplicateCallbacks);
					resourceRequests.forEach(callbacks => {
						const duplicate = Boolean(duplicateSet) && duplicateSet.has(callbacks);`,
    },
    {
        // The capture can take the finished document itself (parsing the saved text again costs as much
        // as writing it); the text is then written only when the capture asks for it.
        file: 'core/index.js',
        from: '\t\tconst content = util.serialize(this.doc, this.options.compressHTML);\n',
        to: '\t\tconst quilletKeptDocument = this.options.rootDocument && this.options.quilletKeepDocument;\n' +
            '\t\tconst content = quilletKeptDocument ? "" : util.serialize(this.doc, this.options.compressHTML);\n',
    },
    {
        file: 'core/index.js',
        from: '\t\tif (this.options.retrieveLinks) {\n',
        to: '\t\tif (quilletKeptDocument) {\n' +
            '\t\t\tconst doc = this.doc, compressHTML = this.options.compressHTML;\n' +
            '\t\t\tpageData.doc = doc;\n' +
            '\t\t\tpageData.serialize = () => util.serialize(doc, compressHTML);\n' +
            '\t\t}\n' +
            '\t\tif (this.options.retrieveLinks) {\n',
    },
    {
        // The table's names are upper case already; converting them again for every element is costly.
        file: 'modules/html-serializer.js',
        from: 'OMITTED_START_TAGS.find(omittedStartTag => tagName == getTagName(omittedStartTag) &&',
        to: 'OMITTED_START_TAGS.find(omittedStartTag => tagName == omittedStartTag.tagName &&',
    },
    {
        file: 'modules/html-serializer.js',
        from: 'OMITTED_END_TAGS.find(omittedEndTag => tagName == getTagName(omittedEndTag) &&',
        to: 'OMITTED_END_TAGS.find(omittedEndTag => tagName == omittedEndTag.tagName &&',
    },
    {
        // Serialising and minifying visit every node: no array copies of its attributes and children.
        file: 'modules/html-serializer.js',
        from: '\t\tArray.from(element.attributes).forEach(attribute => content += serializeAttribute(attribute, element, compressHTML));',
        to: '\t\tfor (const attribute of element.attributes) {\n\t\t\tcontent += serializeAttribute(attribute, element, compressHTML);\n\t\t}',
    },
    {
        file: 'modules/html-serializer.js',
        from: '\t\tArray.from(element.childNodes).forEach(childNode => content += serialize(childNode, compressHTML, isSVG || tagName == "svg"));',
        // Markup drops a line break right after the start tag of a pre, textarea or listing: a text that
        // opens with one is written with a second one before it, as the serialisation rules say.
        to: '\t\tif (!isSVG && QUILLET_LEADING_BREAK_TAGS.has(tagName) && element.firstChild && ' +
            'element.firstChild.nodeType == Node_TEXT_NODE && element.firstChild.textContent.startsWith("\\n")) {\n' +
            '\t\t\tcontent += "\\n";\n\t\t}\n' +
            '\t\tfor (let childNode = element.firstChild; childNode; childNode = childNode.nextSibling) {\n' +
            '\t\t\tcontent += serialize(childNode, compressHTML, isSVG || tagName == "svg");\n\t\t}',
        append: '\nconst QUILLET_LEADING_BREAK_TAGS = new Set(["PRE", "TEXTAREA", "LISTING"]);\n',
    },
    {
        file: 'modules/html-minifier.js',
        from: `		Array.from(node.attributes).forEach(attribute => {
			if (booleanAttributes.includes(attribute.name)) {
				node.setAttribute(attribute.name, "");
			}
		});`,
        to: `		for (const name of node.getAttributeNames()) {
			if (quilletBooleanAttributes.has(name)) {
				node.setAttribute(name, "");
			}
		}`,
        append: '\nconst quilletBooleanAttributes = new Set(booleanAttributes);\n',
    },
    {
        file: 'modules/html-minifier.js',
        from: `		Array.from(node.attributes).forEach(attribute => {
			if (safeToRemoveAttrs.includes(attribute.name.toLowerCase())) {`,
        to: `		node.getAttributeNames().map(name => ({ name })).forEach(attribute => {
			if (safeToRemoveAttrs.includes(attribute.name.toLowerCase())) {`,
    },
    {
        // Every text node looked at all its ancestors; each element's answer is worked out once per pass
        // (elements do not move while the pass runs: it only removes comments and joins text nodes).
        file: 'modules/html-minifier.js',
        from: `			let noWhitespace = noWhitespaceCollapse(element);
			while (noWhitespace) {
				element = element.parentElement;
				noWhitespace = element && noWhitespaceCollapse(element);
			}
			if ((!element || noWhitespace) && textContent.length > 1) {`,
        to: `			if (quilletCollapsible(element) && textContent.length > 1) {`,
        append: `
let quilletCollapsibleElements = null;

// Whether neither the element nor any ancestor keeps its white space as written.
function quilletCollapsible(element) {
	const chain = [];
	let known;
	for (let at = element; at; at = at.parentElement) {
		known = quilletCollapsibleElements.get(at);
		if (known !== undefined) {
			break;
		}
		chain.push(at);
	}
	let collapsible = known === undefined ? true : known;
	for (let index = chain.length - 1; index >= 0; index--) {
		collapsible = collapsible && noWhitespaceCollapse(chain[index]);
		quilletCollapsibleElements.set(chain[index], collapsible);
	}
	return collapsible;
}
`,
    },
    {
        // The same walk in document order as the tree walker's, by the nodes' own links: the next node
        // is taken after the modules ran and before the node is removed, as before.
        file: 'modules/html-minifier.js',
        from: `	const nodesWalker = doc.createTreeWalker(doc.documentElement, NodeFilter_SHOW_ALL, null, false);
	let node = nodesWalker.nextNode();
	while (node) {
		const deletedNode = modules.find(module => module(node, options));
		const previousNode = node;
		node = nodesWalker.nextNode();
		if (deletedNode) {
			previousNode.remove();
		}
	}`,
        to: `	const root = doc.documentElement;
	quilletCollapsibleElements = new Map();
	let node = root && quilletNode.firstChild(root);
	while (node) {
		const deletedNode = (quilletModulesByType[quilletNode.nodeType(node)] || []).find(module => module(node, options));
		const previousNode = node;
		let next = quilletNode.firstChild(node);
		for (let up = node; !next && up !== root; up = quilletNode.parentNode(up)) {
			next = quilletNode.nextSibling(up);
		}
		node = next;
		if (deletedNode) {
			quilletNode.removeChild(quilletNode.parentNode(previousNode), previousNode);
		}
	}
	quilletCollapsibleElements = null;`,
        // Through the prototypes: a form shows its fields by their names ("parentNode" too), and a walk
        // led by such a field would never end.
        append: `
const quilletGetter = (proto, name) =>
	Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
const quilletNode = {
	firstChild: quilletGetter(Node.prototype, "firstChild"),
	nextSibling: quilletGetter(Node.prototype, "nextSibling"),
	parentNode: quilletGetter(Node.prototype, "parentNode"),
	nodeType: quilletGetter(Node.prototype, "nodeType"),
	tagName: quilletGetter(Element.prototype, "tagName"),
	removeChild: Function.prototype.call.bind(Node.prototype.removeChild),
	getAttributeNames: Function.prototype.call.bind(Element.prototype.getAttributeNames),
	getAttribute: Function.prototype.call.bind(Element.prototype.getAttribute),
	setAttribute: Function.prototype.call.bind(Element.prototype.setAttribute),
	removeAttribute: Function.prototype.call.bind(Element.prototype.removeAttribute)
};
`,
    },
    {
        // A string and a set entry for every character of the page's text cost more than the rest of the
        // fonts pass; the codes of its distinct characters, sorted, from a table. Characters beyond the
        // basic plane count by their code point, so that a unicode-range of emoji matches them: by their
        // first unit alone, such a font was dropped.
        file: 'modules/css-fonts-minifier.js',
        from: '\tconst docChars = Array.from(new Set(docContent)).map(char => char.charCodeAt(0)).sort((value1, value2) => value1 - value2);\n',
        to: '\tconst docChars = quilletCharCodes(docContent);\n',
        append: `
function quilletCharCodes(text) {
	const seen = new Uint8Array(0x10000);
	const astral = new Set();
	const codes = [];
	for (let index = 0; index < text.length; index++) {
		const code = text.charCodeAt(index);
		if (code >= 0xD800 && code <= 0xDBFF && index + 1 < text.length) {
			const next = text.charCodeAt(index + 1);
			if (next >= 0xDC00 && next <= 0xDFFF) {
				const point = text.codePointAt(index);
				if (!astral.has(point)) {
					astral.add(point);
					codes.push(point);
				}
				index++;
				continue;
			}
		}
		if (!seen[code]) {
			seen[code] = 1;
			codes.push(code);
		}
	}
	return codes.sort((value1, value2) => value1 - value2);
}
`,
    },
    {
        // Elements matching the same selectors in the same order, without a style attribute, win with
        // the same declarations: on large pages most elements share a few such lists.
        file: 'modules/css-rules-minifier.js',
        from: '\tdocContext.matchedElements.forEach(element => computeCascadedStylesForElement(element, winningDeclarations, docContext));\n',
        to: `	const selectorIds = new Map();
	const sharedWinners = new Map();
	docContext.matchedElements.forEach(element => {
		if (element.getAttribute(STYLE_ATTRIBUTE_NAME)) {
			computeCascadedStylesForElement(element, winningDeclarations, docContext);
			return;
		}
		const key = docContext.matchingSelectors.get(element).map(selector => {
			let id = selectorIds.get(selector);
			if (id === undefined) {
				id = selectorIds.size;
				selectorIds.set(selector, id);
			}
			return id;
		}).join(",");
		let winners = sharedWinners.get(key);
		if (!winners) {
			winners = new Set();
			computeCascadedStylesForElement(element, winners, docContext);
			sharedWinners.set(key, winners);
		}
		winners.forEach(declaration => winningDeclarations.add(declaration));
	});
`,
    },
    {
        // Each module acts on one kind of node. An element's run in one pass over its attribute names (the
        // boolean and the removable names have none in common) and one look at its tag name; a text node is
        // collapsed only where it holds white space the expressions below could change.
        file: 'modules/html-minifier.js',
        from: `const REGEXP_WHITESPACE = /[ \\t\\f\\r]+/g;
const REGEXP_WHITESPACE_COLLAPSE = /[ \\t\\f\\r]{2,}|[\\t\\f\\r]/g;
const REGEXP_NEWLINE = /\\n{2,}/g;
`,
        after: `const QUILLET_COLLAPSIBLE_WHITESPACE = /[ \\t\\f\\r\\n]{2,}|[\\t\\f\\r]/;
`,
    },
    {
        file: 'modules/html-minifier.js',
        from: `const modules = [
	collapseBooleanAttributes,
	mergeTextNodes,
	collapseWhitespace,
	removeComments,
	removeEmptyAttributes,
	removeRedundantAttributes,
	compressJSONLD
];
`,
        after: `const quilletModulesByType = {
	[Node_ELEMENT_NODE]: [quilletElementModules],
	[Node_TEXT_NODE]: [quilletTextModules],
	[Node_COMMENT_NODE]: [removeComments]
};
`,
        append: `
function quilletElementModules(node) {
	for (const name of quilletNode.getAttributeNames(node)) {
		if (quilletBooleanAttributes.has(name)) {
			quilletNode.setAttribute(node, name, "");
		} else if (safeToRemoveAttrs.includes(name.toLowerCase())) {
			const attributeValue = quilletNode.getAttribute(node, name);
			if (attributeValue == "" || (attributeValue || "").match(REGEXP_ENDS_WHITESPACE)) {
				quilletNode.removeAttribute(node, name);
			}
		}
	}
	const tagName = quilletNode.tagName(node).toUpperCase();
	if (redundantAttributes[tagName]) {
		removeRedundantAttributes(node);
		if (tagName == "SCRIPT") {
			compressJSONLD(node);
		}
	}
}

function quilletTextModules(node, options) {
	mergeTextNodes(node);
	const textContent = node.textContent;
	if (textContent.length > 1 && (QUILLET_COLLAPSIBLE_WHITESPACE.test(textContent) ||
		(textContent.includes(" ") && getWhiteSpace(node) != " "))) {
		collapseWhitespace(node, options);
	}
}
`,
    },
    {
        // Checked as they are: the element pass above does what they do.
        file: 'modules/html-minifier.js',
        from: `function removeRedundantAttributes(node) {
	if (node.nodeType == Node_ELEMENT_NODE) {
		const tagRedundantAttributes = redundantAttributes[getTagName(node)];
		if (tagRedundantAttributes) {`,
    },
    {
        file: 'modules/html-minifier.js',
        from: `function compressJSONLD(node) {
	if (node.nodeType == Node_ELEMENT_NODE && getTagName(node) == "SCRIPT" && node.type == "application/ld+json" && node.textContent.trim()) {`,
    },
    {
        // A frame's names are set aside for the whole of the saver's request, which looks for the frame's
        // own frames first; its cleanup walks the frame again.
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'function initRequestSync(message) {\n',
        to: 'function initRequestSync(message) {\n' +
            '\tconst restoreNames = quilletSetAsideNames(document);\n' +
            '\ttry {\n\t\tquilletInitRequestSync(message);\n\t} finally {\n\t\trestoreNames();\n\t}\n}\n\n' +
            'function quilletInitRequestSync(message) {\n',
    },
    {
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'async function initRequestAsync(message) {\n',
        to: 'async function initRequestAsync(message) {\n' +
            '\tconst restoreNames = quilletSetAsideNames(document);\n' +
            '\ttry {\n\t\tawait quilletInitRequestAsync(message);\n\t} finally {\n\t\trestoreNames();\n\t}\n}\n\n' +
            'async function quilletInitRequestAsync(message) {\n',
    },
    {
        file: 'processors/frame-tree/content/content-frame-tree.js',
        from: 'function cleanupRequest(message) {\n',
        to: 'function cleanupRequest(message) {\n' +
            '\tconst restoreNames = quilletSetAsideNames(document);\n' +
            '\ttry {\n\t\tquilletCleanupRequest(message);\n\t} finally {\n\t\trestoreNames();\n\t}\n}\n\n' +
            'function quilletCleanupRequest(message) {\n',
    },
    {
        // Through the prototype: a form shows a field named "shadowRoot" in its place (two radio buttons
        // of that name, as a list).
        file: 'core/helper.js',
        from: '\tif (element.openOrClosedShadowRoot) {\n\t\treturn element.openOrClosedShadowRoot;\n',
        to: '\tif (quilletOpenOrClosedShadowRoot) {\n\t\treturn quilletOpenOrClosedShadowRoot(element);\n',
        append: `
const quilletShadowRootOf =
	Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Element.prototype, "shadowRoot").get);
const quilletClosedRootProperty = Object.getOwnPropertyDescriptor(Element.prototype, "openOrClosedShadowRoot");
const quilletOpenOrClosedShadowRoot = quilletClosedRootProperty && quilletClosedRootProperty.get &&
	Function.prototype.call.bind(quilletClosedRootProperty.get);
`,
    },
    {
        file: 'core/helper.js',
        every: 'return element.shadowRoot;',
        count: 2,
        to: 'return quilletShadowRootOf(element);',
    },
    {
        // Once the style rules are matched and the copy minified, the fields' names go aside again for
        // the copy's text (see named-fields.js).
        file: 'core/index.js',
        prepend: 'import { fieldsIntoForms as quilletFieldsIntoForms } from "quillet:named-fields";\n',
        from: '\tcleanupPage() {\n',
        to: '\tcleanupPage() {\n\t\tquilletFieldsIntoForms(this.doc);\n',
    },
    // The page's elements are read through the prototypes where the saver meets every one of them: a form
    // shows its fields by their names, and keeps answering with a picture by a name it once had.
    ...Object.entries({
        'element.closest(': ['quilletElement.closest(element, ', 2],
        'element.tagName': ['quilletElement.tagName(element)', 5],
        'element.setAttribute(': ['quilletElement.setAttribute(element, ', 18],
        'element.classList': ['quilletElement.classList(element)', 1],
        'element.getAttribute(': ['quilletElement.getAttribute(element, ', 9],
        'element.parentElement': ['quilletElement.parentElement(element)', 3],
        'element.dispatchEvent(': ['quilletElement.dispatchEvent(element, ', 1],
        'element.removeAttribute(': ['quilletElement.removeAttribute(element, ', 21],
        'element.children': ['quilletElement.children(element)', 3],
        'element.childNodes': ['quilletElement.childNodes(element)', 2],
    }).map(([every, [to, count]]) => ({ file: 'core/helper.js', every, to, count, outside: 'fixInvalidNesting' })),
    // The page's document shows its elements by their names: one named "addEventListener" stood in for
    // the document's method in the hooks, which then failed at every change of the page. The hooks call
    // the document through the prototypes, taken when they start, before any page script runs.
    ...documentCallPatches('processors/hooks/content/content-hooks-frames-web.js', '\t', {
        'addEventListener(': 16, 'dispatchEvent(': 9, 'documentElement': 29, 'querySelectorAll(': 2,
        'scrollingElement': 2, 'fonts': 8, 'baseURI': 1,
    }),
    ...documentCallPatches('processors/hooks/content/content-hooks-frames.js', '',
        { 'addEventListener(': 4, 'dispatchEvent(': 12 }),
    ...lazyPassPatches('processors/hooks/content/content-hooks-frames-web.js'),
];

// The lazy-content pass makes the page believe its window is as high as the page and wraps
// getBoundingClientRect and Image meanwhile. What it replaces was kept on the page's globals, where an
// element's id or name stands in for it, and put back as a plain number: the live page kept a window
// as high as the page for good. It is kept here in the hooks' own scope and put back as it was described
// (the window's own accessor, or no own property at all), and the window gets its real size back before
// the page is saved, so that a page that sizes itself from it is stored at the size the user saw.
function lazyPassPatches(file) {
    return [{
        file,
        from: '\tconst CSSStyleSheet = globalThis.CSSStyleSheet;\n',
        after: `\tconst quilletHookState = Object.create(null);
\tconst quilletScreenKept = [];
\tconst quilletImageKept = [];
\tconst quilletDefineProperty = Object.defineProperty;
\tconst quilletOwnDescriptor = Object.getOwnPropertyDescriptor;
\tconst quilletDeleteProperty = Reflect.deleteProperty;
\tconst quilletDispatch = Function.prototype.call.bind(globalThis.EventTarget.prototype.dispatchEvent);

\tfunction quilletFake(kept, target, name, get) {
\t\tif (!kept.some(entry => entry.target === target && entry.name === name)) {
\t\t\tkept.push({ target, name, descriptor: quilletOwnDescriptor(target, name) });
\t\t}
\t\tquilletDefineProperty(target, name, { get, enumerable: true, configurable: true });
\t}

\tfunction quilletPutBack(kept) {
\t\twhile (kept.length) {
\t\t\tconst { target, name, descriptor } = kept.pop();
\t\t\ttry {
\t\t\t\tif (descriptor) {
\t\t\t\t\tquilletDefineProperty(target, name, descriptor);
\t\t\t\t} else {
\t\t\t\t\tquilletDeleteProperty(target, name);
\t\t\t\t}
\t\t\t\t// eslint-disable-next-line no-unused-vars
\t\t\t} catch (error) {
\t\t\t\t// ignored
\t\t\t}
\t\t}
\t}
`,
    }, {
        file,
        from: '\t\tscrollingElement.__defineGetter__("clientHeight", () => scrollHeight);\n' +
            '\t\tscrollingElement.__defineGetter__("clientWidth", () => scrollWidth);\n' +
            '\t\tscreen.__defineGetter__("height", () => scrollHeight);\n' +
            '\t\tscreen.__defineGetter__("width", () => scrollWidth);\n' +
            '\t\tglobalThis._singleFile_innerHeight = globalThis.innerHeight;\n' +
            '\t\tglobalThis._singleFile_innerWidth = globalThis.innerWidth;\n' +
            '\t\tglobalThis.__defineGetter__("innerHeight", () => scrollHeight);\n' +
            '\t\tglobalThis.__defineGetter__("innerWidth", () => scrollWidth);\n',
        to: '\t\tquilletFake(quilletScreenKept, scrollingElement, "clientHeight", () => scrollHeight);\n' +
            '\t\tquilletFake(quilletScreenKept, scrollingElement, "clientWidth", () => scrollWidth);\n' +
            '\t\tquilletFake(quilletScreenKept, screen, "height", () => scrollHeight);\n' +
            '\t\tquilletFake(quilletScreenKept, screen, "width", () => scrollWidth);\n' +
            '\t\tquilletFake(quilletScreenKept, globalThis, "innerHeight", () => scrollHeight);\n' +
            '\t\tquilletFake(quilletScreenKept, globalThis, "innerWidth", () => scrollWidth);\n',
    }, {
        file,
        every: 'globalThis._singleFile_getBoundingClientRect',
        count: 6,
        to: 'quilletHookState.getBoundingClientRect',
    }, {
        file,
        from: '\t\tif (!globalThis._singleFileImage) {\n\t\t\tconst Image = globalThis.Image;\n' +
            '\t\t\tglobalThis._singleFileImage = globalThis.Image;\n' +
            '\t\t\tglobalThis.__defineGetter__("Image", function () {\n',
        to: '\t\tif (!quilletHookState.Image) {\n\t\t\tconst Image = globalThis.Image;\n' +
            '\t\t\tquilletHookState.Image = Image;\n' +
            '\t\t\tquilletFake(quilletImageKept, globalThis, "Image", function () {\n',
    }, {
        file,
        from: '\t\tif (globalThis._singleFileImage) {\n\t\t\tdelete globalThis.Image;\n' +
            '\t\t\tglobalThis.Image = globalThis._singleFileImage;\n\t\t\tdelete globalThis._singleFileImage;\n' +
            '\t\t}\n\t\tif (!keepZoomLevel) {\n\t\t\tdispatchResizeEvent();\n',
        to: '\t\tquilletPutBack(quilletImageKept);\n\t\tdelete quilletHookState.Image;\n' +
            '\t\tif (!keepZoomLevel) {\n\t\t\tresetScreenSize();\n\t\t\tdispatchResizeEvent();\n',
    }, {
        file,
        from: '\t\tif (globalThis._singleFile_innerHeight != null) {\n' +
            '\t\t\tdelete globalThis.innerHeight;\n' +
            '\t\t\tglobalThis.innerHeight = globalThis._singleFile_innerHeight;\n' +
            '\t\t\tdelete globalThis._singleFile_innerHeight;\n\t\t}\n' +
            '\t\tif (globalThis._singleFile_innerWidth != null) {\n' +
            '\t\t\tdelete globalThis.innerWidth;\n' +
            '\t\t\tglobalThis.innerWidth = globalThis._singleFile_innerWidth;\n' +
            '\t\t\tdelete globalThis._singleFile_innerWidth;\n\t\t}\n' +
            '\t\tdelete scrollingElement.clientHeight;\n\t\tdelete scrollingElement.clientWidth;\n' +
            '\t\tdelete screen.height;\n\t\tdelete screen.width;\n',
        to: '\t\tquilletPutBack(quilletScreenKept);\n',
    }, {
        file,
        every: 'globalThis.dispatchEvent(',
        count: 2,
        to: 'quilletDispatch(globalThis, ',
    }];
}

// Patches that make every `document.<member>` of `file` named in `counts` (as many as counted there) a
// call through the prototype; a member that ends in "(" is a method, else a getter.
function documentCallPatches(file, indent, counts) {
    const owners = {
        addEventListener: 'EventTarget', dispatchEvent: 'EventTarget', querySelectorAll: 'Document',
        documentElement: 'Document', scrollingElement: 'Document', fonts: 'Document', baseURI: 'Node',
    };
    const lines = Object.keys(counts).map(key => {
        const name = key.replace('(', '');
        const proto = `globalThis.${owners[name]}.prototype`;
        const access = key.endsWith('(') ? `${proto}.${name}` :
            `Object.getOwnPropertyDescriptor(${proto}, "${name}").get`;
        return `${indent}\t${name}: Function.prototype.call.bind(${access}),\n`;
    });
    return [{
        file,
        from: `${indent}const document = globalThis.document;\n`,
        after: `${indent}const quilletDocument = {\n${lines.join('')}${indent}};\n`,
    }, ...Object.entries(counts).map(([key, count]) => ({
        file,
        every: `document.${key}`,
        count,
        to: key.endsWith('(') ? `quilletDocument.${key}document, ` : `quilletDocument.${key}(document)`,
    }))];
}

function patchPlugin(packageDir, pseudoStylesModule) {
    return {
        name: 'quillet-single-file-patches',
        setup(build) {
            build.onResolve({ filter: /^quillet:progress$/ }, () => ({ path: 'progress', namespace: 'quillet' }));
            build.onResolve({ filter: /^quillet:pseudo-styles$/ }, () => ({ path: pseudoStylesModule }));
            build.onResolve({ filter: /^quillet:live-markup$/ },
                () => ({ path: path.join(path.dirname(pseudoStylesModule), 'live-markup.js') }));
            build.onResolve({ filter: /^quillet:named-fields$/ },
                () => ({ path: path.join(path.dirname(pseudoStylesModule), 'named-fields.js') }));
            build.onResolve({ filter: /^quillet:engine-rules$/ },
                () => ({ path: path.join(path.dirname(pseudoStylesModule), 'engine-rules.js') }));
            build.onResolve({ filter: /^quillet:import-conditions$/ },
                () => ({ path: path.join(path.dirname(pseudoStylesModule), 'import-conditions.js') }));
            build.onLoad({ filter: /.*/, namespace: 'quillet' }, () => ({ contents: progressModule, loader: 'js' }));
            const files = [...new Set(patches.map(patch => patch.file))];
            for (const file of files) {
                const absolute = path.join(packageDir, file);
                const filter = new RegExp('^' + absolute.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&') + '$');
                build.onLoad({ filter }, () => {
                    let text = fs.readFileSync(absolute, 'utf8');
                    for (const patch of patches.filter(p => p.file === file)) {
                        if (patch.every !== undefined) {
                            const [before, kept, after] = splitAroundFunction(text, patch.outside, file);
                            const parts = (before + keptPlace + after).split(patch.every);
                            if (parts.length - 1 !== patch.count)
                                throw new Error(`single-file-core changed: ${patch.every} ` +
                                    `${parts.length - 1} times in ${file}`);
                            text = parts.join(patch.to).replace(keptPlace, () => kept);
                        } else {
                            const at = text.indexOf(patch.from);
                            if (at < 0 || text.indexOf(patch.from, at + 1) >= 0)
                                throw new Error(`single-file-core changed: no unique anchor for a patch in ${file}`);
                            const replacement = patch.to !== undefined ? patch.to : patch.from + (patch.after || '');
                            text = text.slice(0, at) + replacement + text.slice(at + patch.from.length);
                        }
                        if (patch.prepend)
                            text = patch.prepend + text;
                        if (patch.append)
                            text += patch.append;
                    }
                    return { contents: text, loader: 'js', resolveDir: path.dirname(absolute) };
                });
            }
        },
    };
}

// Sub-frames: the top frame has the whole saver, whose frame tree asks these scripts for their frames.
const framesEntry = `
import * as frameTree from "single-file-core/single-file-frames.js";
globalThis.quilletFrameTree = frameTree;
`;

// The top frame's part of the frames script: the saver's record of the faces and worklets a page script
// adds (the hooks tell of them from the main world), kept from the start of the page. The saver itself
// comes only when a capture starts and takes the record over; what a script added before that would be
// lost.
const topFrameEntry = `
import "single-file-core/processors/hooks/content/content-hooks-frames.js";
`;

// The lazy-content probe rides along: it must watch the page's observers from the main world too.
const hooksEntry = `
import "single-file-core/single-file-hooks-frames.js";
import "./web/scripts/quillet-lazy-probe.js";
`;

export default async function ({ sourceDir, modules, putText }) {
    const packageDir = fs.realpathSync(path.join(modules, 'single-file-core'));
    const plugins = [patchPlugin(packageDir, path.join(sourceDir, 'web', 'capture', 'pseudo-styles.js'))];
    const bundle = (contents, name) => bundleForEngine(sourceDir, contents, name, { plugins });
    putText('scripts/Resources/Javascript/single-file.js', await bundle(entry, 'quillet-single-file-entry.js'));
    putText('scripts/Resources/Javascript/single-file-frames.js',
        'if (window !== window.top) {\n' + await bundle(framesEntry, 'quillet-frames-entry.js') +
        '} else {\n' + await bundle(topFrameEntry, 'quillet-top-frame-entry.js') + '}\n');
    putText('scripts/Resources/Javascript/single-file-hooks.js', await bundle(hooksEntry, 'quillet-hooks-entry.js'));
}
