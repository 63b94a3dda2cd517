// The step preview box: placement beside the element, the outline with its arrow, the frame, the
// contents, and one painted box per step type against a committed reference image.
//
// Regenerate the reference images after an intended change of the look (then view them before
// committing):
//   QUILLET_UPDATE_PREVIEW_REFERENCES=1 tests/support/run-test.sh build/tests/editor/TestPreviewOverlay \
//       referenceImages
// The images are written to tests/data/preview/<type>.png.

#include "app/Startup.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/PreviewPlacement.h"
#include "editor/PreviewPulseWidget.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/PropertyObject.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"

#include "TestHome.h"

#include <QDir>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using PreviewPlacement::Arrow;
using PreviewPlacement::Placement;

namespace {

// Folder of the committed reference images, one PNG per step type. The path comes from a string
// macro set at build time. referenceImages reads from it and, when asked to regenerate, writes to
// it.
const QString ReferenceFolder = QStringLiteral(QUILLET_PREVIEW_REFERENCE_DIR);

// Returns the style sheet of the preview's inner frame. The arrow's padding and the border's room
// appear there as text such as "padding-left: 10px" or "border: none", so the sheet checks below
// match on substrings of it.
QString boxSheet(const PreviewOverlayWidget &preview)
{
    return preview.frame->styleSheet();
}

// Builds a bare step whose widget string picks the step type ("tooltip", "walkthrough", "text",
// "lead", "image", "video"). Every other setting keeps the step's defaults, which the size checks
// below rely on, for instance the 180-pixel box width.
std::unique_ptr<StepAction> newStep(const QString &widget)
{
    auto step = std::make_unique<StepAction>();
    step->setWidget(widget);
    return step;
}

// Appends a text item with a fixed font, size and colour, so a label's height and painted look do
// not depend on defaults. The order decides where the item shows: with orders 1 and 3 and no 2,
// textsShowInOrderWithoutGaps expects only the first to get a label.
void addTextItem(StepAction &step, const QString &text, int order)
{
    auto *item = new StepTextItem;
    item->setText(text, false);
    item->setFont(QStringLiteral("Montserrat"));
    item->setProperty("text.item.font.size", 10);
    item->setFontColor(QColor(0x27, 0x27, 0x27));
    item->setOrder(order);
    step.textItems().append(item);
}

// Pixels whose channels all lie within the tolerance of the reference count as equal; antialiasing and
// font hinting may differ a little between machines, the box and its parts may not.
double differingShare(const QImage &actual, const QImage &reference, int tolerance)
{
    // Both images are brought to 32-bit ARGB so that each scan line can be read as an array of
    // QRgb. The caller compares the sizes first, so the loops use the actual image's width and
    // height for both images.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = lineA[x];
            const QRgb q = lineB[x];
            // A pixel counts as differing when any one of its four channels is off by more than
            // the tolerance. With 48, a red channel off by 48 while the others match still counts
            // as equal, and one off by 49 does not.
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++differing;
        }
    }
    // Returns the share of differing pixels, not their count. The render is 340 x 420, which is
    // 142,800 pixels, so the 1 % limit in referenceImages allows up to 1,428 differing pixels.
    return double(differing) / (double(a.width()) * a.height());
}

} // namespace

// Qt Test driver for the step preview. Each _data function feeds rows to the slot of the same
// name. The placement checks call the free PreviewPlacement functions directly. The others build a
// PreviewOverlayWidget for a step, call updateDesign and then read its size, its frame's sheet,
// its child labels or its painted pixels.
class TestPreviewOverlay : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot. It checks the temporary home, loads the embedded fonts
    // and builds the document with one page and its asset pictures. media,
    // storedSizesAreHeldToTheirFields, refreshShowsEveryEdit and referenceImages all reach those
    // pictures through m_document.
    void initTestCase();

    void placement_data();
    void placement();
    void boxStandsWithinReach_data();
    void boxStandsWithinReach();
    void slidArrowEndsOnTheElement_data();
    void slidArrowEndsOnTheElement();
    void arrowShowsOnTheSideTheBoxStands_data();
    void arrowShowsOnTheSideTheBoxStands();
    void arrowCountsOnlyForAnchoredSteps_data();
    void arrowCountsOnlyForAnchoredSteps();
    void pulsePlacement_data();
    void pulsePlacement();
    void pulseShowsOnAnchoredSteps_data();
    void pulseShowsOnAnchoredSteps();
    void pulseRestsAfterItsCycles_data();
    void pulseRestsAfterItsCycles();
    void outline_data();
    void outline();
    void boxPen_data();
    void boxPen();
    void editedTextKeepsTheStoredBodyFont();
    void richTextTakesTheItemFont_data();
    void richTextTakesTheItemFont();

    void frameSizeAndSheet_data();
    void frameSizeAndSheet();
    void arrowBoxIsPaintedWithItsOutline();
    void plainBoxIsPainted();
    void dropShadowIsUpdatedNotStacked();
    void progressBar_data();
    void progressBar();
    void textsShowInOrderWithoutGaps();
    void fixedButtonIcons();
    void media_data();
    void media();
    void storedSizesAreHeldToTheirFields_data();
    void storedSizesAreHeldToTheirFields();
    void customButtonsShareTheRow();
    void inputFields();
    void refreshShowsEveryEdit();

    // One row per step type. stepOfType builds the showcase step, render paints it over a plain
    // page, and the image is held against the stored PNG of that type.
    void referenceImages_data();
    void referenceImages();

private:
    // Builds the showcase step for one type with the settings that the reference image of that
    // type shows.
    std::unique_ptr<StepAction> stepOfType(const QString &type);
    // Paints the step in a preview over a plain page and returns the whole page's image, shadow
    // included.
    QImage render(StepAction *step);

    // Temporary folder that holds the document and its page folders. QTemporaryDir removes it when
    // the test object is destroyed.
    QTemporaryDir m_folder;
    // Document shared by the media slots. It is created in initTestCase and holds page 1, whose
    // assets folder contains the two pictures.
    std::unique_ptr<Document> m_document;
};

void TestPreviewOverlay::initTestCase()
{
    // Stops the run at once unless TestSupport reports a temporary home folder, before fonts or
    // files are touched.
    QVERIFY(TestSupport::homeIsTemporary());
    // The program's own fonts, as the editor shows them.
    registerEmbeddedFonts();
    // The temporary folder must exist, since the document folder, the page folder and its assets
    // are all made inside it.
    QVERIFY(m_folder.isValid());
    m_document = std::make_unique<Document>();
    m_document->setFolderPath(m_folder.path());
    // Creates one page and names its folder as screen 1. Media are found only for page 1: media
    // switches to page 5 to see the slot stay empty.
    DocumentPage *page = m_document->createPage();
    page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(1));
    // Assets live in the page folder's "assets" subfolder. mkpath creates the page folder along
    // with it.
    const QString assets = page->folderPath(m_folder.path()) + QStringLiteral("/assets");
    QVERIFY(QDir().mkpath(assets));

    // A picture with a plain left half and a striped right half, to see scaling and clipping.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x2E, 0x86, 0xC1));
    // Paints orange stripes 20 pixels wide every 40 pixels from x = 200, so columns 200–219,
    // 240–259, … 360–379 turn orange. The media checks sample at a quarter of the width, which
    // stays in the plain blue left half.
    for (int x = 200; x < 400; x += 40)
        for (int y = 0; y < 200; ++y)
            for (int i = 0; i < 20; ++i)
                picture.setPixel(x + i, y, qRgb(0xF5, 0xB0, 0x41));
    QVERIFY(picture.save(assets + QStringLiteral("/photo_20261213_101010.png")));
    // A 320 x 180 still saved under the video's file name with "_screenshot.png" added. The
    // video-file row of media expects it as the thumbnail.
    QImage still(320, 180, QImage::Format_RGB32);
    still.fill(QColor(0x1D, 0x6F, 0x42));
    QVERIFY(still.save(assets + QStringLiteral("/clip_20261213_101010.mp4_screenshot.png")));
}

// Each row gives the arrow switch, its side and alignment, whether the step is anchored to an
// element, whether a position is expected at all, and the expected top-left corner of the box.
void TestPreviewOverlay::placement_data()
{
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<bool>("anchored");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QPoint>("expected");

    // Element at (100, 200), 80 x 40; box 300 x 150; view 800 x 600.
    QTest::newRow("top left") << true << "top"
                              << "left" << true << true << QPoint(100, 256);
    // A top arrow stands the box below the element with a 16-pixel gap: y = 200 + 40 + 16 = 256.
    // The alignment lines up left edges, centres or right edges: centre gives 140 - 150 = -10,
    // right gives 180 - 300 = -120. The negative x values show that boxPosition does not pull the
    // box into the view.
    QTest::newRow("top center") << true << "top"
                                << "center" << true << true << QPoint(-10, 256);
    QTest::newRow("top right") << true << "top"
                               << "right" << true << true << QPoint(-120, 256);
    // A bottom arrow stands the box above the element with the same gap: y = 200 - 150 - 16 = 34,
    // with x as for the top rows.
    QTest::newRow("bottom left") << true << "bottom"
                                 << "left" << true << true << QPoint(100, 34);
    QTest::newRow("bottom center") << true << "bottom"
                                   << "center" << true << true << QPoint(-10, 34);
    QTest::newRow("bottom right") << true << "bottom"
                                  << "right" << true << true << QPoint(-120, 34);
    // A side arrow stands the box beside the element, at x = 180 + 16 = 196 for "left" and 100 -
    // 300 - 16 = -216 for "right". The alignment then lines up bottoms (240 - 150 = 90), centres
    // (220 - 75 = 145) or tops (200). On the left side "left" means bottoms; on the right side it
    // means tops.
    QTest::newRow("left left: bottoms") << true << "left"
                                        << "left" << true << true << QPoint(196, 90);
    QTest::newRow("left center") << true << "left"
                                 << "center" << true << true << QPoint(196, 145);
    QTest::newRow("left right: tops") << true << "left"
                                      << "right" << true << true << QPoint(196, 200);
    QTest::newRow("right left: tops") << true << "right"
                                      << "left" << true << true << QPoint(-216, 200);
    QTest::newRow("right center") << true << "right"
                                  << "center" << true << true << QPoint(-216, 145);
    QTest::newRow("right right: bottoms") << true << "right"
                                          << "right" << true << true << QPoint(-216, 90);
    // With the arrow off, an anchored box ignores side and alignment and stands centred below the
    // element, like the top centre row. A floating box is centred in the view: (800 - 300) / 2 =
    // 250 and (600 - 150) / 2 = 225.
    QTest::newRow("arrow off, anchored: centred below") << false << "left"
                                                        << "right" << true << true << QPoint(-10, 256);
    QTest::newRow("arrow off, floating: centred in the view") << false << "top"
                                                              << "left" << false << true << QPoint(250, 225);
    // A side or alignment that is not one of the known words gives no position at all. The match
    // is case-sensitive, so "Center" fails where "center" works.
    QTest::newRow("unknown position stays") << true << "middle"
                                            << "left" << true << false << QPoint();
    QTest::newRow("unknown alignment stays") << true << "top"
                                             << "Center" << true << false << QPoint();
}

