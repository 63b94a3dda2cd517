// The editor's side of the step preview on a real page: the box follows its element as the page
// scrolls, the highlight rectangle's looks, and the backdrop drawn by the page scripts.

#include "browser/JavascriptObject.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/PreviewPlacement.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "widgets/MessageBox.h"

#include "BrowserTestKit.h"
#include "EditorFixture.h"
#include "TestHome.h"

#include <QPainterPath>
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

// A page that does not scroll, with a panel whose element lies below what it shows, the same in a panel
// hidden in another panel, and small elements against each edge of the view.
QByteArray panelScreenHtml()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; overflow: hidden; }"
        ".panel { position: absolute; overflow: auto; } .tall { position: relative; height: 2000px; }"
        ".mark { position: absolute; background: #ccc; }</style></head><body>"
        "<div class=\"panel\" style=\"left: 40px; top: 40px; width: 250px; height: 250px\"><div "
        "class=\"tall\">"
        "<div class=\"mark quilletClass1-1\" style=\"left: 20px; top: 1200px; width: 120px; height: "
        "30px\">A</div>"
        "</div></div>"
        "<div class=\"panel\" style=\"left: 340px; top: 60px; width: 300px; height: 250px\"><div "
        "class=\"tall\">"
        "<div class=\"panel\" style=\"left: 10px; top: 1000px; width: 250px; height: 200px\"><div "
        "class=\"tall\">"
        "<div class=\"mark quilletClass1-2\" style=\"left: 20px; top: 1500px; width: 120px; height: "
        "30px\">B</div>"
        "</div></div></div></div>"
        "<div class=\"mark quilletClass1-3\" style=\"left: 400px; top: 4px; width: 24px; height: "
        "24px\"></div>"
        "<div class=\"mark quilletClass1-4\" style=\"left: 300px; bottom: 4px; width: 24px; height: "
        "24px\"></div>"
        "<div class=\"mark quilletClass1-5\" style=\"left: 4px; top: 330px; width: 24px; height: "
        "24px\"></div>"
        "<div class=\"mark quilletClass1-6\" style=\"right: 4px; top: 330px; width: 24px; height: "
        "24px\"></div>"
        "</body></html>");
}

// The first page's first panel below the fold of a long page.
QByteArray longPanelScreenHtml()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><style>body { margin: 0; height: 3000px; position: relative; }"
        ".panel { position: absolute; overflow: auto; } .tall { position: relative; height: 2000px; }"
        "</style></head><body>"
        "<div class=\"panel\" style=\"left: 40px; top: 1500px; width: 250px; height: 250px\"><div "
        "class=\"tall\">"
        "<div class=\"quilletClass1-1\" style=\"position: absolute; left: 20px; top: 1200px; width: 120px; "
        "height: 30px\">A</div></div></div></body></html>");
}

// Whether the element of that class shows whole: inside the view and inside every part around it that
// scrolls.
const char *const elementShownScript =
    "(() => { const element = document.querySelector('.%1'); let r = element.getBoundingClientRect();"
    "let shown = { l: r.left, t: r.top, r: r.right, b: r.bottom };"
    "for (let up = element.parentElement; up; up = up.parentElement) {"
    "  if (!/(auto|scroll)/.test(getComputedStyle(up).overflow)) continue;"
    "  const p = up.getBoundingClientRect(); const l = p.left + up.clientLeft, t = p.top + up.clientTop;"
    "  shown = { l: Math.max(shown.l, l), t: Math.max(shown.t, t), r: Math.min(shown.r, l + up.clientWidth),"
    "    b: Math.min(shown.b, t + up.clientHeight) }; }"
    "shown = { l: Math.max(shown.l, 0), t: Math.max(shown.t, 0), r: Math.min(shown.r, innerWidth),"
    "  b: Math.min(shown.b, innerHeight) };"
    "return shown.r - shown.l >= r.width - 1 && shown.b - shown.t >= r.height - 1; })()";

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
    void elementComesIntoViewWithTheBoxBesideIt_data();
    void elementComesIntoViewWithTheBoxBesideIt();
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
        evaluate(view->page(), QStringLiteral("window.scrollTo(0, 99999); window.scrollY > 0")).toBool(),
        10000);
    view->showStepHighlightWidget(QStringLiteral("quilletClass1-3"));
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_editor->highlightWidget(), 10000);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && !preview->elementRect().isEmpty(), 10000);
    // The page's scroll reaches the editor on its own way: the box turns once it is known.
    QUILLET_TRY_COMPARE_WITH_TIMEOUT(preview->shownArrow().position, QStringLiteral("bottom"), 10000);
    const QRect element = m_editor->highlightWidget()->geometry();
    QCOMPARE(preview->pos(), QPoint(element.x(), element.y() - preview->height() - 16));
    QCOMPARE(m_step->box()->arrowPosition(), QStringLiteral("top"));
}

