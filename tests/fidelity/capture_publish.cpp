// Captures live pages the way the program does and builds their publications, for the fidelity test that
// compares them in Chromium. For each "name=address" argument: a demo in the library (below HOME, which the
// test runner makes temporary), one screen captured in the capture page's real WebEngine view, one text step
// on it without a backdrop, and the publication build. Prints one line per demo: name, a tab, the
// publication folder, a tab, the captured screen's folder, a tab, and what the capture left of the live page
// and what the pages said in their consoles (JSON). With "--editor-shots=<name>,..." before them, the
// named demos are also shot in the editor's engine at the comparison's viewport: the live page in a plain
// view and the stored screen in the editor, as two more tab-separated PNG files on the line. With
// "--editor-road=<name>/<plain name>,...", the named demos also go through the editor as the user does before
// they are published: the screen loads, the mouse hovers the page's form that the test revealed (where the
// page has it), a click there binds a new tooltip step, and the step's spotlight is put on; what each did is
// in the JSON. Exits non-zero when any part fails.
//
// With "--stored" it publishes stored screens instead, as commands on standard input, one a line, its
// fields split by tabs, each answered by one line ("ok" and fields, or "fail" and why):
//   demo NAME SOURCE        a demo whose folder takes every entry of SOURCE as it stands (its Screen*
//                           folders are its screens, a text step on the first); answers its folder
//   publish NAME            the publication build with the program's cleaner; answers the publication
//                           folder and what was left at home, split by "|"
//   forge PAGE FOLDER       a record of clean screens in FOLDER that calls the published form of PAGE clean
//   rewrite-on-read PAGE SOURCE   once PAGE is next read, its bytes are overwritten in place by SOURCE's
#include "BrowserTestKit.h"
#include "EditorDriver.h"
#include "EditorFixture.h"

#include "browser/JavascriptObject.h"
#include "browser/PageCleaner.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/CaptureScreensWidget.h"
#include "editor/EditorView.h"
#include "editor/StepItemWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "publish/UploadObject.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

const int kLoadTimeoutMs = 30000;
const int kCaptureTimeoutMs = 90000;
const QSize kViewport(1280, 900);

bool fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

// What the pages write to their consoles (the program logs each message), kept for the demo at hand.
QStringList consoleMessages;
QtMessageHandler defaultHandler = nullptr;

void keepConsoleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QString prefix = QStringLiteral("JAVASCRIPT: ");
    if (message.startsWith(prefix))
        consoleMessages.append(message.mid(prefix.size()));
    defaultHandler(type, context, message);
}

QVariant evaluate(QWebEnginePage *page, const QString &script, quint32 world)
{
    const auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, world, [answer](const QVariant &value) { *answer = {true, value}; });
    if (!BrowserTestKit::waitUntil([answer] { return answer->first; }, 10000))
        std::fprintf(stderr, "A page did not answer a script.\n");
    return answer->second;
}

// The live page's own state as the page's scripts see it (the main world): how the window, the screen, the
// root element and the prototypes our scripts touch describe their own members, the fields' values and
// checks, the scroll position, and the window's size.
// Read through the prototypes: the page's elements stand in for the document's members by their names.
const char livePageState[] = R"((function () {
    var text = Function.prototype.call.bind(Function.prototype.toString);
    function describe(d) {
        if ('value' in d)
            return typeof d.value === 'function' ? 'function ' + text(d.value).slice(0, 120) : typeof d.value;
        return 'get ' + (d.get ? text(d.get).slice(0, 120) : '') + ' set ' + (d.set ? text(d.set).slice(0, 120) : '');
    }
    var owners = { window: window, screen: screen,
        root: Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get.call(document) };
    ['EventTarget', 'Node', 'Element', 'HTMLElement', 'Document', 'HTMLDocument', 'HTMLFormElement',
        'HTMLImageElement', 'Screen', 'Window', 'IntersectionObserver', 'CSSStyleSheet', 'FontFaceSet']
        .forEach(function (name) {
            if (Object.getOwnPropertyDescriptor(window, name))
                owners[name + '.prototype'] = Object.getOwnPropertyDescriptor(window, name).value.prototype;
        });
    var members = {};
    Object.keys(owners).forEach(function (owner) {
        Object.getOwnPropertyNames(owners[owner]).forEach(function (name) {
            members[owner + '.' + name] = describe(Object.getOwnPropertyDescriptor(owners[owner], name));
        });
    });
    var value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').get;
    var checked = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'checked').get;
    var controls = Document.prototype.querySelectorAll.call(document, 'input');
    members['page.controls'] = Array.prototype.map.call(controls, function (control) {
        return (checked.call(control) ? '+' : '-') + value.call(control);
    }).join('\n');
    members['page.scroll'] = scrollX + ' ' + scrollY;
    return JSON.stringify({ members: members, innerHeight: innerHeight, innerWidth: innerWidth });
})())";

