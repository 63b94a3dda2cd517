// The editor's side of the step preview on a real page: the box follows its element as the page
// scrolls, the highlight rectangle's looks, and the backdrop drawn by the page scripts.

#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/PreviewOverlayWidget.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "widgets/MessageBox.h"

#include "BrowserTestKit.h"
#include "EditorFixture.h"
#include "TestHome.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

namespace {

// A long page whose element sits 600 pixels down, so the page can scroll it past the top, and another
// 20 pixels above the page's end, where no box fits below it.
QByteArray longScreenHtml()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><style>body { margin: 0; height: 3000px; }"
                             "#target { position: absolute; left: 200px; top: 600px; width: 120px; "
                             "height: 40px; } #last { position: absolute; left: 200px; top: 2940px; "
                             "width: 120px; height: 40px; }</style></head><body>"
                             "<p class=\"quilletClass1-1\">Top</p>"
                             "<button id=\"target\" class=\"quilletClass1-2\">Open</button>"
                             "<button id=\"last\" class=\"quilletClass1-3\">Last</button>"
                             "</body></html>");
}

// The screen's own world runs nothing in the editor; the program's scripts live in the isolated one.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    return BrowserTestKit::evaluate(page, script, JavascriptObject::scriptWorld);
}

} // namespace

class TestEditorPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewFollowsTheElementOnScroll();
    void previewStandsWhereTheDemoCanReachIt();
    void highlightRectangleLooks_data();
    void highlightRectangleLooks();
    void backdropThroughThePageScripts();
    void floatingStepIsCentredAndIgnoresReports();

private:
    void openEditorOnStep(const QString &widget);

    QWebEngineProfile *m_profile = nullptr;
    EditorView *m_editor = nullptr;
    std::unique_ptr<StepAction> m_step;
    int m_id = -1;
};

void TestEditorPreview::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    m_profile = new QWebEngineProfile(this);
}

void TestEditorPreview::init()
{
    MessageBox::setNextAnswer(QMessageBox::Ok);
    m_id = EditorFixture::makeDemo(QStringLiteral("Preview"), {longScreenHtml()});
    QVERIFY(m_id > 0);
}

void TestEditorPreview::cleanup()
{
    delete m_editor;
    m_editor = nullptr;
    m_step.reset();
    MessageBox::clearNextAnswer();
}

void TestEditorPreview::openEditorOnStep(const QString &widget)
{
    m_editor = EditorFixture::openEditor(m_profile, m_id);
    QVERIFY2(EditorFixture::waitForLoad(m_editor), "The editor's screen did not load");

    m_step = std::make_unique<StepAction>();
    m_step->setWidget(widget);
    m_step->setClass(2, QStringLiteral("quilletClass1-2"));
    m_step->addDefaultTextItem();
    m_editor->m_pCurrentStep = m_step.get();
    m_editor->onUpdateWidgetPreview();
}

void TestEditorPreview::previewFollowsTheElementOnScroll()
{
    openEditorOnStep(QStringLiteral("tooltip"));
    m_step->box()->setArrowPosition(QStringLiteral("top"));
    m_step->box()->setArrowAlignment(QStringLiteral("left"));
    WebView *view = m_editor->webView();
    PreviewOverlayWidget *preview = m_editor->preview();
    QVERIFY(preview);

    view->showStepHighlightWidget(QStringLiteral("quilletClass1-2"));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_editor->highlightWidget(), 10000);
    QUILLET_TRY_COMPARE(m_editor->highlightWidget()->geometry(), QRect(200, 600, 120, 40));
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->elementRect(), QRect(200, 600, 120, 40));
    // Arrow on top at the left end: the box's left edge on the element's, 16 pixels below it.
    QCOMPARE(preview->pos(), QPoint(200, 656));

    evaluate(view->page(), QStringLiteral("window.scrollTo(0, 450)"));
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(m_editor->highlightWidget()->geometry(), QRect(200, 150, 120, 40),
                                     10000);
    QCOMPARE(preview->pos(), QPoint(200, 206));

    // A property change re-places the box against the element where it is now.
    m_step->box()->setArrowPosition(QStringLiteral("bottom"));
    m_editor->pageChanged();
    QCOMPARE(preview->pos(), QPoint(200, 150 - preview->height() - 16));
}