// Fills a Placement with the row's arrow and a fixed element, box and view, then compares
// boxPosition's optional result with the row.
void TestPreviewOverlay::placement()
{
    QFETCH(bool, arrow);
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    QFETCH(bool, anchored);
    QFETCH(bool, placed);
    QFETCH(QPoint, expected);

    Placement placement;
    placement.arrow = Arrow{arrow, position, alignment};
    placement.anchored = anchored;
    placement.element = QRect(100, 200, 80, 40);
    placement.box = QSize(300, 150);
    placement.view = QSize(800, 600);
    const std::optional<QPoint> position_ = PreviewPlacement::boxPosition(placement);
    // Presence is compared first, so a missing position is never dereferenced.
    QCOMPARE(position_.has_value(), placed);
    if (placed)
        QCOMPARE(*position_, expected);
}

// Rows for reachableBox, which, unlike boxPosition, may turn the box to the opposite side or slide
// it to keep it reachable. roomBelow is how far the page can still scroll down.
void TestPreviewOverlay::boxStandsWithinReach_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<QRect>("element");
    QTest::addColumn<int>("roomBelow");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<QString>("side");

    // Box 300 x 150; view 800 x 600; the page scrolled to its top.
    QTest::newRow("in the view: as the author placed it")
        << "top"
        << "left" << QRect(100, 200, 80, 40) << 0 << QPoint(100, 256) << "top";
    // Placed below, the box would end at 556 + 150 = 706, past the 600-pixel view. The 300 pixels
    // of scroll room below bring it within reach, so it stays where the author put it.
    QTest::newRow("below the view, the page scrolls to it: it stays")
        << "top"
        << "left" << QRect(100, 500, 80, 40) << 300 << QPoint(100, 556) << "top";
    // Without scroll room the box turns above the element: 500 - 150 - 16 = 334. The reported side
    // becomes "bottom", the edge of the box that now carries the arrow.
    QTest::newRow("below the view at the page's end: above the element")
        << "top"
        << "left" << QRect(100, 500, 80, 40) << 0 << QPoint(100, 334) << "bottom";
    // Placed above the element, the box would start at 20 - 150 - 16 = -146, so it turns below: 20
    // + 40 + 16 = 76, centred at 340 - 150 = 190.
    QTest::newRow("above the view: below the element")
        << "bottom"
        << "center" << QRect(300, 20, 80, 40) << 0 << QPoint(190, 76) << "top";
    // Placed left of the element, the box would start at 20 - 300 - 16 = -296, so it turns to the
    // right: 100 + 16 = 116. The side becomes "left".
    QTest::newRow("past the left edge: right of the element")
        << "right"
        << "center" << QRect(20, 200, 80, 40) << 0 << QPoint(116, 145) << "left";
    // Left-aligned at x = 700, the box would end at 1000, so it slides left until 8 pixels remain
    // to the edge: 800 - 300 - 8 = 492. The side stays "top".
    QTest::newRow("past the right edge of its side: moved along it")
        << "top"
        << "left" << QRect(700, 200, 80, 40) << 0 << QPoint(492, 256) << "top";
    // The element fills the view's whole height, so neither below nor above fits. The box keeps
    // its side and slides up into the view with the same 8-pixel margin: 600 - 150 - 8 = 442.
    QTest::newRow("no side in reach: moved into the view")
        << "top"
        << "center" << QRect(300, 0, 80, 600) << 0 << QPoint(190, 442) << "top";
}

// The editor shows the box where the published demo stands it, within the visitor's reach, and says on
// which side by its arrow; the author's own choice stays stored.
void TestPreviewOverlay::boxStandsWithinReach()
{
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    QFETCH(QRect, element);
    QFETCH(int, roomBelow);
    QFETCH(QPoint, expected);
    QFETCH(QString, side);

    Placement placement;
    placement.arrow = Arrow{true, position, alignment};
    placement.anchored = true;
    placement.element = element;
    placement.box = QSize(300, 150);
    placement.view = QSize(800, 600);
    // The first ScrollRoom value stays 0 and roomBelow goes second, matching a page scrolled to
    // its top.
    const std::optional<PreviewPlacement::Reach> reach =
        PreviewPlacement::reachableBox(placement, PreviewPlacement::ScrollRoom{0, roomBelow});
    QVERIFY(reach);
    QCOMPARE(reach->position, expected);
    // side is the edge that carries the arrow after any turn. It may differ from the stored
    // position, as the turned rows show.
    QCOMPARE(reach->side, side);
}

void TestPreviewOverlay::slidArrowEndsOnTheElement_data()
{
    // Each element sits a few pixels from one edge of the view, so at least one side of it has no
    // room for a 300 x 150 box.
    QTest::addColumn<QRect>("element");
    // Elements against each edge of an 800 x 600 view that cannot scroll, and one in its corner.
    QTest::newRow("top edge") << QRect(400, 4, 24, 24);
    QTest::newRow("bottom edge") << QRect(400, 572, 24, 24);
    QTest::newRow("left edge") << QRect(4, 300, 24, 24);
    QTest::newRow("right edge") << QRect(772, 300, 24, 24);
    // The 12 x 12 corner element leaves 12 pixels to the right edge and 10 to the bottom, so the
    // box must slide along every side it can take.
    QTest::newRow("bottom right corner") << QRect(776, 578, 12, 12);
}

// A box moved along its side, for every arrow side and alignment: it stays in the view, and the tip of the
// arrow its outline draws ends on the element.
void TestPreviewOverlay::slidArrowEndsOnTheElement()
{
    QFETCH(QRect, element);
    const QSize box(300, 150);
    // Misses are collected instead of stopping at the first one, so a failing run names every side
    // and alignment pair that missed.
    QStringList misses;
    for (const char *position : {"top", "bottom", "left", "right"}) {
        for (const char *alignment : {"left", "center", "right"}) {
            Placement placement;
            placement.arrow = Arrow{true, QString::fromLatin1(position), QString::fromLatin1(alignment)};
            placement.anchored = true;
            placement.element = element;
            placement.box = box;
            placement.view = QSize(800, 600);
            // A stroke of 2 is set here and passed again to boxOutline below, so the outline is
            // drawn for the same box the placement sized.
            placement.strokeSize = 2;
            const std::optional<PreviewPlacement::Reach> reach =
                PreviewPlacement::reachableBox(placement, PreviewPlacement::ScrollRoom{});
            QVERIFY(reach);
            const QRect shown(reach->position, box);
            // The outline is drawn for the side the box ended on, with the stored alignment and
            // the arrowOffset from the placement result.
            const QPainterPath path = PreviewPlacement::boxOutline(reach->side, placement.arrow.alignment, 2,
                                                                   8, box, reach->arrowOffset);
            // The tip: the outline's point farthest out on the arrow's side.
            const bool acrossX =
                reach->side == QLatin1String("top") || reach->side == QLatin1String("bottom");
            // Returns a larger value the farther a point lies out on the arrow's side: for "top"
            // that is a smaller y, hence -y, and for "left" a smaller x.
            const auto outward = [&](const QPointF &p) {
                if (reach->side == QLatin1String("top"))
                    return -p.y();
                if (reach->side == QLatin1String("bottom"))
                    return p.y();
                return reach->side == QLatin1String("left") ? -p.x() : p.x();
            };
            // Starting from the first path element, keeps the one lying farthest out. Ties keep
            // the earlier point because the comparison is strict.
            QPointF tip = path.elementAt(0);
            for (int i = 1; i < path.elementCount(); ++i) {
                if (outward(path.elementAt(i)) > outward(tip))
                    tip = path.elementAt(i);
            }
            // The tip's coordinate along the edge is in box coordinates. Adding the box's x for a
            // top or bottom arrow, or its y for a side arrow, turns it into view coordinates to
            // compare with the element's span.
            const qreal along = (acrossX ? tip.x() : tip.y()) + (acrossX ? shown.x() : shown.y());
            const int start = acrossX ? element.x() : element.y();
            const int end = start + (acrossX ? element.width() : element.height());
            const QString row =
                QStringLiteral("%1 %2").arg(QLatin1String(position), QLatin1String(alignment));
            // The span is inclusive at both ends, so a tip exactly on the element's edge counts as
            // a hit.
            if (along < start || along > end)
                misses << QStringLiteral("%1: tip at %2, element %3..%4")
                              .arg(row)
                              .arg(along)
                              .arg(start)
                              .arg(end);
            // QRect::contains with a rectangle demands that the whole box lies inside the 800 x
            // 600 view.
            if (!QRect(QPoint(0, 0), placement.view).contains(shown))
                misses << QStringLiteral("%1: box out of the view").arg(row);
        }
    }
    // The joined misses become the failure message.
    QVERIFY2(misses.isEmpty(), qPrintable(misses.join(QStringLiteral("; "))));
}

