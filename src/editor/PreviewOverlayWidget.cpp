/*
 * Builds the editor's preview of one step's box: frame, progress indicator, back and close icons,
 * ordered texts, either a media thumbnail or input fields, custom buttons, and an optional pulse
 * on the element the box points to. updateDesign() refreshes the sections in a fixed order, and
 * the text, media, field and button sections record their heights in members. adjustHeight(),
 * reached through the needsHeightAdjustment signal, adds those heights to margins, spacing, stroke
 * and arrow depth whenever the box has no fixed height. The frame's fill, stroke and arrow are
 * painted through an event filter, and its style sheet only reserves room for them. Sections reuse
 * labels whose count already fits and set style sheets only on change, so small edits avoid
 * rebuilding and repolishing widgets.
 */
#include "editor/PreviewOverlayWidget.h"

#include "editor/PreviewPlacement.h"
#include "editor/PreviewPulseWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/MediaFiles.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "model/StoreFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

using PreviewPlacement::RichTextUse;

namespace {

// Pixel heights of the progress row: a segmented bar, or the counter labels shown by the "slash"
// and "text" types.
constexpr int TopProgressHeightBar = 4;
constexpr int ProgressHeightCounter = 22;
constexpr int FixedButtonsHeight = 16;
constexpr int ContentSpacing = 6;
// CheckerCell is the side of one checkerboard square and PlayButtonSize the side of the drawn play
// icon, both in pixels.
constexpr int CheckerCell = 20;
constexpr int PlayButtonSize = 96;
// A progress bar of more segments than this could not show them apart anyway; a damaged file with a
// huge amount must not stall the editor.
constexpr int MaxProgressSegments = 200;

QString playButtonResource()
{
    return QStringLiteral(":/Editor/Resources/Editor/play_button.svg");
}

// adjustHeight uses this and must agree with the heights updateProgressBar gives the row, and an
// unknown or empty type adds nothing.
int progressHeight(const QString &type)
{
    if (type == QLatin1String("bar"))
        return TopProgressHeightBar;
    if (type == QLatin1String("slash") || type == QLatin1String("text"))
        return ProgressHeightCounter;
    return 0;
}

// Items shown in ascending "text.item.order" from 1; a gap ends nothing, an order beyond the count or a
// repeated one is not shown.
QList<const StepTextItem *> itemsInOrder(const QList<StepTextItem *> &items)
{
    // For each order n from 1 to the count, the first non-null item with that order wins. Example:
    // orders 2, 1, 5 in three items give the order-1 item, then the order-2 item, and order 5 is
    // dropped.
    QList<const StepTextItem *> ordered;
    for (int n = 1; n <= items.size(); ++n) {
        for (const StepTextItem *item : items) {
            if (item && item->order() == n) {
                ordered.append(item);
                break;
            }
        }
    }
    return ordered;
}

QString itemRichText(const StepTextItem *item, RichTextUse use)
{
    // Hands the item's own colour, font and size to PreviewPlacement::rewriteRichText for the
    // given use.
    return PreviewPlacement::rewriteRichText(item->richText(), use, item->fontColor(), item->font(),
                                             item->fontSize());
}

// The labels a slot's layout holds directly, in order, when it holds exactly count of them and nothing
// else. A refresh reuses them, so an edit that changes one value does not rebuild every label.
QList<QLabel *> labelsToReuse(const QLayout *layout, int count)
{
    QList<QLabel *> labels;
    // An empty result tells the caller to rebuild. It comes back for a missing layout, a different
    // count, or an item that is a spacer or nested layout, since those have no widget to cast.
    // With count 0 the result is empty as well, so that case always rebuilds.
    if (!layout || layout->count() != count)
        return {};
    for (int i = 0; i < count; ++i) {
        auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget());
        if (!label)
            return {};
        labels.append(label);
    }
    return labels;
}