QJsonObject readLiveState(QWebEnginePage *page)
{
    return QJsonDocument::fromJson(evaluate(page, QLatin1String(livePageState), 0).toString().toUtf8())
        .object();
}

// The members whose description changed from before to after, and those that came or went.
QJsonArray changedMembers(const QJsonObject &before, const QJsonObject &after)
{
    QJsonArray changed;
    const QJsonObject was = before.value(QStringLiteral("members")).toObject();
    const QJsonObject now = after.value(QStringLiteral("members")).toObject();
    for (auto it = was.begin(); it != was.end(); ++it) {
        if (now.value(it.key()) != it.value())
            changed.append(it.key());
    }
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!was.contains(it.key()))
            changed.append(it.key());
    }
    return changed;
}

bool capture(QWebEngineProfile *profile, int id, QJsonObject *state)
{
    CaptureScreensWidget page;
    page.setProfile(profile);
    page.prepareView();
    // The viewport the comparison uses.
    page.resize(1280, 900);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return fail(QStringLiteral("The capture page was not shown."));
    QSignalSpy loaded(page.webView(), &WebView::pageLoaded);
    page.setCurrentDocument(id);
    if (!loaded.wait(kLoadTimeoutMs))
        return fail(QStringLiteral("The page did not load."));
    QWebEnginePage *live = page.webView()->page();
    const QJsonObject before = readLiveState(live);
    QTest::mouseClick(page.bottomBar()->captureButton(), Qt::LeftButton);
    if (!BrowserTestKit::waitUntil([&page] { return !page.isCapturing(); }, kCaptureTimeoutMs))
        return fail(QStringLiteral("The capture did not end."));
    // The page is left as it was found, and its window keeps following the view's size.
    const QJsonObject after = readLiveState(live);
    const auto viewHeight = [live] {
        return evaluate(live, QStringLiteral("innerHeight"), JavascriptObject::scriptWorld).toInt();
    };
    const int heightBefore = viewHeight();
    page.resize(page.width(), page.height() - 40);
    static_cast<void>(BrowserTestKit::pollUntil([&] { return viewHeight() != heightBefore; }, 5000));
    const QJsonObject resized = readLiveState(live);
    state->insert(QStringLiteral("changed"), changedMembers(before, after));
    state->insert(QStringLiteral("innerHeight"),
                  QJsonObject{{QStringLiteral("before"), before.value(QStringLiteral("innerHeight"))},
                              {QStringLiteral("after"), after.value(QStringLiteral("innerHeight"))},
                              {QStringLiteral("resized"), resized.value(QStringLiteral("innerHeight"))},
                              {QStringLiteral("view"), heightBefore},
                              {QStringLiteral("resizedView"), viewHeight()}});
    QTest::mouseClick(page.ui_doneCapture, Qt::LeftButton);
    return true;
}