// chosen is the author's stored side and stands is the side the placement turned the box to. The
// frame's sheet must carry the arrow's 10-pixel padding on the stands side.
void TestPreviewOverlay::arrowShowsOnTheSideTheBoxStands_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stands");
    QTest::addColumn<QString>("sheetPart");
    QTest::newRow("turned below") << "bottom"
                                  << "top"
                                  << "padding-top: 10px";
    QTest::newRow("turned above") << "top"
                                  << "bottom"
                                  << "padding-bottom: 10px";
    QTest::newRow("turned right") << "right"
                                  << "left"
                                  << "padding-left: 10px";
    QTest::newRow("on its own side") << "left"
                                     << "left"
                                     << "padding-left: 10px";
}

void TestPreviewOverlay::arrowShowsOnTheSideTheBoxStands()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stands);
    QFETCH(QString, sheetPart);
    auto step = newStep(QStringLiteral("tooltip"));
    step->box()->setArrowEnabled(true);
    step->box()->setArrowPosition(chosen);
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    // updateDesign sizes the box for the stored side first. That size is kept to show that the
    // turn does not resize the preview.
    preview.updateDesign();
    const QSize size = preview.size();
    // setArrowSide takes the stored side and the side the box stands on, as a turn by reachableBox
    // would report them.
    preview.setArrowSide(chosen, stands);
    QVERIFY2(boxSheet(preview).contains(sheetPart), qPrintable(boxSheet(preview)));
    QCOMPARE(preview.shownArrow().position, stands);
    QCOMPARE(preview.size(), size);
    // The stored position stays the author's choice; only the drawn arrow moves.
    QCOMPARE(step->box()->arrowPosition(), chosen);
    // Once the author picks another side, that side shows until the box is placed again.
    step->box()->setArrowPosition(chosen == QLatin1String("left") ? QStringLiteral("right")
                                                                  : QStringLiteral("left"));
    QCOMPARE(preview.shownArrow().position, step->box()->arrowPosition());
}

// Only tooltip and walkthrough steps are anchored to an element; the other four types float.
void TestPreviewOverlay::arrowCountsOnlyForAnchoredSteps_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("arrowShown");
    QTest::newRow("tooltip") << "tooltip" << true;
    QTest::newRow("walkthrough") << "walkthrough" << true;
    QTest::newRow("text") << "text" << false;
    QTest::newRow("lead") << "lead" << false;
    QTest::newRow("image") << "image" << false;
    QTest::newRow("video") << "video" << false;
}

void TestPreviewOverlay::arrowCountsOnlyForAnchoredSteps()
{
    QFETCH(QString, widget);
    QFETCH(bool, arrowShown);
    auto step = newStep(widget);
    step->box()->setArrowEnabled(true);
    step->box()->setArrowPosition(QStringLiteral("left"));
    // stepArrow reports the arrow as off for floating types even though the box's own switch is
    // on.
    QCOMPARE(PreviewPlacement::stepArrow(*step).on, arrowShown);

    // A floating box keeps its full look and its own width, and is centred in the view.
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    QCOMPARE(boxSheet(preview).contains(QLatin1String("padding-left: 10px")), arrowShown);
    // The default box is 180 wide. A left arrow adds its 10-pixel depth beside it, so anchored
    // types give 190 and floating ones stay at 180.
    QCOMPARE(preview.width(), 180 + (arrowShown ? 10 : 0));
    // updateDesign leaves the preview shown, here as a top-level widget, for floating types too.
    QVERIFY(preview.isVisible());
    // The box is the stored one: the switch itself is untouched.
    QVERIFY(step->box()->isArrowEnabled());
}

// expected is the top-left corner of the 25 x 25 circle for the element (100, 200) 80 x 40.
void TestPreviewOverlay::pulsePlacement_data()
{
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<QPoint>("expected");

    // Element at (100, 200), 80 x 40; the circle is 25 wide, at the edge the arrow points to.
    QTest::newRow("no arrow: bottom centre") << false << "top"
                                             << "left" << QPoint(128, 230);
    // A top arrow puts the circle across the element's lower edge at y = 240 - 10 = 230. The
    // alignment moves it along the width: left 100 + 12 = 112, right 180 - 12 - 25 = 143, centre
    // 127. The row without an arrow gives 128, and both values are pinned.
    QTest::newRow("top left") << true << "top"
                              << "left" << QPoint(112, 230);
    QTest::newRow("top center") << true << "top"
                                << "center" << QPoint(127, 230);
    QTest::newRow("top right") << true << "top"
                               << "right" << QPoint(143, 230);
    // A bottom arrow puts the circle across the element's top edge, 15 pixels above it and 10
    // inside: y = 200 - 15 = 185.
    QTest::newRow("bottom center") << true << "bottom"
                                   << "center" << QPoint(127, 185);
    // Side arrows put the circle at x = 180 - 10 = 170 for "left" and 100 - 12 = 88 for "right".
    // Along the height the ends are 240 - 12 - 25 = 203 and 200 + 12 = 212, and the centre is 208.
    QTest::newRow("left left: bottom end") << true << "left"
                                           << "left" << QPoint(170, 203);
    QTest::newRow("left center") << true << "left"
                                 << "center" << QPoint(170, 208);
    QTest::newRow("left right: top end") << true << "left"
                                         << "right" << QPoint(170, 212);
    QTest::newRow("right left: top end") << true << "right"
                                         << "left" << QPoint(88, 212);
    QTest::newRow("right right: bottom end") << true << "right"
                                             << "right" << QPoint(88, 203);
    // An unknown side falls back to the place used without an arrow.
    QTest::newRow("unknown side: as without arrow") << true << "middle"
                                                    << "left" << QPoint(128, 230);
}

// pulseRect needs only the arrow and the element rectangle; no view or box size plays a part.
void TestPreviewOverlay::pulsePlacement()
{
    QFETCH(bool, arrow);
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    QFETCH(QPoint, expected);
    const QRect pulse =
        PreviewPlacement::pulseRect(Arrow{arrow, position, alignment}, QRect(100, 200, 80, 40));
    QCOMPARE(pulse, QRect(expected, QSize(25, 25)));
}

// The circle needs both an anchored type and the pulse switch on. A text or image step with the
// switch on shows none.
void TestPreviewOverlay::pulseShowsOnAnchoredSteps_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("pulse");
    QTest::addColumn<bool>("shown");
    QTest::newRow("tooltip") << "tooltip" << true << true;
    QTest::newRow("walkthrough") << "walkthrough" << true << true;
    QTest::newRow("tooltip, pulse off") << "tooltip" << false << false;
    QTest::newRow("text") << "text" << true << false;
    QTest::newRow("image") << "image" << true << false;
}

// The circle is a separate widget parented to the preview's parent page, not to the preview, so it
// can stand outside the box. The preview keeps it moving, showing, hiding and dying with the box.
void TestPreviewOverlay::pulseShowsOnAnchoredSteps()
{
    QFETCH(QString, widget);
    QFETCH(bool, pulse);
    QFETCH(bool, shown);
    auto step = newStep(widget);
    step->box()->setPulseEnabled(pulse);
    step->box()->setPulseColor(QColor(10, 200, 30));
    QWidget page;
    page.resize(600, 600);
    // The preview gets the page as its parent, and the circle is later expected to share that
    // parent.
    auto *preview = new PreviewOverlayWidget(&page);
    page.show();
    preview->setStep(step.get());
    preview->setElementRect(QRect(100, 200, 80, 40));
    preview->updateDesign();
    QVERIFY(preview->isVisible());
    PreviewPulseWidget *circle = preview->pulse();
    // pulse() may give null when no circle was made, hence the null check before isVisible.
    QCOMPARE(circle && circle->isVisible(), shown);
    if (!shown)
        return;
    QCOMPARE(circle->parentWidget(), &page);
    // The expected place matches pulsePlacement's top centre row for this element, and the colour
    // is the one set on the box.
    QCOMPARE(circle->pulseGeometry(), QRect(127, 230, 25, 25));
    QCOMPARE(circle->color(), QColor(10, 200, 30));
    // Under the box, and it follows the element.
    QVERIFY(page.children().indexOf(circle) < page.children().indexOf(preview));
    // Moving the element moves the circle at once, without another updateDesign.
    preview->setElementRect(QRect(100, 100, 80, 40));
    QCOMPARE(circle->pulseGeometry(), QRect(127, 130, 25, 25));
    preview->hide();
    QVERIFY(circle->isHidden());
    preview->show();
    QVERIFY(circle->isVisible());
    // Deleting the preview takes its circle with it, even though the circle is a child of the
    // page.
    delete preview;
    QVERIFY(page.findChildren<PreviewPulseWidget *>().isEmpty());
}

// breathesAgain tells whether the change restarts the circle's animation after it has come to
// rest.
void TestPreviewOverlay::pulseRestsAfterItsCycles_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("breathesAgain");
    QTest::newRow("element moves") << "move" << true;
    QTest::newRow("colour changes") << "colour" << true;
    QTest::newRow("shown again") << "show" << true;
    QTest::newRow("same element reported again") << "same element" << false;
    QTest::newRow("step redrawn unchanged") << "redraw" << false;
}