// Below an element near the page's end a box would stand past it, out of the visitor's reach: the editor
// shows it above the element, its arrow turned, as the published demo stands it.
void TestEditorPreview::previewStandsWhereTheDemoCanReachIt()
{
    openEditorOnStep(QStringLiteral("tooltip"));
    m_step->setClass(3, QStringLiteral("quilletClass1-3"));
    m_step->box()->setArrowPosition(QStringLiteral("top"));
    m_step->box()->setArrowAlignment(QStringLiteral("left"));
    WebView *view = m_editor->webView();
    PreviewOverlayWidget *preview = m_editor->preview();
    // Scrolled to the page's end once its height is laid out.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(
        evaluate(view->page(), QStringLiteral("window.scrollTo(0, 99999); window.scrollY > 0")).toBool(), 10000);
    view->showStepHighlightWidget(QStringLiteral("quilletClass1-3"));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_editor->highlightWidget(), 10000);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && !preview->elementRect().isEmpty(), 10000);
    // The page's scroll reaches the editor on its own way: the box turns once it is known.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(preview->shownArrow().position, QStringLiteral("bottom"), 10000);
    const QRect element = m_editor->highlightWidget()->geometry();
    QCOMPARE(preview->pos(), QPoint(element.x(), element.y() - preview->height() - 16));
    QCOMPARE(m_step->box()->arrowPosition(), QStringLiteral("top"));
}

void TestEditorPreview::highlightRectangleLooks_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("half white") << true << QColor(255, 255, 255, 128)
                                << "background-color: rgba(255,255,255,0.5); border: 3px solid "
                                   "rgba(89,79,153,1.0)";
    QTest::newRow("alpha 64 has one decimal") << true << QColor(10, 20, 30, 64)
                                              << "background-color: rgba(10,20,30,0.3); border: 3px solid "
                                                 "rgba(89,79,153,1.0)";
    QTest::newRow("off") << false << QColor(255, 255, 255, 128) << QString();
}

void TestEditorPreview::highlightRectangleLooks()
{
    QFETCH(bool, on);
    QFETCH(QColor, fill);
    QFETCH(QString, sheet);
    openEditorOnStep(QStringLiteral("walkthrough"));
    StepBackgroundProperties *background = m_step->background();
    background->setProperty("highlight", on);
    background->setProperty("highlight.fill.color", fill);

    m_editor->webView()->showStepHighlightWidget(QStringLiteral("quilletClass1-2"));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_editor->highlightWidget(), 10000);
    QWidget *highlight = m_editor->highlightWidget();
    QCOMPARE(highlight->isVisible(), on);
    if (on)
        QCOMPARE(highlight->styleSheet(), sheet);

    // Switched the other way on the Background page: the rectangle follows with the current colours.
    background->setProperty("highlight", !on);
    m_editor->onUpdateOverlayHighlightColor();
    QCOMPARE(highlight->isVisible(), !on);
    // A later position report moves the rectangle but leaves its looks.
    const QString looks = highlight->styleSheet();
    m_editor->elementPositionChanged(5, 6, 7, 8);
    QCOMPARE(highlight->geometry(), QRect(5, 6, 7, 8));
    QCOMPARE(highlight->styleSheet(), looks);
}

void TestEditorPreview::backdropThroughThePageScripts()
{
    openEditorOnStep(QStringLiteral("tooltip"));
    QWebEnginePage *page = m_editor->webView()->page();
    const QString overlays =
        QStringLiteral("String(document.querySelectorAll('.quillet-blur-overlay').length)");
    m_step->background()->setProperty("background", true);
    m_editor->onUpdateWebViewBackground();
    // Four panes around the element dim the rest of the page.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(evaluate(page, overlays).toString(), QStringLiteral("4"), 10000);
    m_step->background()->setProperty("background", false);
    m_editor->onUpdateWebViewBackground();
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(evaluate(page, overlays).toString(), QStringLiteral("0"), 10000);
}

void TestEditorPreview::floatingStepIsCentredAndIgnoresReports()
{
    openEditorOnStep(QStringLiteral("text"));
    PreviewOverlayWidget *preview = m_editor->preview();
    WebView *view = m_editor->webView();
    QVERIFY(preview->isVisible());
    const QPoint centred(view->width() / 2 - preview->width() / 2,
                         view->height() / 2 - preview->height() / 2);
    QCOMPARE(preview->pos(), centred);
    m_editor->elementPositionChanged(10, 10, 50, 20);
    QVERIFY(!m_editor->highlightWidget());
    QCOMPARE(preview->pos(), centred);
}

QTEST_MAIN(TestEditorPreview)
#include "TestEditorPreview.moc"