bool addStep(int id, QString *screenFolder)
{
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document || document->pageCount() != 1)
        return fail(QStringLiteral("The capture left no screen."));
    *screenFolder = document->page(1)->folderPath(document->folderPath());
    auto *step = new StepAction;
    step->setWidget(QStringLiteral("text"));
    step->setProperty(StepAction::OrderKey, 1);
    step->background()->setProperty("background", false);
    document->page(1)->addStep(step);
    return document->save() || fail(document->lastErrorText());
}

// The view's picture once the page's fonts are in and it stays the same over a few moments.
bool settledShot(QWebEngineView *view, const QString &file)
{
    // Answers may still arrive after the wait: they write to a value they share.
    const auto fonts = std::make_shared<QString>();
    const bool loaded = BrowserTestKit::pollUntil(
        [&] {
            const auto read = [fonts](const QVariant &value) { *fonts = value.toString(); };
            view->page()->runJavaScript(QStringLiteral("document.fonts.status"),
                                        JavascriptObject::scriptWorld, read);
            return *fonts == QLatin1String("loaded");
        },
        kLoadTimeoutMs);
    if (!loaded)
        return fail(QStringLiteral("The page's fonts did not load."));
    QImage shot;
    int same = 0;
    const bool settled = BrowserTestKit::pollUntil(
        [&] {
            // A pause that keeps the engine's side of the page running at full speed.
            static_cast<void>(BrowserTestKit::waitUntil([] { return false; }, 100));
            const QImage next = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            same = next == shot ? same + 1 : 0;
            shot = next;
            return same >= 3 && shot.size() == kViewport;
        },
        kLoadTimeoutMs);
    if (!settled)
        return fail(QStringLiteral("The view's picture did not settle."));
    return shot.save(file) || fail(QStringLiteral("Could not write ") + file);
}

// The live page in the editor's engine, with its scripts, as a visitor of the site sees it there.
bool shootLive(QWebEngineProfile *profile, const QString &address, const QString &file)
{
    QWebEngineView view;
    view.setPage(new QWebEnginePage(profile, &view));
    view.resize(kViewport);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return fail(QStringLiteral("The live view was not shown."));
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.load(QUrl(address));
    if (!loaded.wait(kLoadTimeoutMs) || !loaded.first().first().toBool())
        return fail(QStringLiteral("The live page did not load in the editor's engine."));
    return settledShot(&view, file);
}

// The stored screen as the editor shows it, its view at the comparison's viewport.
bool shootEditor(QWebEngineProfile *profile, int id, const QString &file)
{
    EditorView editor;
    editor.setProfile(profile);
    editor.prepareView();
    editor.resize(1600, 1100);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return fail(QStringLiteral("The editor was not shown."));
    editor.resize(editor.size() + kViewport - editor.webView()->size());
    editor.setCurrentDocument(id);
    editor.updateView();
    if (!BrowserTestKit::waitUntil([&editor] { return !editor.isLoading(); }, kLoadTimeoutMs))
        return fail(QStringLiteral("The editor did not load the screen."));
    if (editor.webView()->size() != kViewport)
        return fail(QStringLiteral("The editor's view is not at the comparison's viewport."));
    return settledShot(editor.webView(), file);
}