// Each frame of the pulse composes the whole window again: it breathes for a while when something
// changes, and an editor left alone draws nothing.
void TestPreviewOverlay::pulseRestsAfterItsCycles()
{
    QFETCH(QString, change);
    QFETCH(bool, breathesAgain);
    auto step = newStep(QStringLiteral("tooltip"));
    step->box()->setPulseEnabled(true);
    QWidget page;
    page.resize(600, 600);
    auto *preview = new PreviewOverlayWidget(&page);
    page.show();
    preview->setStep(step.get());
    preview->setElementRect(QRect(100, 200, 80, 40));
    preview->updateDesign();
    PreviewPulseWidget *circle = preview->pulse();
    QVERIFY(circle && circle->isVisible());
    // A fresh circle breathes. QTRY polls for up to 10 seconds until its cycles end, and the
    // circle then stays visible at rest.
    QVERIFY(circle->isBreathing());
    QTRY_VERIFY_WITH_TIMEOUT(!circle->isBreathing(), 10000);
    QVERIFY(circle->isVisible());

    // Each branch applies the row's one change. A colour change needs updateDesign to reach the
    // circle, while a move goes through setElementRect alone.
    if (change == QLatin1String("move")) {
        preview->setElementRect(QRect(100, 100, 80, 40));
    } else if (change == QLatin1String("colour")) {
        step->box()->setPulseColor(QColor(10, 200, 30));
        preview->updateDesign();
    } else if (change == QLatin1String("show")) {
        preview->hide();
        preview->show();
    } else if (change == QLatin1String("same element")) {
        // The same rectangle reported again and a bare updateDesign count as no change, so the
        // circle stays at rest.
        preview->setElementRect(QRect(100, 200, 80, 40));
    } else {
        preview->updateDesign();
    }
    QVERIFY(circle->isVisible());
    QCOMPARE(circle->isBreathing(), breathesAgain);
}

// tip is a point the outline must pass through exactly, and bounds is the outline's expected
// bounding rectangle.
void TestPreviewOverlay::outline_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QPointF>("tip");
    QTest::addColumn<QRectF>("bounds");

    // Frame 200 x 100, stroke 2: the box proper is (1, 1) 198 x 98 before the arrow takes its 10 pixels.
    QTest::newRow("top left") << "top"
                              << "left" << 0 << QPointF(1, 1) << QRectF(1, 1, 198, 98);
    // Radius 0 gives sharp corners and 8 rounded ones. The tip lies on the frame's inner edge at
    // the aligned point: x = 1, 100 or 199 for a top arrow at y = 1, or at y = 99 for a bottom
    // arrow.
    QTest::newRow("top center") << "top"
                                << "center" << 8 << QPointF(100, 1) << QRectF(1, 1, 198, 98);
    QTest::newRow("top right") << "top"
                               << "right" << 8 << QPointF(199, 1) << QRectF(1, 1, 198, 98);
    QTest::newRow("bottom left") << "bottom"
                                 << "left" << 0 << QPointF(1, 99) << QRectF(1, 1, 198, 98);
    QTest::newRow("bottom center sharp") << "bottom"
                                         << "center" << 0 << QPointF(100, 99) << QRectF(1, 1, 198, 98);
    QTest::newRow("bottom center rounded") << "bottom"
                                           << "center" << 8 << QPointF(100, 99) << QRectF(1, 1, 198, 98);
    QTest::newRow("bottom right") << "bottom"
                                  << "right" << 8 << QPointF(199, 99) << QRectF(1, 1, 198, 98);
    // On the left side, "left" alignment puts the tip at the bottom corner and "right" at the top
    // corner. On the right side the pairing is the other way round.
    QTest::newRow("left left: bottom corner") << "left"
                                              << "left" << 8 << QPointF(1, 99) << QRectF(1, 1, 198, 98);
    QTest::newRow("left center sharp") << "left"
                                       << "center" << 0 << QPointF(1, 50) << QRectF(1, 1, 198, 98);
    QTest::newRow("left center rounded") << "left"
                                         << "center" << 8 << QPointF(1, 50) << QRectF(1, 1, 198, 98);
    QTest::newRow("left right: top corner") << "left"
                                            << "right" << 0 << QPointF(1, 1) << QRectF(1, 1, 198, 98);
    QTest::newRow("right left: top corner") << "right"
                                            << "left" << 0 << QPointF(199, 1) << QRectF(1, 1, 198, 98);
    QTest::newRow("right center") << "right"
                                  << "center" << 8 << QPointF(199, 50) << QRectF(1, 1, 198, 98);
    QTest::newRow("right right: bottom corner") << "right"
                                                << "right" << 8 << QPointF(199, 99) << QRectF(1, 1, 198, 98);
    // A radius of 500 is far more than half of the 98-pixel height, yet the bounds and the tip
    // stay as for radius 8.
    QTest::newRow("radius beyond half the box is clipped")
        << "top"
        << "center" << 500 << QPointF(100, 1) << QRectF(1, 1, 198, 98);
}

void TestPreviewOverlay::outline()
{
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    QFETCH(int, radius);
    QFETCH(QPointF, tip);
    QFETCH(QRectF, bounds);

    // boxOutline is called without an offset, so the arrow sits where its alignment alone puts it.
    const QPainterPath path = PreviewPlacement::boxOutline(position, alignment, 2, radius, QSize(200, 100));
    QVERIFY(!path.isEmpty());
    bool hasTip = false;
    // The tip must be one of the path's own points exactly, not merely a point on one of its
    // curves.
    for (int i = 0; i < path.elementCount(); ++i)
        hasTip = hasTip || QPointF(path.elementAt(i)) == tip;
    QVERIFY2(hasTip, "the arrow's tip is a corner of the outline");
    // The arrow reaches the frame's edge and nothing leaves the frame, whatever the radius.
    QCOMPARE(path.boundingRect(), bounds);

    // An unknown alignment gives an empty path rather than a fallback outline.
    QVERIFY(PreviewPlacement::boxOutline(position, QStringLiteral("middle"), 2, radius, QSize(200, 100))
                .isEmpty());
}

// boxPen is called with red as the stroke colour and blue as the fill colour, so the expected
// colour shows which one was chosen.
void TestPreviewOverlay::boxPen_data()
{
    QTest::addColumn<int>("stroke");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<qreal>("width");
    QTest::newRow("stroke") << 3 << QColor(Qt::red) << 3.0;
    QTest::newRow("no stroke: a line in the fill colour") << 0 << QColor(Qt::blue) << 1.0;
}

void TestPreviewOverlay::boxPen()
{
    QFETCH(int, stroke);
    QFETCH(QColor, color);
    QFETCH(qreal, width);
    // With a stroke above 0 the pen takes the stroke colour and size. With stroke 0 it is a
    // 1-pixel line in the fill colour.
    const QPen pen = PreviewPlacement::boxPen(stroke, Qt::red, Qt::blue);
    QCOMPARE(pen.color(), color);
    QCOMPARE(pen.widthF(), width);
    // One of the cap styles, not their mask.
    QCOMPARE(pen.capStyle(), Qt::SquareCap);
    // Square caps and mitre joins keep sharp corners closed, which arrowBoxIsPaintedWithItsOutline
    // checks at the top-left corner.
    QCOMPARE(pen.joinStyle(), Qt::MiterJoin);
}

void TestPreviewOverlay::editedTextKeepsTheStoredBodyFont()
{
    // A text item edited here is written with the stored default font, so the preview still shows it
    // in the item's own font.
    TextEditorWidget editor;
    // The spy records each textChanged emission; the last one holds the HTML written after the
    // edit.
    QSignalSpy written(&editor, &TextEditorWidget::textChanged);
    editor.setText(richTextDocument(QStringLiteral("Hello"), false));
    // The insertion goes through the editor's own text edit, so the written HTML is what the
    // editor itself produces.
    editor.form()->ui_textEdit->moveCursor(QTextCursor::End);
    editor.form()->ui_textEdit->insertPlainText(QStringLiteral(" world"));
    QVERIFY(!written.isEmpty());
    const QString html = written.last().first().toString();
    // The editor writes the body font as Segoe UI 9pt. The failure message prints the HTML.
    QVERIFY2(html.contains(QLatin1String("font-family:'Segoe UI'; font-size:9pt;")), qPrintable(html));
    // rewriteRichText swaps that stored default for the item's own font and size, here Lora at 15,
    // and leaves no trace of Segoe UI.
    const QString shown = PreviewPlacement::rewriteRichText(html, PreviewPlacement::RichTextUse::TextItem,
                                                            Qt::black, QStringLiteral("Lora"), 15);
    QVERIFY(shown.contains(QLatin1String("font-family:'Lora'; font-size:15pt;")));
    QVERIFY(!shown.contains(QLatin1String("Segoe UI")));
}