void setStyleSheetIfChanged(QWidget *widget, const QString &sheet)
{
    // Setting even the same sheet polishes the widget again.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

QPixmap checkerboard(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Cells start while their corner lies inside the pixmap, and the last ones are clipped.
    // Example: size 50 paints columns at 0, 20 and 40, the third cut to 10 px. Neighbouring cells
    // alternate white and light grey.
    for (int j = 0; j * CheckerCell < size; ++j) {
        for (int i = 0; i * CheckerCell < size; ++i) {
            const QColor color = (i + j) % 2 ? QColor(200, 200, 200, 255) : QColor(Qt::white);
            painter.fillRect(i * CheckerCell, j * CheckerCell, CheckerCell, CheckerCell, color);
        }
    }
    return pixmap;
}

QPixmap iconPixmap(const QColor &background, const QColor &color, const QLineF &first, const QLineF &second)
{
    // The glyph's two lines are placed in this 16-pixel square, filled with the button's
    // background.
    QImage image(FixedButtonsHeight, FixedButtonsHeight, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(first);
    painter.drawLine(second);
    painter.end();
    return QPixmap::fromImage(image, Qt::ColorOnly);
}

} // namespace

PreviewOverlayWidget::PreviewOverlayWidget(QWidget *parent) : QWidget(parent)
{
    // The filter on frame sends its paint events to paintBox. The signal is connected to this
    // widget's own adjustHeight, so emitting it resizes the box.
    setupUi(this);
    frame->installEventFilter(this);
    connect(this, &PreviewOverlayWidget::needsHeightAdjustment, this, &PreviewOverlayWidget::adjustHeight);
}

PreviewOverlayWidget::~PreviewOverlayWidget()
{
    // A sibling, not a child: it would stay on the page without the box.
    delete m_pulse;
    // setGraphicsEffect(nullptr) takes the shadow off the widget and deletes it.
    if (m_dropShadowEffect)
        setGraphicsEffect(nullptr);
}

int PreviewOverlayWidget::boxWidth() const
{
    // 0 without a step or a box, so sizes built from it collapse instead of reading a null box.
    return m_step && m_step->box() ? m_step->box()->widthValue() : 0;
}

int PreviewOverlayWidget::strokeSize() const
{
    return m_step && m_step->box() ? m_step->box()->strokeSize() : 0;
}

void PreviewOverlayWidget::updateDesign()
{
    if (!m_step || !m_step->box())
        return;
    // Reset first, so a section that returns early leaves 0 for adjustHeight.
    m_buttonsHeight = 0;
    m_inputFieldsHeight = 0;
    m_mediaHeight = 0;
    m_textsHeight = 0;

    // The sections run before layout()->activate() so the layout takes in all the new children.
    // adjustHeight then reads the recorded heights, and the pulse is placed last, once the size is
    // final.
    updateFrameDesign();
    updateProgressBar();
    updateFixedButtons();
    updateTexts();
    const QString widget = m_step->widget();
    // Image and video steps show their media in the input-field container, so only one of the two
    // fills it.
    if (widget == QLatin1String("image") || widget == QLatin1String("video"))
        updateImagePreview();
    else
        updateInputFields();
    updateButtons();

    layout()->activate();
    emit needsHeightAdjustment();
    updatePulse();
}

PreviewPlacement::Arrow PreviewOverlayWidget::shownArrow() const
{
    PreviewPlacement::Arrow arrow = PreviewPlacement::stepArrow(*m_step);
    // Replaces the step's own side only when setArrowSide recorded a different side for this
    // chosen one. Example: chosen "top" shown at "bottom" moves a top arrow, while a left arrow
    // stays.
    if (arrow.on && !m_shownSide.isEmpty() && arrow.position == m_chosenSide)
        arrow.position = m_shownSide;
    return arrow;
}

void PreviewOverlayWidget::setArrowSide(const QString &chosen, const QString &side)
{
    // An empty shown side means the arrow sits where it was chosen, and an unchanged pair does
    // nothing.
    const QString shown = side == chosen ? QString() : side;
    if (m_chosenSide == chosen && m_shownSide == shown)
        return;
    m_chosenSide = chosen;
    m_shownSide = shown;
    if (!m_step || !m_step->box())
        return;
    // The other side of one axis: the box keeps its size, only the arrow and the padding move.
    updateFrameDesign();
    adjustHeight();
    updatePulse();
}

void PreviewOverlayWidget::setArrowOffset(int offset)
{
    if (m_arrowOffset == offset)
        return;
    m_arrowOffset = offset;
    // The arrow's offset only changes the painted outline, so a repaint of the frame is enough.
    frame->update();
}

void PreviewOverlayWidget::setElementRect(const QRect &rect)
{
    m_elementRect = rect;
    updatePulse();
}

void PreviewOverlayWidget::updatePulse()
{
    const StepBoxProperties *box = m_step ? m_step->box() : nullptr;
    // All of these must hold. Otherwise an existing pulse is hidden but kept, so it can be shown
    // again without being recreated.
    const bool wanted = box && parentWidget() && isVisible() && !m_elementRect.isEmpty() &&
                        PreviewPlacement::isAnchoredWidget(m_step->widget()) && box->isPulseEnabled();
    if (!wanted) {
        if (m_pulse)
            m_pulse->hide();
        return;
    }
    if (!m_pulse)
        m_pulse = new PreviewPulseWidget(parentWidget());
    m_pulse->setColor(box->pulseColor());
    m_pulse->placeOn(PreviewPlacement::pulseRect(shownArrow(), m_elementRect));
    m_pulse->show();
    // Over the page and the highlight, under the box.
    m_pulse->stackUnder(this);
}

bool PreviewOverlayWidget::event(QEvent *event)
{
    // The editor raises the box over a new highlight rectangle; the pulse goes along, under the box.
    if (event->type() == QEvent::ZOrderChange && m_pulse && m_pulse->isVisible())
        m_pulse->stackUnder(this);
    return QWidget::event(event);
}

void PreviewOverlayWidget::showEvent(QShowEvent *event)
{
    // After the base handler, so isVisible() is already true when updatePulse checks it.
    QWidget::showEvent(event);
    updatePulse();
}

void PreviewOverlayWidget::hideEvent(QHideEvent *event)
{
    // The pulse lives on the parent, so it has to be hidden along with the box.
    if (m_pulse)
        m_pulse->hide();
    QWidget::hideEvent(event);
}

void PreviewOverlayWidget::updateFrameDesign()
{
    const StepBoxProperties *box = m_step->box();
    const int s = strokeSize();
    const int radius = box->cornerRadius();
    const int width = boxWidth();
    const PreviewPlacement::Arrow arrow = shownArrow();

    // The frame's sheet only reserves the border's room: the event filter paints the box itself. A sheet
    // holding the colours would restyle every label in the box on each colour edit.
    QString sheet = QStringLiteral("QFrame#frame { border: %1px solid transparent; border-radius: %2px; "
                                   "background-color: transparent;}")
                        .arg(s)
                        .arg(radius);
    // Any arrow that is on and not at "top" or "bottom" widens the box by ArrowDepth below.
    const bool sideArrow =
        arrow.on && arrow.position != QLatin1String("top") && arrow.position != QLatin1String("bottom");
    if (arrow.on && (arrow.position == QLatin1String("top") || arrow.position == QLatin1String("bottom") ||
                     arrow.position == QLatin1String("left") || arrow.position == QLatin1String("right"))) {
        // The padding keeps the contents off the arrow.
        sheet = QStringLiteral("QFrame#frame { border: %1px solid transparent; border-radius: %2px; "
                               "background-color: transparent; padding-%3: %4px}")
                    .arg(s)
                    .arg(radius)
                    .arg(arrow.position)
                    .arg(PreviewPlacement::ArrowDepth);
    }
    // With a zero stroke, the sheet's border declaration begins with "border: none" instead of a 0
    // px border.
    sheet.replace(QLatin1String("border: 0px"), QLatin1String("border: none"));
    // A new sheet on the frame polishes every label in the box again: only when it changed.
    setStyleSheetIfChanged(frame, sheet);
    // The box's colours are painted by the filter, not the sheet: the frame must repaint as a whole, or
    // only the strips behind changed children would show a new fill.
    frame->update();

    const int extraWidth = sideArrow ? PreviewPlacement::ArrowDepth : 0;
    // Example: stroke 2, width 300 and a side arrow give 304 + ArrowDepth.
    setFixedWidth(2 * s + width + extraWidth);
    const std::optional<int> height = box->heightValue();
    // With a fixed height the expanding spacer takes the unused room. Without one the spacer
    // shrinks to nothing and the height limits are lifted, so adjustHeight can set the height.
    if (height) {
        resize(2 * s + width, *height);
        setFixedHeight(*height + 2 * s);
        verticalSpacer->changeSize(20, 40, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        verticalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    ui_mainLayout->invalidate();

    // One shadow at most: it is updated in place, and removed when switched off.
    if (!box->isDropShadowEnabled()) {
        if (m_dropShadowEffect) {
            setGraphicsEffect(nullptr);
            m_dropShadowEffect = nullptr;
        }
        return;
    }
    if (!m_dropShadowEffect) {
        m_dropShadowEffect = new QGraphicsDropShadowEffect;
        setGraphicsEffect(m_dropShadowEffect);
    }
    m_dropShadowEffect->setColor(box->dropShadowColor());
    // The stored blur is scaled by 6 to get the effect's radius.
    m_dropShadowEffect->setBlurRadius(box->dropShadowBlur() * 6.0);
    m_dropShadowEffect->setOffset(box->dropShadowX(), box->dropShadowY());
}

void PreviewOverlayWidget::updateProgressBar()
{
    const StepBoxProperties *box = m_step->box();
    // Any position other than "bottom" puts the progress at the top.
    const bool bottom = box->progressBarPosition() == QLatin1String("bottom");
    const int steps = box->progressBarSteps();
    const bool bar = box->isProgressBarEnabled() && box->progressBarType() == QLatin1String("bar");
    QHBoxLayout *barRow = bottom ? ui_layoutBottomProgress : ui_layoutTopProgress;
    // Segments of a bar of the same length in the same place are recoloured rather than made again.
    const bool keepSegments = bar && steps > 0 && barRow->count() == std::min(steps, MaxProgressSegments) &&
                              qobject_cast<QFrame *>(barRow->itemAt(0)->widget()) &&
                              !qobject_cast<QLabel *>(barRow->itemAt(0)->widget());
    // Both rows are cleared apart from a kept row, so a change of position leaves nothing in the
    // old one.
    for (QHBoxLayout *progress : {ui_layoutTopProgress, ui_layoutBottomProgress}) {
        if (keepSegments && progress == barRow)
            continue;
        // Widgets here are deleted at once, and a spacer item has no widget, so only the item
        // itself is deleted.
        while (QLayoutItem *item = progress->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    ui_widgetTopProgress->hide();
    ui_widgetBottomProgress->hide();
    if (!box->isProgressBarEnabled())
        return;

    QWidget *target = bottom ? ui_widgetBottomProgress : ui_widgetTopProgress;
    QHBoxLayout *row = bottom ? ui_layoutBottomProgress : ui_layoutTopProgress;
    target->show();

    const QString type = box->progressBarType();
    // A current step beyond the amount is shown as the last one; the stored value stays.
    const int current = std::min(box->progressBarCurrentStep(), steps);
    const QColor complete = box->progressBarColorComplete();
    const QColor incomplete = box->progressBarColorIncomplete();
    const QMargins margins = ui_mainLayout->contentsMargins();

    if (type == QLatin1String("bar")) {
        target->setMinimumSize(0, TopProgressHeightBar);
        target->setMaximumSize(boxWidth() - margins.left() - margins.right(), TopProgressHeightBar);
        const int segments = std::min(steps, MaxProgressSegments);
        for (int i = 0; i < segments; ++i) {
            auto *segment = keepSegments ? static_cast<QFrame *>(row->itemAt(i)->widget()) : new QFrame;
            if (!keepSegments) {
                segment->setObjectName(QStringLiteral("ui_progressPreviewline%1").arg(i));
                segment->setMinimumSize(0, TopProgressHeightBar);
                segment->setFrameShape(QFrame::HLine);
                segment->setFrameShadow(QFrame::Plain);
                segment->setLineWidth(4);
                row->addWidget(segment);
            }
            // Only the segment of the current step gets the complete colour. Example: step 3 of 5
            // colours index 2 and leaves the other four incomplete. A current step beyond
            // MaxProgressSegments colours none.
            const QColor color = i == current - 1 ? complete : incomplete;
            setStyleSheetIfChanged(
                segment, QStringLiteral("QFrame#ui_progressPreviewline%1  { background-color:rgb(%2, "
                                        "%3, %4); color: rgb(%2, %3, %4); border: none; }\n")
                             .arg(i)
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
        }
    } else if (type == QLatin1String("slash") || type == QLatin1String("text")) {
        target->setMinimumSize(0, ProgressHeightCounter);
        target->setMaximumSize(QWIDGETSIZE_MAX, ProgressHeightCounter);
        const QString alignment = box->progressBarAlignment();
        const bool center = alignment == QLatin1String("center");
        // "center" puts spacers on both sides, "right" before the labels and "left" after them.
        // Any other alignment adds no spacer.
        if (center || alignment == QLatin1String("right"))
            row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto *labelCurrent = new QLabel(target);
        labelCurrent->setObjectName(QStringLiteral("labelCurrent"));
        labelCurrent->setStyleSheet(
            QStringLiteral("QLabel#labelCurrent { color: rgb(%1, %2, %3); font: 12pt \"Montserrat\"; }")
                .arg(complete.red())
                .arg(complete.green())
                .arg(complete.blue()));
        labelCurrent->setText(QString::number(current));
        row->addWidget(labelCurrent);
        auto *labelSteps = new QLabel(target);
        labelSteps->setObjectName(QStringLiteral("labelSteps"));
        labelSteps->setStyleSheet(
            QStringLiteral("QLabel#labelSteps { color: rgb(%1, %2, %3); font: 12pt \"Montserrat\"; }")
                .arg(incomplete.red())
                .arg(incomplete.green())
                .arg(incomplete.blue()));
        // Example: step 3 of 5 reads "3" then "/ 5" for "slash" and "3" then " of 5" for "text".
        labelSteps->setText(
            (type == QLatin1String("slash") ? QStringLiteral("/ %1") : QStringLiteral(" of %1")).arg(steps));
        row->addWidget(labelSteps);
        if (center || alignment == QLatin1String("left"))
            row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
    // The box's layout gives the row its width; sizing it to its own hint here would shrink kept
    // segments to nothing, with no layout pass to widen them again.
    row->activate();
}

void PreviewOverlayWidget::updateFixedButtons()
{
    const StepFlowProperties *flow = m_step->flow();
    for (QLabel *icon : {ui_backIcon, ui_closeIcon}) {
        QPalette palette = icon->palette();
        palette.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::white));
        icon->setPalette(palette);
        icon->setAutoFillBackground(true);
    }
    // Without flow properties both icons are hidden.
    const bool backActive = flow && flow->isBackActive();
    const bool closeActive = flow && flow->isCloseActive();
    if (backActive) {
        const StepFlowFixedButton *back = flow->backButton();
        ui_backIcon->setPixmap(
            iconPixmap(back->backgroundColor(), back->color(), QLineF(11, 3, 5, 8), QLineF(11, 13, 5, 8)));
        ui_backIcon->show();
    } else {
        ui_backIcon->hide();
    }
    if (closeActive) {
        const StepFlowFixedButton *close = flow->closeButton();
        ui_closeIcon->setPixmap(
            iconPixmap(close->backgroundColor(), close->color(), QLineF(4, 4, 12, 12), QLineF(12, 4, 4, 12)));
        ui_closeIcon->show();
    } else {
        ui_closeIcon->hide();
    }
    ui_widgetFixedButtons->setVisible(backActive || closeActive);
}

void PreviewOverlayWidget::updateTexts()
{
    m_textsHeight = 0;
    const QList<const StepTextItem *> items = itemsInOrder(m_step->textItems());
    // This tests the raw list, so items that all lack a valid order leave the widget shown with no
    // labels and a height of 0.
    if (m_step->textItems().isEmpty()) {
        removeLayoutFromWidget(ui_textsWidget);
        ui_textsWidget->hide();
        return;
    }
    const QMargins margins = ui_mainLayout->contentsMargins();
    const int width = boxWidth() - margins.left() - margins.right();

    QList<QLabel *> labels = labelsToReuse(ui_textsWidget->layout(), items.size());
    if (labels.isEmpty()) {
        removeLayoutFromWidget(ui_textsWidget);
        auto *column = new QVBoxLayout(ui_textsWidget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ContentSpacing);
        for (int i = 0; i < items.size(); ++i) {
            auto *label = new QLabel;
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            label->setStyleSheet(
                QStringLiteral("background-color: transparent; padding-left: 0px; padding-right: 0px;"));
            column->addWidget(label);
            labels.append(label);
        }
    }
    ui_textsWidget->show();
    for (int i = 0; i < items.size(); ++i) {
        QLabel *label = labels.at(i);
        // The width is fixed before the text is set, so sizeHint measures wrapped text. Example:
        // labels 40 and 20 high add 40 + 6 + 20 + 6 = 72.
        label->setFixedWidth(width);
        label->setText(itemRichText(items.at(i), RichTextUse::TextItem));
        label->resize(label->sizeHint());
        m_textsHeight += label->height() + ContentSpacing;
    }
}

void PreviewOverlayWidget::updateImagePreview()
{
    m_mediaHeight = 0;
    // The container is emptied first because it also holds input fields.
    removeLayoutFromWidget(ui_widgetInputFields);
    const QString widget = m_step->widget();
    const bool video = widget == QLatin1String("video");
    if (!video && widget != QLatin1String("image"))
        return;

    // The row exists before the folder check, so a step without a page folder leaves an empty,
    // hidden row.
    auto *row = new QHBoxLayout(ui_widgetInputFields);
    const DocumentPage *page = m_document ? m_document->page(m_pageNumber) : nullptr;
    const QString pageFolder = page ? page->folderPath(m_document->folderPath()) : QString();
    if (pageFolder.isEmpty()) {
        ui_widgetInputFields->hide();
        return;
    }
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ContentSpacing);

    const StepBoxProperties *box = m_step->box();
    // Only the file name is used: the copy always sits in the screen's own "assets" folder.
    const QString fileName = QFileInfo(box->mediaFile()).fileName();
    QString path = QDir::cleanPath(pageFolder + QStringLiteral("/assets/") + fileName);
    if (video)
        path = QDir::cleanPath(pageFolder + QStringLiteral("/assets/") + videoThumbnailFileName(fileName));

    const int m = box->mediaStrokeSize();
    const int r = box->mediaCornerRadius();
    const int margins = ui_mainLayout->contentsMargins().left() + ui_mainLayout->contentsMargins().right();
    const std::optional<int> mediaWidth = box->mediaWidthValue();
    // Example: media width 200, box 300, margins 20 and stroke 2 give min(196, 276) = 196. Without
    // a media width the whole box width is used.
    const int target = mediaWidth ? std::min(*mediaWidth - 2 * m, boxWidth() - margins - 2 * m) : boxWidth();

    // An image counts as missing only when it has no file name. A video also counts as missing
    // when its thumbnail file does not exist.
    const bool missing = video ? (fileName.isEmpty() || !QFileInfo::exists(path)) : fileName.isEmpty();
    QPixmap picture = missing ? checkerboard(target) : QPixmap::fromImage(readLibraryPicture(path));
    if (!picture.isNull() && target > 0)
        picture = picture.scaledToWidth(target, Qt::SmoothTransformation);
    // A video given by URL shows a grey square of the target size, whatever was loaded.
    if (video && box->mediaType() == QLatin1String("url") && target > 0) {
        picture = QPixmap(target, target);
        picture.fill(QColor(Qt::gray));
    }
    int w = picture.width();
    int h = picture.height();
    if (video && !picture.isNull()) {
        // The play icon is centred on the picture, with integer division for the offsets.
        QPainter painter(&picture);
        QSvgRenderer(playButtonResource())
            .render(&painter, QRectF((w - PlayButtonSize) / 2, (h - PlayButtonSize) / 2, PlayButtonSize,
                                     PlayButtonSize));
    }

    // The stroke is drawn on a rectangle inset by half its width, so all of it falls inside the
    // pixmap. The picture is then clipped to the rounded area inside the stroke.
    QPixmap framed(w + 2 * m, h + 2 * m);
    framed.fill(Qt::transparent);
    {
        QPainter painter(&framed);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(box->mediaStrokeColor(), m, Qt::SolidLine, r ? Qt::RoundCap : Qt::SquareCap,
                 r ? Qt::RoundJoin : Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (m != 0)
            painter.drawRoundedRect(QRectF(m / 2.0, m / 2.0, w + m, h + m), r, r);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(m, m, w, h), r, r);
        painter.setClipPath(clip);
        painter.drawPixmap(m, m, picture);
    }

    auto *label = new QLabel;
    label->setPixmap(framed);
    label->setFixedSize(w + 2 * m, h + 2 * m);
    // Only the framed height is recorded, and adjustHeight adds it as one row.
    m_mediaHeight += h + 2 * m;
    row->addWidget(label);
    ui_widgetInputFields->show();
}

void PreviewOverlayWidget::updateInputFields()
{
    m_inputFieldsHeight = 0;
    const QList<StepTextItem *> &fields = m_step->inputFieldItems();
    if (fields.isEmpty()) {
        removeLayoutFromWidget(ui_widgetInputFields);
        ui_widgetInputFields->hide();
        return;
    }
    const QList<const StepTextItem *> items = itemsInOrder(fields);
    // A caption and a field for each item.
    QList<QLabel *> labels = labelsToReuse(ui_widgetInputFields->layout(), 2 * items.size());
    if (labels.isEmpty()) {
        removeLayoutFromWidget(ui_widgetInputFields);
        auto *column = new QVBoxLayout(ui_widgetInputFields);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ContentSpacing);
        for (int i = 0; i < 2 * items.size(); ++i) {
            auto *label = new QLabel;
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            column->addWidget(label);
            labels.append(label);
        }
    }

    const StepInputFieldProperties *settings = m_step->inputFieldSettings();
    // HexArgb writes each colour as #AARRGGBB, so its alpha reaches the sheet.
    const QString fieldSheet =
        QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 2px; color: %3; "
                       "font-family:'Montserrat'; font-size: 10pt; font-weight: 400")
            .arg(settings->fillColor().name(QColor::HexArgb), settings->strokeColor().name(QColor::HexArgb),
                 settings->insideColor().name(QColor::HexArgb));
    const int width =
        boxWidth() - ui_mainLayout->contentsMargins().left() - ui_mainLayout->contentsMargins().right();
    for (int i = 0; i < items.size(); ++i) {
        QLabel *caption = labels.at(2 * i);
        setStyleSheetIfChanged(caption, QStringLiteral("background-color: transparent; border: none;"));
        caption->setFixedWidth(width);
        caption->setText(itemRichText(items.at(i), RichTextUse::FieldOrButton));
        caption->resize(caption->sizeHint());
        m_inputFieldsHeight += caption->height() + ContentSpacing;

        QLabel *field = labels.at(2 * i + 1);
        field->setFixedWidth(width - 2);
        // Each item therefore adds its caption height, plus 32 for the field, plus two spacings of
        // 6.
        field->setFixedHeight(32);
        field->setText(tr("Type here..."));
        setStyleSheetIfChanged(field, fieldSheet);
        field->resize(field->sizeHint());
        m_inputFieldsHeight += field->height() + ContentSpacing;
    }
    ui_widgetInputFields->show();
}

void PreviewOverlayWidget::updateButtons()
{
    m_buttonsHeight = 0;
    const StepFlowProperties *flow = m_step->flow();
    if (!flow || flow->customButtons().isEmpty()) {
        removeLayoutFromWidget(ui_widgetButtons);
        ui_widgetButtons->hide();
        return;
    }
    const QList<StepFlowCustomButton *> &buttons = flow->customButtons();
    const QString alignment = flow->customButtonsAlignment();
    const bool center = alignment == QLatin1String("center");
    const bool left = alignment == QLatin1String("left");
    const bool right = alignment == QLatin1String("right");

    // The row is kept when it is laid out for the same alignment and count: stretch, group, stretch
    // for "center"; group, stretch for "left"; stretch, group for "right".
    QList<QLabel *> labels;
    if (const QLayout *row = ui_widgetButtons->layout()) {
        // For "left" the group is the first item, otherwise the second. An unknown alignment
        // expects no items and always rebuilds.
        const int groupIndex = left ? 0 : 1;
        const int items = center ? 3 : (left || right) ? 2 : 0;
        if (items && row->count() == items)
            labels = labelsToReuse(row->itemAt(groupIndex)->layout(), buttons.size());
    }
    if (labels.isEmpty()) {
        removeLayoutFromWidget(ui_widgetButtons);
        auto *row = new QHBoxLayout(ui_widgetButtons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(ContentSpacing);
        // "center" and any other alignment put the labels in the centre group, which only "center"
        // places in the row; with an unknown alignment no button shows.
        auto *group = new QHBoxLayout;
        group->setSpacing(10);
        for (int i = 0; i < buttons.size(); ++i) {
            auto *label = new QLabel;
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            group->addWidget(label);
            labels.append(label);
        }
        if (center || right)
            row->addStretch();
        if (center || left || right)
            row->addLayout(group);
        if (center || left)
            row->addStretch();
        // A group that was never placed has no parent layout. Its labels are scheduled for
        // deletion and the group itself is deleted here.
        if (!group->parent()) {
            clearLayout(group);
            delete group;
        }
    }

    // buttons is known not to be empty at this point, so the division is defined. Example: box
    // 300, left margin 10 and two buttons give 140 each.
    const int maximumWidth = (boxWidth() - 2 * ui_mainLayout->contentsMargins().left()) / buttons.size();
    for (int i = 0; i < buttons.size(); ++i) {
        const StepFlowCustomButton *button = buttons.at(i);
        const QColor fill = button->fillColor();
        const QColor stroke = button->strokeColor();
        QLabel *label = labels.at(i);
        // Lifting the previous fixed height lets sizeHint measure the new caption.
        label->setMinimumHeight(0);
        label->setMaximumHeight(QWIDGETSIZE_MAX);
        label->setText(PreviewPlacement::rewriteRichText(button->caption(), RichTextUse::FieldOrButton,
                                                         button->fontColor(), button->font(),
                                                         button->fontSize()));
        setStyleSheetIfChanged(label,
                               QStringLiteral("background-color: rgba(%1, %2, %3, %4); border: 1px solid "
                                              "rgba(%5, %6, %7, %8); padding: 6px;")
                                   .arg(fill.red())
                                   .arg(fill.green())
                                   .arg(fill.blue())
                                   .arg(fill.alpha())
                                   .arg(stroke.red())
                                   .arg(stroke.green())
                                   .arg(stroke.blue())
                                   .arg(stroke.alpha()));
        label->setMaximumWidth(std::max(0, maximumWidth));
        label->resize(label->sizeHint());
        m_buttonsHeight = std::max(m_buttonsHeight, label->height());
    }
    // Every button takes the height of the tallest one.
    for (QLabel *label : labels)
        label->setFixedHeight(m_buttonsHeight);
    ui_widgetButtons->show();
}

void PreviewOverlayWidget::adjustHeight()
{
    // The lock is held for the whole resize, including show().
    QMutexLocker lock(&m_mutex);
    if (!m_step || !m_step->box())
        return;
    const StepBoxProperties *box = m_step->box();
    const int s = strokeSize();
    const int width = boxWidth();
    const PreviewPlacement::Arrow arrow = shownArrow();
    const bool verticalArrow =
        arrow.on && (arrow.position == QLatin1String("top") || arrow.position == QLatin1String("bottom"));
    const int extraWidth =
        arrow.on && (arrow.position == QLatin1String("left") || arrow.position == QLatin1String("right"))
            ? PreviewPlacement::ArrowDepth
            : 0;

    const std::optional<int> fixedHeight = box->heightValue();
    // A fixed height uses the same formulas as updateFrameDesign.
    if (fixedHeight) {
        setFixedWidth(2 * s + width + extraWidth);
        setFixedHeight(*fixedHeight + 2 * s);
        show();
        return;
    }

    const QMargins margins = ui_mainLayout->contentsMargins();
    const StepFlowProperties *flow = m_step->flow();
    // Example: margins 10 and 10, a top bar of 4, texts 72 and buttons 30 make three rows. With
    // spacing 6 and stroke 1 that is 126 + 12 + 2 = 140. With no rows at all, one spacing is
    // subtracted.
    int height = margins.top() + margins.bottom();
    int rows = 0;
    const bool progress = box->isProgressBarEnabled();
    const QString progressPosition = box->progressBarPosition();
    const int barHeight = progressHeight(box->progressBarType());
    if (progress && progressPosition == QLatin1String("top")) {
        height += barHeight;
        ++rows;
    }
    if (flow && (flow->isBackActive() || flow->isCloseActive())) {
        height += FixedButtonsHeight;
        ++rows;
    }
    if (m_textsHeight != 0) {
        height += m_textsHeight;
        ++rows;
    }
    if (flow && !flow->customButtons().isEmpty()) {
        height += m_buttonsHeight;
        ++rows;
    }
    if (!m_step->inputFieldItems().isEmpty()) {
        height += m_inputFieldsHeight;
        ++rows;
    }
    if (m_mediaHeight > 0) {
        height += m_mediaHeight;
        ++rows;
    }
    if (progress && progressPosition == QLatin1String("bottom")) {
        height += barHeight;
        ++rows;
    }
    // A top or bottom arrow adds height here, while a side arrow adds width through extraWidth.
    if (verticalArrow)
        height += PreviewPlacement::ArrowDepth;
    height += ui_mainLayout->spacing() * (rows - 1);
    height += 2 * s;

    resize(2 * s + width, height);
    setFixedWidth(2 * s + width + extraWidth);
    setFixedHeight(height);
    show();
}

bool PreviewOverlayWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Only the frame's paint events are taken, and only when a box exists. Everything else goes to
    // the base filter.
    if (event->type() != QEvent::Paint || watched != frame || !m_step || !m_step->box())
        return QWidget::eventFilter(watched, event);
    paintBox(frame);
    event->accept();
    // Returning true keeps the frame from painting itself over the box.
    return true;
}

void PreviewOverlayWidget::paintBox(QWidget *target)
{
    const StepBoxProperties *box = m_step->box();
    const PreviewPlacement::Arrow arrow = shownArrow();
    const int s = strokeSize();
    const int radius = box->cornerRadius();
    const QColor fill = box->fillColor();
    const QColor stroke = box->strokeColor();
    QPainter painter(target);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty outline, like an arrow that is off, falls back to the plain rounded rectangle.
    const QPainterPath path = arrow.on ? PreviewPlacement::boxOutline(arrow.position, arrow.alignment, s,
                                                                      radius, target->size(), m_arrowOffset)
                                       : QPainterPath();
    if (!path.isEmpty()) {
        painter.setPen(PreviewPlacement::boxPen(s, stroke, fill));
        painter.setBrush(fill);
        painter.drawPath(path);
        return;
    }
    // A box without arrow, drawn as a border of s pixels with the outer corner radius would be.
    painter.setPen(s >= 1 ? QPen(stroke, s) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // The pen is centred on the rectangle's edge, so both the inset and the radius shrink by half
    // the stroke. Example: stroke 4 and radius 10 draw from (2,2) with radius 8, so the outer edge
    // keeps radius 10.
    const qreal inset = s / 2.0;
    const qreal centreRadius = std::max(0.0, radius - inset);
    painter.drawRoundedRect(QRectF(inset, inset, target->width() - s, target->height() - s), centreRadius,
                            centreRadius);
}

void PreviewOverlayWidget::clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Widgets are detached from the layout but not deleted immediately.
        if (QWidget *widget = item->widget()) {
            // Deleted at the next turn of the event loop; hidden now so it never shows beside the new one.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            // A nested layout is its own layout item, so deleting the item below also deletes the
            // nested layout once it has been emptied.
            clearLayout(nested);
        }
        delete item;
    }
}

void PreviewOverlayWidget::removeLayoutFromWidget(QWidget *widget)
{
    if (!widget || !widget->layout())
        return;
    QLayout *layout = widget->layout();
    // A widget accepts a new layout only once the old one is gone. Clearing first hides its
    // widgets and schedules them for deletion.
    clearLayout(layout);
    delete layout;
}