// The page's form that the test's named copy holds out of sight, shown at the top left of the view: the
// road's hover and click land on the form itself, beside its fields.
const char revealNamedForm[] = R"((function () {
    var holder = Document.prototype.querySelector.call(document, '[data-quillet-test-names]');
    var form = holder && Element.prototype.querySelector.call(holder, 'form[data-quillet-test-form]');
    if (!form)
        return null;
    // A modal dialog leaves the page behind it inert, as the live page does: the form goes into the topmost
    // (the one opened last, in a shadow root or not).
    // Through the prototypes: the page's fields take the names of the members.
    var topmost = null;
    var topPlace = 0;
    var shadowRoot = Object.getOwnPropertyDescriptor(Element.prototype, 'shadowRoot').get;
    (function walk(root, query) {
        Array.prototype.forEach.call(query.call(root, '*'), function (node) {
            var place = node instanceof HTMLDialogElement &&
                Element.prototype.getAttribute.call(node, 'data-quillet-modal');
            if (typeof place === 'string' && (!topmost || Number(place) >= topPlace)) {
                topmost = node;
                topPlace = Number(place);
            }
            var shadow = shadowRoot.call(node);
            if (shadow)
                walk(shadow, DocumentFragment.prototype.querySelectorAll);
        });
    })(document, Document.prototype.querySelectorAll);
    if (topmost)
        Node.prototype.appendChild.call(topmost, holder);
    // Above every rule of the page's (a page may give every div a padding or a transition).
    var important = function (text) { return text.replace(/;/g, ' !important;'); };
    Element.prototype.setAttribute.call(holder, 'style', important('position: fixed; left: 0; top: 0; ' +
        'width: 300px; height: 200px; margin: 0; padding: 0; border: 0; overflow: hidden; ' +
        'z-index: 2147483000; background: #fff; transition: none; animation: none; transform: none;'));
    Element.prototype.setAttribute.call(form, 'style', important('display: block; margin: 0; ' +
        'padding: 60px 0 0 0; border: 0; box-sizing: content-box; height: 140px; overflow: hidden; ' +
        'background: #c33; transition: none; animation: none; transform: none;'));
    var rect = Element.prototype.getBoundingClientRect.call(form);
    return { mark: Element.prototype.getAttribute.call(form, 'data-quillet-class'),
        box: [rect.left, rect.top, rect.width, rect.height] };
})())";

const char hoverNamedForm[] = R"((function () {
    var form = Document.prototype.querySelector.call(document, 'form[data-quillet-test-form]');
    EventTarget.prototype.dispatchEvent.call(form, new MouseEvent('mouseover', { bubbles: true }));
})())";

// Where the editor's scripts placed the hover mask, and the spotlight's hole.
const char editorMarks[] = R"((function () {
    // Where the editor put them: a page's rule for every div may widen what is drawn.
    function placed(node) {
        if (!node)
            return null;
        var style = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'style').get.call(node);
        return ['left', 'top', 'width', 'height'].map(function (name) {
            return Math.round(parseFloat(CSSStyleDeclaration.prototype.getPropertyValue.call(style, name)));
        });
    }
    var byId = function (id) { return Document.prototype.getElementById.call(document, id); };
    var top = placed(byId('quillet_spotlight_top_div'));
    var left = placed(byId('quillet_spotlight_left_div'));
    var right = placed(byId('quillet_spotlight_right_div'));
    return { hover: placed(Document.prototype.querySelector.call(document, '.quillet-highlight-wrap')),
        hole: top && left && right ? [left[2], top[3], right[0] - left[2], left[3]] : null };
})())";

// The editor as the user goes through it on the demo's screen: load, hover, a click that binds a tooltip,
// the spotlight. What each part did goes into the demo's state; false only when the editor was not there.
// Whether the editor loads the demo's screen.
bool editorLoads(QWebEngineProfile *profile, int id)
{
    std::unique_ptr<EditorView> editor(EditorFixture::openEditor(profile, id));
    return EditorFixture::waitForLoad(editor.get());
}