// The use is carried as an int and cast back to RichTextUse in the test function.
void TestPreviewOverlay::richTextTakesTheItemFont_data()
{
    QTest::addColumn<int>("use");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    const int text = int(PreviewPlacement::RichTextUse::TextItem);
    const int field = int(PreviewPlacement::RichTextUse::FieldOrButton);
    // For a text item, the style block gains a list-marker colour rule. The body gains the colour
    // and break-all word breaking before its font, and Segoe UI 9pt becomes Tahoma 14pt.
    QTest::newRow("text item: defaults, colour and list markers")
        << text << "<style>p {}</style><body style=\" font-family:'Segoe UI'; font-size:9pt;\">"
        << "<style>p {}\nli::marker { color: #112233; }\n</style><body style=\"color: #112233; word-break: "
           "break-all; font-family:'Tahoma'; font-size:14pt;\">";
    // A field or button gets the colour but no word breaking. A font-family without a size has
    // only the family replaced.
    QTest::newRow("field: colour without word breaking")
        << field << "<p style=\"font-family:'Segoe UI'\">"
        << "<p style=\"color: #112233; font-family:'Tahoma'\">";
    // The macOS system font counts as a default like Segoe UI, so family and size are both
    // replaced: 13pt becomes 14pt.
    QTest::newRow("the macOS system font")
        << field << "<span style=\"font-family:'.AppleSystemUIFont'; font-size:13pt\">"
        << "<span style=\"color: #112233; font-family:'Tahoma'; font-size:14pt\">";
    // Any other font is the author's choice and keeps its family and size; only the colour is
    // added in front.
    QTest::newRow("a chosen font stays")
        << field << "<span style=\"font-family:'Ubuntu'; font-size:11pt\">"
        << "<span style=\"color: #112233; font-family:'Ubuntu'; font-size:11pt\">";
}

void TestPreviewOverlay::richTextTakesTheItemFont()
{
    QFETCH(int, use);
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // Every row uses the same item settings: colour #112233, font Tahoma, size 14.
    QCOMPARE(PreviewPlacement::rewriteRichText(html, PreviewPlacement::RichTextUse(use),
                                               QColor(0x11, 0x22, 0x33), QStringLiteral("Tahoma"), 14),
             expected);
}

void TestPreviewOverlay::frameSizeAndSheet_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("sheetPart");

    // Width 180; an empty box is its margins (14 + 14) less one row spacing (12) plus the stroke.
    QTest::newRow("empty, no arrow, no stroke") << "text" << false << "top"
                                                << "auto" << 0 << QSize(180, 16) << "border: none";
    // A 3-pixel stroke adds 3 on each side: 180 + 6 = 186 by 16 + 6 = 22. The sheet reserves that
    // room as a transparent border.
    QTest::newRow("empty, stroke 3") << "text" << false << "top"
                                     << "auto" << 3 << QSize(186, 22) << "border: 3px solid transparent";
    // A top arrow adds its 10-pixel depth to the height only: 16 + 10 = 26.
    QTest::newRow("top arrow adds its depth") << "tooltip" << true << "top"
                                              << "auto" << 0 << QSize(180, 26) << "padding-top: 10px";
    // A bottom arrow with stroke 2 gives 16 + 10 + 4 = 30 high by 180 + 4 = 184 wide.
    QTest::newRow("bottom arrow adds its depth") << "walkthrough" << true << "bottom"
                                                 << "auto" << 2 << QSize(184, 30) << "padding-bottom: 10px";
    // A side arrow adds its depth to the width instead: 180 + 10 + 4 = 194, with height 16 + 4 =
    // 20.
    QTest::newRow("side arrow widens") << "tooltip" << true << "left"
                                       << "auto" << 2 << QSize(194, 20) << "padding-left: 10px";
    // "120 px" is read as a number. The stroke still adds to it, 120 + 4 = 124, and the right
    // arrow widens the box to 194.
    QTest::newRow("numeric height with its stroke")
        << "tooltip" << true << "right"
        << "120 px" << 2 << QSize(194, 124) << "padding-right: 10px";
    // The bare "120" is read as a number too. Its top arrow's depth comes out of the 120 rather
    // than adding to it.
    QTest::newRow("numeric height, arrow inside it") << "tooltip" << true << "top"
                                                     << "120" << 0 << QSize(180, 120) << "padding-top: 10px";
}

// Sets the row's arrow, height and stroke on an otherwise default step, then checks the preview's
// outer size and its frame's sheet.
void TestPreviewOverlay::frameSizeAndSheet()
{
    QFETCH(QString, widget);
    QFETCH(bool, arrow);
    QFETCH(QString, position);
    QFETCH(QString, height);
    QFETCH(int, stroke);
    QFETCH(QSize, expected);
    QFETCH(QString, sheetPart);

    auto step = newStep(widget);
    StepBoxProperties *box = step->box();
    box->setArrowEnabled(arrow);
    box->setArrowPosition(position);
    box->setHeight(height);
    box->setStrokeSize(stroke);
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    QCOMPARE(preview.size(), expected);
    QVERIFY2(boxSheet(preview).contains(sheetPart), qPrintable(boxSheet(preview)));
}

void TestPreviewOverlay::arrowBoxIsPaintedWithItsOutline()
{
    // A tooltip with a 4-pixel red stroke, blue fill, sharp corners and no shadow, so no blur
    // touches the pixels read below.
    auto step = newStep(QStringLiteral("tooltip"));
    StepBoxProperties *box = step->box();
    box->setHeight(QStringLiteral("100"));
    box->setCornerRadius(0);
    box->setFillColor(QColor(0, 0, 255));
    box->setStrokeColor(QColor(255, 0, 0));
    box->setStrokeSize(4);
    box->setDropShadowEnabled(false);
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    const QImage image = preview.grab().toImage();

    // Arrow on top, centred: above the box only the arrow is painted, the corners stay clear.
    const QColor tip = image.pixelColor(image.width() / 2, 3);
    // The pixel near the arrow's point is checked loosely, mostly red and little blue, since
    // antialiasing blends the stroke there.
    QVERIFY2(tip.red() > 200 && tip.blue() < 80, qPrintable(tip.name()));
    // Two pixels under the arrow's 10-pixel depth the middle column is already pure fill, so no
    // stroke crosses the arrow's base.
    QCOMPARE(image.pixelColor(image.width() / 2, 12).rgb(), QColor(0, 0, 255).rgb());
    // The corner beside the arrow is either transparent or at least not stroke red.
    QCOMPARE(image.pixelColor(2, 4).alpha() == 0 || image.pixelColor(2, 4) != QColor(255, 0, 0), true);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), QColor(0, 0, 255).rgb());
    // The sharp top-left corner is closed by the pen, no notch where the outline starts and ends.
    QCOMPARE(image.pixelColor(1, 11).rgb(), QColor(255, 0, 0).rgb());
    // With radius 0 the bottom-right corner is sharp too, so the stroke covers the pixel one in
    // from the corner.
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2).rgb(), QColor(255, 0, 0).rgb());
}

void TestPreviewOverlay::plainBoxIsPainted()
{
    // A text step floats, so it has no arrow. The 4-pixel stroke makes the 180 x 100 box 188 x
    // 108.
    auto step = newStep(QStringLiteral("text"));
    StepBoxProperties *box = step->box();
    box->setHeight(QStringLiteral("100"));
    box->setCornerRadius(20);
    box->setFillColor(QColor(0, 0, 255));
    box->setStrokeColor(QColor(255, 0, 0));
    box->setStrokeSize(4);
    box->setDropShadowEnabled(false);
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    QImage image = preview.grab().toImage();
    QCOMPARE(image.size(), QSize(188, 108));
    // Border inside the edge, fill within, the rounded corners left clear.
    QCOMPARE(image.pixelColor(1, 54).rgb(), QColor(255, 0, 0).rgb());
    QCOMPARE(image.pixelColor(94, 2).rgb(), QColor(255, 0, 0).rgb());
    QCOMPARE(image.pixelColor(94, 54).rgb(), QColor(0, 0, 255).rgb());
    // With radius 20 the corner pixel lies outside the rounded outline, so it is neither stroke
    // nor fill.
    const QColor corner = image.pixelColor(1, 1);
    QVERIFY2(corner != QColor(255, 0, 0) && corner != QColor(0, 0, 255), qPrintable(corner.name()));

    // A colour edit restyles no label: the frame's sheet keeps only the border's room.
    const QString sheet = boxSheet(preview);
    box->setFillColor(QColor(0, 255, 0));
    preview.updateDesign();
    // The sheet text is unchanged, yet the grab shows the new fill, so the colour is painted
    // rather than written into the sheet.
    QCOMPARE(boxSheet(preview), sheet);
    image = preview.grab().toImage();
    QCOMPARE(image.pixelColor(94, 54).rgb(), QColor(0, 255, 0).rgb());

    // No stroke: no outline at all.
    box->setStrokeSize(0);
    preview.updateDesign();
    image = preview.grab().toImage();
    // The pixel that was border now shows the fill colour.
    QCOMPARE(image.pixelColor(1, 54).rgb(), QColor(0, 255, 0).rgb());
}

void TestPreviewOverlay::dropShadowIsUpdatedNotStacked()
{
    auto step = newStep(QStringLiteral("tooltip"));
    step->box()->setDropShadowBlur(2);
    step->box()->setDropShadowX(3);
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    // QPointer becomes null if the effect is deleted, so it can later show that the same object
    // survived the update.
    QPointer<QGraphicsDropShadowEffect> first = preview.dropShadowEffect();
    QVERIFY(first);
    // The blur setting is scaled by 6 (2 gives 12, 3 gives 18). The X setting of 3 becomes the
    // horizontal offset, and the vertical offset stays 0.
    QCOMPARE(first->blurRadius(), 12.0);
    QCOMPARE(first->offset(), QPointF(3, 0));
    step->box()->setDropShadowBlur(3);
    preview.updateDesign();
    // The effect installed on the widget is the one the preview keeps, and the second update
    // changed it in place rather than adding another.
    QCOMPARE(preview.graphicsEffect(), preview.dropShadowEffect());
    QCOMPARE(preview.dropShadowEffect(), first.data());
    QCOMPARE(preview.dropShadowEffect()->blurRadius(), 18.0);
    step->box()->setDropShadowEnabled(false);
    preview.updateDesign();
    // Switching the shadow off removes the effect from the widget altogether.
    QVERIFY(!preview.graphicsEffect());
}