void TestEditorPreview::elementComesIntoViewWithTheBoxBesideIt_data()
{
    QTest::addColumn<bool>("longPage");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::newRow("below a scrolled panel of a page that does not scroll") << false << "quilletClass1-1"
                                                                           << "top"
                                                                           << "center";
    QTest::newRow("the same panel in a long page") << true << "quilletClass1-1"
                                                   << "top"
                                                   << "center";
    QTest::newRow("in a panel hidden in another panel") << false << "quilletClass1-2"
                                                        << "top"
                                                        << "left";
    QTest::newRow("at the view's top edge") << false << "quilletClass1-3"
                                            << "left"
                                            << "left";
    QTest::newRow("at the view's bottom edge") << false << "quilletClass1-4"
                                               << "left"
                                               << "right";
    QTest::newRow("at the view's left edge") << false << "quilletClass1-5"
                                             << "bottom"
                                             << "right";
    QTest::newRow("at the view's right edge") << false << "quilletClass1-6"
                                              << "top"
                                              << "left";
}

// Opening a step brings its element into view through every part of the page that scrolls it, then the
// page itself; the box stands beside it within the view and its arrow's tip ends on it.
void TestEditorPreview::elementComesIntoViewWithTheBoxBesideIt()
{
    QFETCH(bool, longPage);
    QFETCH(QString, className);
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    m_id = EditorFixture::makeDemo(QStringLiteral("Panels"),
                                   {longPage ? longPanelScreenHtml() : panelScreenHtml()});
    QVERIFY(m_id > 0);
    openEditorOnStep(QStringLiteral("walkthrough"));
    m_step->setClass(1, className);
    m_step->box()->setArrowPosition(position);
    m_step->box()->setArrowAlignment(alignment);
    m_step->box()->setProperty("box.style.stroke.size", 2);
    WebView *view = m_editor->webView();
    PreviewOverlayWidget *preview = m_editor->preview();
    m_editor->followStepElement(className);
    m_editor->onUpdateWidgetPreview();

    QUILLET_TRY_VERIFY_WITH_TIMEOUT(
        evaluate(view->page(), QString::fromLatin1(elementShownScript).arg(className)).toBool(), 10000);
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(m_editor->highlightWidget() && preview->isVisible(), 10000);
    // Beside the element and within the view, its arrow's tip on the element, once the page is still.
    QString fault;
    const auto placed = [&] {
        const QRect element = m_editor->highlightWidget()->geometry();
        const QRect box = preview->geometry();
        if (!QRect(QPoint(0, 0), view->size()).contains(box)) {
            fault = QStringLiteral("box out of the view");
            return false;
        }
        const int gapX = std::max(box.left() - element.right(), element.left() - box.right()) - 1;
        const int gapY = std::max(box.top() - element.bottom(), element.top() - box.bottom()) - 1;
        const bool besideX = gapX >= 0 && gapX <= 40 && gapY < 0;
        const bool besideY = gapY >= 0 && gapY <= 40 && gapX < 0;
        if (!besideX && !besideY) {
            fault = QStringLiteral("box not beside the element");
            return false;
        }
        const PreviewPlacement::Arrow arrow = preview->shownArrow();
        const QPainterPath path =
            PreviewPlacement::boxOutline(arrow.position, arrow.alignment, 2, m_step->box()->cornerRadius(),
                                         preview->size(), preview->arrowOffset());
        const bool acrossX =
            arrow.position == QLatin1String("top") || arrow.position == QLatin1String("bottom");
        const int sign =
            arrow.position == QLatin1String("top") || arrow.position == QLatin1String("left") ? -1 : 1;
        QPointF tip = path.elementAt(0);
        for (int i = 1; i < path.elementCount(); ++i) {
            const QPointF p = path.elementAt(i);
            if (sign * (acrossX ? p.y() - tip.y() : p.x() - tip.x()) > 0)
                tip = p;
        }
        const qreal along = acrossX ? box.x() + tip.x() : box.y() + tip.y();
        const int start = acrossX ? element.x() : element.y();
        const int end = start + (acrossX ? element.width() : element.height());
        fault = QStringLiteral("arrow's tip at %1, element %2..%3").arg(along).arg(start).arg(end);
        return along >= start && along <= end;
    };
    QVERIFY2(BrowserTestKit::waitUntil(placed, 10000), qPrintable(fault));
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