// The editor's road; where the screen does not load, whether the editor loads the demo plainId's
// (the page without what the test added) says whether the test's additions are to blame.
bool editorRoad(QWebEngineProfile *profile, int id, int plainId, QJsonObject *state)
{
    std::unique_ptr<EditorView> editor(EditorFixture::openEditor(profile, id));
    QJsonObject road;
    const bool loaded = EditorFixture::waitForLoad(editor.get());
    road.insert(QStringLiteral("loaded"), loaded);
    if (!loaded && plainId > 0)
        road.insert(QStringLiteral("plainLoaded"), editorLoads(profile, plainId));
    state->insert(QStringLiteral("editor"), road);
    if (!loaded)
        return true;
    QWebEnginePage *page = editor->webView()->page();
    const quint32 world = JavascriptObject::scriptWorld;
    const QString namedForm =
        QStringLiteral("!!Document.prototype.querySelector.call(document, 'form[data-quillet-test-form]')");
    if (!evaluate(page, namedForm, world).toBool())
        return true;
    StepItemWidget *row = EditorDriver::addStep(editor.get(), QStringLiteral("tooltip"));
    const bool picking =
        row &&
        BrowserTestKit::pollUntil(
            [&] { return evaluate(page, QStringLiteral("highlightElement === true"), world).toBool(); },
            10000);
    road.insert(QStringLiteral("picking"), picking);
    const QVariantMap form = evaluate(page, QLatin1String(revealNamedForm), world).toMap();
    const QVariantList box = form.value(QStringLiteral("box")).toList();
    state->insert(QStringLiteral("editor"), road);
    if (!picking || box.size() != 4)
        return true;
    QList<int> formBox;
    for (const QVariant &value : box)
        formBox.append(qRound(value.toDouble()));
    road.insert(QStringLiteral("formBox"), QJsonArray{formBox[0], formBox[1], formBox[2], formBox[3]});
    // Above the fields, on the form itself.
    const QPoint point(formBox[0] + 20, formBox[1] + 20);
    QWidget *surface = editor->webView()->focusProxy();
    QTest::mouseMove(surface, point + QPoint(5, 5));
    QTest::mouseMove(surface, point);
    // The offscreen view may take the move as no entry into the page: the form gets the pointer's event.
    evaluate(page, QLatin1String(hoverNamedForm), world);
    QJsonValue hover;
    static_cast<void>(BrowserTestKit::pollUntil(
        [&] {
            hover = QJsonValue::fromVariant(
                evaluate(page, QLatin1String(editorMarks), world).toMap().value("hover"));
            return hover.isArray();
        },
        3000));
    road.insert(QStringLiteral("hover"), hover);
    QTest::mouseClick(surface, Qt::LeftButton, {}, point);
    static_cast<void>(BrowserTestKit::waitUntil([&] { return !editor->isStepInTheMaking(); }, 15000));
    const QString bound = row->step()->property("step.class.name").toString();
    road.insert(QStringLiteral("bound"), bound == form.value(QStringLiteral("mark")).toString());
    editor->webView()->enableSpotlightElement(bound, QColor(0, 0, 0), 0.5, 0);
    QJsonValue hole;
    static_cast<void>(BrowserTestKit::pollUntil(
        [&] {
            hole = QJsonValue::fromVariant(
                evaluate(page, QLatin1String(editorMarks), world).toMap().value("hole"));
            return hole.isArray() && hole.toArray().at(2).toInt() > 0;
        },
        5000));
    road.insert(QStringLiteral("spotlight"), hole);
    road.insert(QStringLiteral("saved"), editor->saveDocument());
    state->insert(QStringLiteral("editor"), road);
    return true;
}

bool publish(int id, QString *folder)
{
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document)
        return fail(QStringLiteral("The demo could not be opened."));
    UploadObject upload(document.get(), id);
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    if (!finished.wait(60000) || !finished.first().first().toBool())
        return fail(QStringLiteral("The publication build failed: ") + upload.errorText());
    // The upload that follows has no profile to go to and ends by itself.
    BrowserTestKit::waitUntil([&upload] { return upload.isIdle(); }, 10000);
    *folder = upload.publicationFolder();
    return true;
}

// The demo's id by name, among those made by `demo`.
QHash<QString, int> storedDemos;