// completeSegment is the one bar segment in the complete colour, or -1 for counters. counter joins
// the two counter labels with "|". layoutShape spells the row: L for a label, F for any other
// widget, S for an item without a widget.
void TestPreviewOverlay::progressBar_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("completeSegment");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("layoutShape");

    // Step 3 of 5 marks segment index 2. The five segments are frames, so the shape is five F.
    QTest::newRow("bar 3 of 5") << "bar"
                                << "bottom"
                                << "right" << 5 << 3 << 2 << QString() << "FFFFF";
    // A current step beyond the amount shows as the last one: 7 of 5 marks index 4.
    QTest::newRow("bar, current beyond the amount shows the last")
        << "bar"
        << "top"
        << "right" << 5 << 7 << 4 << QString() << "FFFFF";
    // The text counter "2" and " of 5" is two labels. Centred, it has a spacer on each side.
    QTest::newRow("text 2 of 5, centred") << "text"
                                          << "top"
                                          << "center" << 5 << 2 << -1 << "2| of 5"
                                          << "SLLS";
    // Left alignment puts the labels before the spacer; right alignment puts the spacer first.
    QTest::newRow("slash, left") << "slash"
                                 << "bottom"
                                 << "left" << 5 << 2 << -1 << "2|/ 5"
                                 << "LLS";
    QTest::newRow("slash, right") << "slash"
                                  << "bottom"
                                  << "right" << 5 << 2 << -1 << "2|/ 5"
                                  << "SLL";
    // 9 of 4 shows as "4 of 4". The stored 9 stays, as checked later in the test function.
    QTest::newRow("text, current beyond the amount") << "text"
                                                     << "bottom"
                                                     << "right" << 4 << 9 << -1 << "4| of 4"
                                                     << "SLL";
    // An unknown type adds nothing to the row.
    QTest::newRow("unknown type adds nothing") << "dots"
                                               << "top"
                                               << "left" << 5 << 2 << -1 << QString() << "";
}

void TestPreviewOverlay::progressBar()
{
    QFETCH(QString, type);
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    QFETCH(int, steps);
    QFETCH(int, current);
    QFETCH(int, completeSegment);
    QFETCH(QString, counter);
    QFETCH(QString, layoutShape);

    auto step = newStep(QStringLiteral("tooltip"));
    StepBoxProperties *box = step->box();
    box->setProgressBarEnabled(true);
    box->setProgressBarType(type);
    box->setProgressBarPosition(position);
    box->setProgressBarAlignment(alignment);
    box->setProgressBarSteps(steps);
    box->setProgressBarCurrentStep(current);
    box->setProgressBarColorComplete(QColor(1, 2, 3));
    box->setProgressBarColorIncomplete(QColor(4, 5, 6));
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();

    const bool top = position == QLatin1String("top");
    // Only the row at the chosen position shows; the other row is hidden.
    QWidget *shown = top ? preview.ui_widgetTopProgress : preview.ui_widgetBottomProgress;
    QWidget *other = top ? preview.ui_widgetBottomProgress : preview.ui_widgetTopProgress;
    QLayout *row = top ? static_cast<QLayout *>(preview.ui_layoutTopProgress)
                       : static_cast<QLayout *>(preview.ui_layoutBottomProgress);
    QVERIFY(shown->isVisible());
    QVERIFY(!other->isVisible());

    // Builds the shape string from the row's items in layout order, using the same letters as the
    // data rows.
    QString shape;
    for (int i = 0; i < row->count(); ++i) {
        QWidget *widget = row->itemAt(i)->widget();
        shape += qobject_cast<QLabel *>(widget) ? QLatin1Char('L')
                 : widget                       ? QLatin1Char('F')
                                                : QLatin1Char('S');
    }
    QCOMPARE(shape, layoutShape);

    if (type == QLatin1String("bar")) {
        for (int i = 0; i < steps; ++i) {
            auto *segment = shown->findChild<QFrame *>(QStringLiteral("ui_progressPreviewline%1").arg(i));
            QVERIFY(segment);
            // Only the current segment's sheet carries the complete colour; the segments before it
            // do not.
            QCOMPARE(segment->styleSheet().contains(QLatin1String("rgb(1, 2, 3)")), i == completeSegment);
        }
        // The bar is held to 160 pixels, the 180-pixel box less its margins.
        QCOMPARE(shown->maximumWidth(), 160);
    }
    if (!counter.isEmpty()) {
        auto *labelCurrent = shown->findChild<QLabel *>(QStringLiteral("labelCurrent"));
        auto *labelSteps = shown->findChild<QLabel *>(QStringLiteral("labelSteps"));
        QVERIFY(labelCurrent && labelSteps);
        // The current step and the amount are two labels, coloured complete and incomplete.
        QCOMPARE(labelCurrent->text() + QLatin1Char('|') + labelSteps->text(), counter);
        QVERIFY(labelCurrent->styleSheet().contains(QLatin1String("rgb(1, 2, 3)")));
        QVERIFY(labelSteps->styleSheet().contains(QLatin1String("rgb(4, 5, 6)")));
    }
    // The stored value stays as it was.
    QCOMPARE(box->property("box.progressbar.current.step").toInt(), current);

    // Another edit of the box keeps the bar's segments: they must still span the row and show.
    box->setFillColor(QColor(0, 200, 0));
    preview.updateDesign();
    if (type == QLatin1String("bar")) {
        // After the second updateDesign the bar still spans 160 pixels, each of its segments is
        // wider than 20, and each segment's centre paints its colour in the grab.
        QCOMPARE(shown->width(), 160);
        const QImage image = preview.grab().toImage();
        for (int i = 0; i < steps; ++i) {
            auto *segment = shown->findChild<QFrame *>(QStringLiteral("ui_progressPreviewline%1").arg(i));
            QVERIFY2(segment->width() > 20, qPrintable(QString::number(segment->width())));
            const QColor expected = i == completeSegment ? QColor(1, 2, 3) : QColor(4, 5, 6);
            // mapTo turns the segment's centre into preview coordinates to read the grabbed pixel.
            QCOMPARE(image.pixelColor(segment->mapTo(&preview, segment->rect().center())).rgb(),
                     expected.rgb());
        }
    }
}

void TestPreviewOverlay::textsShowInOrderWithoutGaps()
{
    auto step = newStep(QStringLiteral("text"));
    addTextItem(*step, QStringLiteral("third"), 3);
    addTextItem(*step, QStringLiteral("first"), 1);
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    QList<QLabel *> labels =
        preview.ui_textsWidget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    // With orders 3 and 1 only one label exists, showing "first"; the item at order 3 gets no
    // label while order 2 is missing.
    QCOMPARE(labels.size(), 1);
    QVERIFY(labels.first()->text().contains(QLatin1String("first")));
    // Labels are 160 wide, the box less its margins, and textsHeight counts each label's height
    // hint plus 6.
    QCOMPARE(labels.first()->width(), 160);
    QCOMPARE(preview.textsHeight(), labels.first()->sizeHint().height() + 6);

    // A refresh replaces the labels; the old ones are gone by the next turn of the event loop.
    addTextItem(*step, QStringLiteral("second"), 2);
    preview.updateDesign();
    // QTRY_COMPARE spins the event loop until the replaced labels are deleted and three remain,
    // one per order 1 to 3.
    QTRY_COMPARE(preview.ui_textsWidget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(),
                 3);
    const int height = preview.height();
    // With the list emptied, the texts slot hides and the box becomes shorter than before.
    step->textItems().clear();
    qDeleteAll(step->textItems());
    preview.updateDesign();
    QVERIFY(preview.ui_textsWidget->isHidden());
    QVERIFY(preview.height() < height);
}

void TestPreviewOverlay::fixedButtonIcons()
{
    auto step = newStep(QStringLiteral("tooltip"));
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    // With neither back nor close active, the icon row is hidden.
    QVERIFY(preview.ui_widgetFixedButtons->isHidden());
    const int withoutIcons = preview.height();

    step->flow()->setCloseActive(true);
    // The close button's colour is set as a plain property on its object.
    step->flow()->closeButton()->setProperty("color", QColor(200, 0, 0));
    preview.updateDesign();
    QVERIFY(preview.ui_widgetFixedButtons->isVisible());
    QVERIFY(preview.ui_closeIcon->isVisible());
    QVERIFY(preview.ui_backIcon->isHidden());
    // One more row: the icons' 16 pixels and a row spacing.
    QCOMPARE(preview.height(), withoutIcons + 16 + 12);
    // The cross is drawn 16 x 16 in the close button's colour, so its centre pixel has red 200.
    const QImage cross = preview.ui_closeIcon->pixmap().toImage();
    QCOMPARE(cross.size(), QSize(16, 16));
    QCOMPARE(cross.pixelColor(8, 8).red(), 200);
}