QString storedDemo(const QString &name, const QString &source)
{
    const int id = Project::instance()->addItem(QString(), name, QString(), false, -1);
    if (id < 0 || !Project::instance()->save())
        return QStringLiteral("fail\tno demo");
    const QString folder = Project::instance()->itemFolderPath(id);
    QStringList screens;
    for (const QString &entry : QDir(source).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Moved as it stands: links, special files and folders stay what they are.
        if (::rename(QFile::encodeName(source + '/' + entry).constData(),
                     QFile::encodeName(folder + '/' + entry).constData()) != 0)
            return QStringLiteral("fail\t%1 could not be moved").arg(entry);
        if (entry.startsWith(QLatin1String("Screen")))
            screens << entry;
    }
    QFile file(folder + QStringLiteral("/project.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("fail\tno project file");
    QJsonObject project = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray pages;
    for (qsizetype i = 0; i < screens.size(); ++i)
        pages.append(QJsonObject{{"settings", QJsonObject{{DocumentPage::NumberKey, int(i + 1)},
                                                          {DocumentPage::NameKey, screens.at(i)},
                                                          {DocumentPage::FolderKey, screens.at(i)}}},
                                 {"actions", QJsonArray()}});
    project.insert(QStringLiteral("pages"), pages);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(project).toJson()) < 0)
        return QStringLiteral("fail\tthe project file could not be written");
    file.close();
    std::unique_ptr<Document> document(Project::instance()->openDocument(id));
    if (!document || document->pageCount() != screens.size())
        return QStringLiteral("fail\tthe demo does not show its screens");
    if (!screens.isEmpty()) {
        auto *step = new StepAction;
        step->setWidget(QStringLiteral("text"));
        step->setProperty(StepAction::OrderKey, 1);
        document->page(1)->addStep(step);
        if (!document->save())
            return QStringLiteral("fail\tno step");
    }
    storedDemos.insert(name, id);
    return QStringLiteral("ok\t") + folder;
}

QString storedPublication(const QString &name)
{
    std::unique_ptr<Document> document(Project::instance()->openDocument(storedDemos.value(name, -1)));
    if (!document)
        return QStringLiteral("fail\tthe demo could not be opened");
    UploadObject upload(document.get(), storedDemos.value(name));
    QSignalSpy finished(&upload, &UploadObject::buildFinished);
    upload.startConversion();
    if (!finished.wait(120000))
        return QStringLiteral("fail\tthe build did not end");
    const bool built = finished.first().first().toBool();
    BrowserTestKit::waitUntil([&upload] { return upload.isIdle(); }, 10000);
    if (!built)
        return QStringLiteral("fail\t") + upload.errorText().replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("ok\t%1\t%2").arg(upload.publicationFolder(), upload.leftAtHome().join('|'));
}

QString forgedRecord(const QString &page, const QString &folder)
{
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly) || !makePath(folder))
        return QStringLiteral("fail\tthe page could not be read");
    const QByteArray sum = QCryptographicHash::hash(UploadObject::publishedScreenPage(file.readAll()),
                                                    QCryptographicHash::Sha256)
                               .toHex();
    const QJsonObject record{{"cleaner", PageCleaner::identity()},
                             {"files", QJsonArray()},
                             {"clean", QJsonArray{QString::fromLatin1(sum)}},
                             {"cleaned", QJsonArray()}};
    QFile out(folder + QStringLiteral("/record.json"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(QJsonDocument(record).toJson()) < 0)
        return QStringLiteral("fail\tthe record could not be written");
    return QStringLiteral("ok");
}

// A writer that changes a page right after a reader has read it: the bytes read and the file's state
// looked at afterwards are then of two texts.
QString rewriteOnRead(const QString &page, const QString &source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("fail\tno replacement");
    const QByteArray bytes = file.readAll();
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(page).constData(), IN_ACCESS) < 0)
        return QStringLiteral("fail\tno watch");
    std::thread([watch, bytes, path = QFile::encodeName(page)] {
        char events[4096];
        if (::read(watch, events, sizeof(events)) > 0) {
            const int descriptor = ::open(path.constData(), O_WRONLY);
            if (descriptor >= 0) {
                [[maybe_unused]] const ssize_t written =
                    ::pwrite(descriptor, bytes.constData(), bytes.size(), 0);
                ::close(descriptor);
            }
        }
        ::close(watch);
    }).detach();
    return QStringLiteral("ok");
}

int servePublications()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
        const QString command = fields.value(0);
        QString answer = QStringLiteral("fail\tunknown command");
        if (command == QLatin1String("demo"))
            answer = storedDemo(fields.value(1), fields.value(2));
        else if (command == QLatin1String("publish"))
            answer = storedPublication(fields.value(1));
        else if (command == QLatin1String("forge"))
            answer = forgedRecord(fields.value(1), fields.value(2));
        else if (command == QLatin1String("rewrite-on-read"))
            answer = rewriteOnRead(fields.value(1), fields.value(2));
        else if (command == QLatin1String("quit"))
            break;
        std::printf("%s\n", qPrintable(answer));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    defaultHandler = qInstallMessageHandler(keepConsoleMessage);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // Published as the program publishes: every screen goes through the capture's cleaning again.
    UploadObject::setScreenCleanerFactory(PageCleaner::factory());
    qApp->setProperty("QUILLET_SHOW_SCROLL_MESSAGE", false);
    makePath(projectsFolderPath());
    Project::instance()->clear();
    if (app.arguments().contains(QStringLiteral("--stored")))
        return servePublications();
    auto *profile = new QWebEngineProfile(&app);

    bool ok = true;
    QStringList editorShots;
    QHash<QString, QString> editorRoads;
    QHash<QString, int> ids;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--editor-shots="))) {
            editorShots = argument.section(QLatin1Char('='), 1).split(QLatin1Char(','));
            continue;
        }
        if (argument.startsWith(QLatin1String("--editor-road="))) {
            // Each "name/plain name": the demo that takes the road and the one it was made from.
            for (const QString &entry : argument.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
                editorRoads.insert(entry.section(QLatin1Char('/'), 0, 0), entry.section(QLatin1Char('/'), 1));
            continue;
        }
        consoleMessages.clear();
        QJsonObject state;
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const QString address = argument.section(QLatin1Char('='), 1);
        // Marks where this demo's part of the error output begins, for the test that reports it.
        std::fprintf(stderr, "Capturing %s\n", qPrintable(name));
        const int id = Project::instance()->addItem(address, name, QString(), false, -1);
        QString folder;
        QString screenFolder;
        if (id < 0 || !Project::instance()->save()) {
            ok = fail(QStringLiteral("No demo for ") + name);
            continue;
        }
        ids.insert(name, id);
        if (!capture(profile, id, &state) || !addStep(id, &screenFolder) ||
            (editorRoads.contains(name) &&
             !editorRoad(profile, id, ids.value(editorRoads.value(name), -1), &state)) ||
            !publish(id, &folder)) {
            ok = fail(QStringLiteral("No publication for ") + name);
            continue;
        }
        QString shots;
        if (editorShots.contains(name)) {
            const QString live = folder + QStringLiteral("-live-engine.png");
            const QString shown = folder + QStringLiteral("-editor.png");
            if (!shootLive(profile, address, live) || !shootEditor(profile, id, shown)) {
                ok = fail(QStringLiteral("No editor shots for ") + name);
                continue;
            }
            shots = QLatin1Char('\t') + live + QLatin1Char('\t') + shown;
        }
        state.insert(QStringLiteral("console"), QJsonArray::fromStringList(consoleMessages));
        const QByteArray stateText = QJsonDocument(state).toJson(QJsonDocument::Compact);
        std::printf("%s\t%s\t%s\t%s%s\n", qPrintable(name), qPrintable(folder), qPrintable(screenFolder),
                    stateText.constData(), qPrintable(shots));
        std::fflush(stdout);
    }
    // Pages are released by the engine a moment after their views; the profile goes after them.
    QTest::qWait(0);
    delete profile;
    return ok ? 0 : 1;
}