void TestPreviewOverlay::media_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mediaWidth");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<QSize>("labelSize");
    QTest::addColumn<QColor>("centre");

    const QColor checkerWhite(Qt::white);
    // Box 180 wide: the media is at most 180 - 20 - 2 x stroke wide.
    QTest::newRow("image without file: checkerboard")
        << "image"
        << "file"
        << ""
        << "180 px" << 3 << QSize(160, 160) << QColor(Qt::white);
    // Label sizes include the stroke on both sides. An image without a file shows a 160-pixel
    // checkerboard square. At width 100 with stroke 3, 94 pixels remain for the 400 x 200 picture,
    // giving 47 high, plus 6: 53.
    QTest::newRow("image scaled to its width") << "image"
                                               << "file"
                                               << "photo_20261213_101010.png"
                                               << "100 px" << 3 << QSize(100, 53) << QColor(0x2E, 0x86, 0xC1);
    // "auto" carries no number, so the picture takes the whole 180-pixel width without margins:
    // 180 x 90.
    QTest::newRow("width without a number: the whole box width, no margins")
        << "image"
        << "file"
        << "photo_20261213_101010.png"
        << "auto" << 0 << QSize(180, 90) << QColor(0x2E, 0x86, 0xC1);
    // Only the file name counts. The folders in front are dropped and the picture comes from the
    // page's assets: 100 x 50 with no stroke.
    QTest::newRow("a path in the name is not followed")
        << "image"
        << "file"
        << "../../photo_20261213_101010.png"
        << "100 px" << 0 << QSize(100, 50) << QColor(0x2E, 0x86, 0xC1);
    // The 320 x 180 thumbnail at width 160 with stroke 2 leaves 156 pixels, giving 87.75, rounded
    // to 88, plus 4: 92.
    QTest::newRow("video file: its thumbnail") << "video"
                                               << "file"
                                               << "clip_20261213_101010.mp4"
                                               << "180 px" << 2 << QSize(160, 92) << QColor();
    // Without a thumbnail, a video shows a checkerboard square as wide as the media width.
    QTest::newRow("video without thumbnail: checkerboard") << "video"
                                                           << "file"
                                                           << "other.mp4"
                                                           << "120 px" << 0 << QSize(120, 120) << QColor();
    // A video given by address shows a grey square as wide as the media width.
    QTest::newRow("video address: grey square") << "video"
                                                << "url"
                                                << ""
                                                << "150 px" << 0 << QSize(150, 150) << QColor();
}

void TestPreviewOverlay::media()
{
    QFETCH(QString, widget);
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(QString, mediaWidth);
    QFETCH(int, stroke);
    QFETCH(QSize, labelSize);
    QFETCH(QColor, centre);

    auto step = newStep(widget);
    StepBoxProperties *box = step->box();
    // The media settings are written as raw properties by key.
    box->setProperty("box.media.type", type);
    box->setProperty("box.media.file", file);
    box->setProperty("box.media.width", mediaWidth);
    box->setProperty("box.media.stroke.size", stroke);
    PreviewOverlayWidget preview;
    // The document and page number let the preview find page 1's assets folder.
    preview.setDocument(m_document.get());
    preview.setPageNumber(1);
    preview.setStep(step.get());
    preview.updateDesign();

    // Media share the input fields' slot, so the picture is the single direct label there.
    const QList<QLabel *> labels =
        preview.ui_widgetInputFields->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->size(), labelSize);
    QCOMPARE(preview.mediaHeight(), labelSize.height());
    const QImage image = labels.first()->pixmap().toImage();
    // The colour is read at a quarter of the width, inside the picture's plain left half.
    if (centre.isValid())
        QCOMPARE(image.pixelColor(image.width() / 4, image.height() / 2).rgb(), centre.rgb());
    if (file.isEmpty() && type == QLatin1String("file")) {
        // 20-pixel cells from the top-left corner inside the stroke, white first.
        QCOMPARE(image.pixelColor(stroke + 5, stroke + 5).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(image.pixelColor(stroke + 25, stroke + 5).rgb(), QColor(200, 200, 200).rgb());
    }
    if (widget == QLatin1String("video")) {
        // The play button sits in the middle: white, unlike the picture around it.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), QColor(Qt::white).rgb());
    }

    // Without the screen the media slot stays empty.
    preview.setPageNumber(5);
    // Page 5 was never created, so no media file is found: the slot hides and the media height
    // drops to 0.
    preview.updateDesign();
    QVERIFY(preview.ui_widgetInputFields->isHidden());
    QCOMPARE(preview.mediaHeight(), 0);
}

void TestPreviewOverlay::storedSizesAreHeldToTheirFields_data()
{
    QTest::addColumn<QString>("boxWidth");
    QTest::addColumn<QString>("boxHeight");
    QTest::addColumn<QString>("mediaWidth");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<int>("width");   // of the preview
    QTest::addColumn<int>("height");  // of the preview; -1: as its content needs
    QTest::addColumn<int>("picture"); // width of the media picture with its frame

    // The fields offer 100 to 400 px and a stroke of 0 to 99; the box's margins take 20 px.
    QTest::newRow("box and media 5,000 px") << "5000 px"
                                            << "auto"
                                            << "5000 px" << 0 << 400 << -1 << 380;
    // Widths above 400 are held to 400, so the media picture with its frame is 400 less the 20
    // pixels of margins: 380.
    QTest::newRow("box and media 20,000 px") << "20000 px"
                                             << "auto"
                                             << "20000 px" << 0 << 400 << -1 << 380;
    // A stroke of 100,000 is held to 99, and the picture with its frame still comes out 380 wide.
    QTest::newRow("media stroke 100,000") << "400 px"
                                          << "auto"
                                          << "400 px" << 100000 << 400 << -1 << 380;
    // The height is held to 400, while width 180 gives a 160-pixel picture.
    QTest::newRow("box height 20,000 px") << "180 px"
                                          << "20000 px"
                                          << "180 px" << 0 << 180 << 400 << 160;
    // Widths below 100, negative ones included, are held to 100, which leaves 80 for the picture.
    QTest::newRow("box width below the field") << "5 px"
                                               << "auto"
                                               << "100 px" << 0 << 100 << -1 << 80;
    QTest::newRow("negative box width") << "-7000 px"
                                        << "auto"
                                        << "100 px" << 0 << 100 << -1 << 80;
}

// Sizes read from a project file are held to what the editor's fields offer before they size the box and
// its picture; the step keeps the stored values.
void TestPreviewOverlay::storedSizesAreHeldToTheirFields()
{
    QFETCH(QString, boxWidth);
    QFETCH(QString, boxHeight);
    QFETCH(QString, mediaWidth);
    QFETCH(int, stroke);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, picture);

    auto step = newStep(QStringLiteral("image"));
    StepBoxProperties *box = step->box();
    box->setProperty("box.width", boxWidth);
    box->setProperty("box.height", boxHeight);
    box->setProperty("box.media.type", QStringLiteral("file"));
    box->setProperty("box.media.file", QStringLiteral("photo_20261213_101010.png"));
    box->setProperty("box.media.width", mediaWidth);
    box->setProperty("box.media.stroke.size", stroke);
    PreviewOverlayWidget preview;
    preview.setDocument(m_document.get());
    preview.setPageNumber(1);
    preview.setStep(step.get());
    preview.updateDesign();

    QCOMPARE(preview.width(), width);
    if (height >= 0)
        QCOMPARE(preview.height(), height);
    const QList<QLabel *> labels =
        preview.ui_widgetInputFields->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->pixmap().width(), picture);
    // The stored strings and stroke stay as read, even though the sizes were held.
    QCOMPARE(box->property("box.width").toString(), boxWidth);
    QCOMPARE(box->property("box.media.width").toString(), mediaWidth);
    QCOMPARE(box->property("box.media.stroke.size").toInt(), stroke);
}

void TestPreviewOverlay::customButtonsShareTheRow()
{
    auto step = newStep(QStringLiteral("tooltip"));
    step->box()->setWidth(QStringLiteral("320 px"));
    step->addCustomButton(QStringLiteral("Back"), QStringLiteral("previous"));
    // The long caption must wrap within its share of the row.
    step->addCustomButton(QStringLiteral("A much longer caption that wraps"), QStringLiteral("next"));
    step->addCustomButton(QStringLiteral("Done"), QStringLiteral("next"));
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();

    const QList<QLabel *> labels =
        preview.ui_widgetButtons->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 3);
    for (const QLabel *label : labels) {
        // The 320-pixel box less its 20 pixels of margins leaves 300, so three buttons get at most
        // 100 each, and all take the height of the tallest.
        QCOMPARE(label->maximumWidth(), 100);
        QCOMPARE(label->height(), preview.buttonsHeight());
    }
    // The wrapped caption makes the shared height more than one line plus 12.
    QVERIFY(preview.buttonsHeight() > labels.first()->fontMetrics().height() + 12);

    // With "justify" no button label remains a direct child of the row. QTRY waits until the old
    // ones are deleted.
    step->flow()->setCustomButtonsAlignment(QStringLiteral("justify"));
    preview.updateDesign();
    QTRY_VERIFY(
        preview.ui_widgetButtons->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

void TestPreviewOverlay::inputFields()
{
    auto step = newStep(QStringLiteral("lead"));
    // Two field items give four labels in the slot, and the second label is the first field's box
    // with the placeholder.
    step->addInputFieldItem();
    step->addInputFieldItem();
    // The fill colour's alpha 0x40 comes first in the sheet, in #AARRGGBB form.
    step->inputFieldSettings()->setProperty("fill.color", QColor(0x10, 0x20, 0x30, 0x40));
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    const QList<QLabel *> labels =
        preview.ui_widgetInputFields->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 4);
    QCOMPARE(labels.at(1)->text(), QStringLiteral("Type here..."));
    QCOMPARE(labels.at(1)->size(), QSize(158, 32));
    QVERIFY(labels.at(1)->styleSheet().contains(QLatin1String("background-color: #40102030")));
    // inputFieldsHeight counts each label's height hint plus 6.
    int expected = 0;
    for (const QLabel *label : labels)
        expected += label->sizeHint().height() + 6;
    QCOMPARE(preview.inputFieldsHeight(), expected);
}

void TestPreviewOverlay::refreshShowsEveryEdit()
{
    // A refresh keeps labels whose slot did not change shape; whatever it keeps must show the new values.
    auto step = newStep(QStringLiteral("tooltip"));
    addTextItem(*step, QStringLiteral("one"), 1);
    addTextItem(*step, QStringLiteral("two"), 2);
    step->addCustomButton(QStringLiteral("Back"), QStringLiteral("previous"));
    step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
    step->box()->setProgressBarEnabled(true);
    step->box()->setProgressBarSteps(5);
    step->box()->setProgressBarColorComplete(QColor(1, 2, 3));
    PreviewOverlayWidget preview;
    preview.setStep(step.get());
    preview.updateDesign();
    // Replaced labels are deleted at the next turn of the event loop.
    const auto nextTurn = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    const auto directLabels = [](QWidget *slot) {
        return slot->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    };

    // Edits that keep each slot's shape: the first label must show the new text, and step 4 moves
    // the complete colour to segment index 3.
    step->textItems().first()->setText(QStringLiteral("changed"), false);
    step->box()->setProgressBarCurrentStep(4);
    preview.updateDesign();
    nextTurn();
    QList<QLabel *> texts = directLabels(preview.ui_textsWidget);
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.at(0)->text().contains(QLatin1String("changed")));
    QVERIFY(texts.at(1)->text().contains(QLatin1String("two")));
    // Finds a segment by its object name plus index; the default bar sits in the bottom row.
    const auto segmentSheet = [&](int i) {
        return preview.ui_widgetBottomProgress
            ->findChild<QFrame *>(QStringLiteral("ui_progressPreviewline%1").arg(i))
            ->styleSheet();
    };
    QVERIFY(segmentSheet(3).contains(QLatin1String("rgb(1, 2, 3)")));
    QVERIFY(!segmentSheet(0).contains(QLatin1String("rgb(1, 2, 3)")));

    // Another alignment lays the row out again: group first, then the stretch.
    step->flow()->setCustomButtonsAlignment(QStringLiteral("left"));
    step->box()->setProgressBarSteps(3);
    preview.updateDesign();
    nextTurn();
    QLayout *row = preview.ui_widgetButtons->layout();
    // The row now holds one nested layout with the two buttons, followed by the stretch. The bar,
    // cut to three steps, has three segments.
    QCOMPARE(row->count(), 2);
    QVERIFY(row->itemAt(0)->layout());
    QCOMPARE(row->itemAt(0)->layout()->count(), 2);
    QCOMPARE(directLabels(preview.ui_widgetButtons).size(), 2);
    QCOMPARE(preview.ui_layoutBottomProgress->count(), 3);

    // The fields and the media share one slot: a type change shows only the new contents.
    step->setWidget(QStringLiteral("lead"));
    // A lead step with one field item puts two labels in the slot.
    step->addInputFieldItem();
    preview.updateDesign();
    nextTurn();
    QCOMPARE(directLabels(preview.ui_widgetInputFields).size(), 2);
    step->setWidget(QStringLiteral("image"));
    // An image step needs the document and page to find its picture; the slot then holds a single
    // label with a pixmap.
    preview.setDocument(m_document.get());
    preview.setPageNumber(1);
    preview.updateDesign();
    nextTurn();
    const QList<QLabel *> media = directLabels(preview.ui_widgetInputFields);
    QCOMPARE(media.size(), 1);
    QVERIFY(!media.first()->pixmap().isNull());
    // Back on lead, the field labels return and the picture is gone.
    step->setWidget(QStringLiteral("lead"));
    preview.updateDesign();
    nextTurn();
    QCOMPARE(directLabels(preview.ui_widgetInputFields).size(), 2);
    QCOMPARE(directLabels(preview.ui_widgetInputFields).at(1)->text(), QStringLiteral("Type here..."));
}

std::unique_ptr<StepAction> TestPreviewOverlay::stepOfType(const QString &type)
{
    auto step = newStep(type);
    StepBoxProperties *box = step->box();
    // 260 wide, so the box fits the 340-pixel page at x = 30.
    box->setWidth(QStringLiteral("260 px"));
    // Every type starts from the step's default text item.
    step->addDefaultTextItem();
    // A tooltip with back and close icons, one button and a bar at step 2 of 5.
    if (type == QLatin1String("tooltip")) {
        step->textItems().first()->setText(QStringLiteral("Click here to open your projects."), false);
        step->flow()->setBackActive(true);
        step->flow()->setCloseActive(true);
        step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
        box->setProgressBarEnabled(true);
        box->setProgressBarSteps(5);
        box->setProgressBarCurrentStep(2);
    } else if (type == QLatin1String("walkthrough")) {
        // A walkthrough with a left arrow aligned right, sharp corners, a 2-pixel stroke, a text
        // counter at 3 of 4 on top and two buttons.
        box->setArrowPosition(QStringLiteral("left"));
        box->setArrowAlignment(QStringLiteral("right"));
        box->setCornerRadius(0);
        box->setStrokeSize(2);
        box->setStrokeColor(QColor(0x59, 0x4F, 0x99));
        box->setFillColor(QColor(0xFF, 0xF8, 0xE1));
        box->setProgressBarEnabled(true);
        box->setProgressBarType(QStringLiteral("text"));
        box->setProgressBarPosition(QStringLiteral("top"));
        box->setProgressBarSteps(4);
        box->setProgressBarCurrentStep(3);
        step->addCustomButton(QStringLiteral("Back"), QStringLiteral("previous"));
        step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"));
    } else if (type == QLatin1String("text")) {
        // Left on from an earlier type: a floating box shows no arrow.
        box->setArrowEnabled(true);
        addTextItem(*step, QStringLiteral("A second paragraph under the first."), 2);
        box->setFillColor(QColor(0x1B, 0x29, 0x42));
        step->textItems().first()->setFontColor(QColor(Qt::white));
        step->textItems().last()->setFontColor(QColor(0xAA, 0xB4, 0xC6));
    } else if (type == QLatin1String("lead")) {
        // A lead step with two fields and a submit button aligned right.
        step->addInputFieldItem();
        step->addInputFieldItem();
        step->addCustomButton(QStringLiteral("Send"), QStringLiteral("submit"));
        step->flow()->setCustomButtonsAlignment(QStringLiteral("right"));
    } else if (type == QLatin1String("image")) {
        // An image from page 1's assets at 240 px with a light frame and rounded corners. It shows
        // only because render sets the document and page.
        box->setProperty("box.media.file", QStringLiteral("photo_20261213_101010.png"));
        box->setProperty("box.media.width", QStringLiteral("240 px"));
        box->setProperty("box.media.stroke.color", QColor(0xDD, 0xDD, 0xDD));
        box->setProperty("box.media.corner.radius", 8);
    } else if (type == QLatin1String("video")) {
        // A video by address, which shows a grey square.
        box->setProperty("box.media.type", QStringLiteral("url"));
        box->setProperty("box.media.width", QStringLiteral("240 px"));
    }
    return step;
}

QImage TestPreviewOverlay::render(StepAction *step)
{
    // The box over a plain page, so the drop shadow shows as it does in the editor.
    QWidget page;
    // WA_DontShowOnScreen lets the page be shown and painted without a window appearing.
    page.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor(0xDF, 0xE3, 0xEA));
    page.setPalette(palette);
    // The page fills its background with the window colour, so clear corners and the shadow fall
    // on a known colour.
    page.setAutoFillBackground(true);
    page.resize(340, 420);
    auto *preview = new PreviewOverlayWidget(&page);
    preview->setDocument(m_document.get());
    preview->setPageNumber(1);
    preview->setStep(step);
    page.show();
    preview->updateDesign();
    // The move comes after updateDesign, pinning the box to (30, 30) whatever updateDesign did to
    // its place.
    preview->move(30, 30);
    // Runs pending events, layout and deferred deletes included, before the grab.
    QCoreApplication::processEvents();
    return page.grab().toImage();
}

void TestPreviewOverlay::referenceImages_data()
{
    QTest::addColumn<QString>("type");
    for (const char *type : {"tooltip", "walkthrough", "text", "lead", "image", "video"})
        QTest::newRow(type) << QString::fromLatin1(type);
}

void TestPreviewOverlay::referenceImages()
{
    QFETCH(QString, type);
    auto step = stepOfType(type);
    const QImage actual = render(step.get());
    const QString path = ReferenceFolder + QLatin1Char('/') + type + QStringLiteral(".png");
    // With the variable set, the image is written and the row skipped, so a regeneration run never
    // fails on an old image.
    if (qEnvironmentVariableIsSet("QUILLET_UPDATE_PREVIEW_REFERENCES")) {
        QVERIFY(actual.save(path));
        QSKIP("Reference image written");
    }
    const QImage reference(path);
    QVERIFY2(!reference.isNull(), qPrintable(path));
    // Sizes must match exactly, since differingShare reads both images with one width and height.
    QCOMPARE(actual.size(), reference.size());
    // A tolerance of 48 per channel and a limit of 1 % of the pixels absorb antialiasing and
    // hinting differences between machines.
    const double share = differingShare(actual, reference, 48);
    if (share > 0.01) {
        // This run's image goes to the system temp folder under the type's name, so it can be
        // viewed next to the reference.
        const QString saved = QDir::temp().filePath(QStringLiteral("preview-%1-actual.png").arg(type));
        actual.save(saved);
        QFAIL(qPrintable(QStringLiteral("%1% of the pixels differ from %2; this run's image: %3")
                             .arg(share * 100, 0, 'f', 2)
                             .arg(path, saved)));
    }
}

// QTEST_MAIN creates the application and runs the private slots in declaration order, initTestCase
// first.
QTEST_MAIN(TestPreviewOverlay)
#include "TestPreviewOverlay.moc"
