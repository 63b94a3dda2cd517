/*
 * Edits the stored content styles one at a time. setStyles fills the style choice from Styles, and
 * picking a style runs loadStyle, which copies the CTA, contents and overlay settings into the
 * colour buttons, font and position choices and radius field through the m_colorControls and
 * m_fontControls tables. Nothing reaches the style until save, where writeStyle copies the
 * controls back through the same tables and Styles::save writes the file. Add, rename and delete
 * go through modal dialogs and then refill the choice with setStyles. Sections fold through an
 * animated maximumHeight and an "expanded" property, and the bottom bar is placed on every resize.
 */
#include "styleeditor/StyleEditorWidget.h"

#include "model/ContentsStyle.h"
#include "model/ContentsStyleSettings.h"
#include "model/Styles.h"
#include "platform/ProductName.h"
#include "styleeditor/StyleDeleteDialog.h"
#include "styleeditor/StyleEditorBottomBar.h"
#include "styleeditor/StyleEditorItemWidget.h"
#include "styleeditor/StyleNameDialog.h"
#include "widgets/HelpPage.h"
#include "widgets/MenuStyleSheets.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/WaitCursorClass.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Name of a dynamic property set on each section body; toggleSection reads it to decide whether to
// collapse or expand.
const char kExpanded[] = "expanded";
// Marks an entry that stands for a stored value the choice does not offer; it holds that value.
const int kKeptValueRole = Qt::UserRole + 1;
// The radius choice runs to this at least; a larger stored radius widens it.
const int kRadiusMaximum = 999;
// How long the saved notice stays up after a successful save.
const int kSavedNoticeMs = 1000;
const int kSectionAnimationMs = 100;

// Each pair holds a stored key and a translatable label. fillPositionComboBox keeps the key as
// item data, which loadStyle and writeStyle match by data, so the shown text can be translated
// without changing what is saved.
const QList<QPair<const char *, const char *>> &positions()
{
    static const QList<QPair<const char *, const char *>> list = {
        {"BottomLeft", QT_TRANSLATE_NOOP("StyleEditorWidget", "Bottom Left")},
        {"BottomRight", QT_TRANSLATE_NOOP("StyleEditorWidget", "Bottom Right")},
        {"BottomCentre", QT_TRANSLATE_NOOP("StyleEditorWidget", "Bottom Centre")},
        {"TopLeft", QT_TRANSLATE_NOOP("StyleEditorWidget", "Top Left")},
        {"TopRight", QT_TRANSLATE_NOOP("StyleEditorWidget", "Top Right")},
        {"TopCentre", QT_TRANSLATE_NOOP("StyleEditorWidget", "Top Centre")},
    };
    return list;
}

} // namespace

StyleEditorWidget::StyleEditorWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    ui_labelSaved->hide();

    // The choices are filled before the control tables exist and before any style is loaded;
    // fillFontComboBox blocks their signals while it does so.
    for (QComboBox *combo :
         {ui_ctaTitleFont, ui_ctaCircleFont, ui_contentsTitleFont, ui_contentsStraplineFont,
          ui_contentsSelectedCircleFont, ui_contentsGroupedTitleFont, ui_contentsGroupedStraplineFont})
        fillFontComboBox(combo);
    fillPositionComboBox();

    // Every section starts open; each call sets the expanded property and starts a short height
    // animation.
    expandSection(frameCTA, ui_btnShowCTA, labelCTA);
    expandSection(frameContents, ui_btnShowContents, labelContents);
    expandSection(frameOverlay, ui_btnShowOverlay, labelOverlay);

    // The bar is a child of the page, and eventFilter sets its geometry on each resize of the
    // page; its back and save signals go to this page's own slots.
    m_bottomBar = new StyleEditorBottomBar(this);
    connect(m_bottomBar, &StyleEditorBottomBar::back, this, &StyleEditorWidget::back);
    connect(m_bottomBar, &StyleEditorBottomBar::save, this, &StyleEditorWidget::save);

    // Clicks on the three section headers and the page's own resizes both arrive through
    // eventFilter.
    labelCTA->installEventFilter(this);
    labelContents->installEventFilter(this);
    labelOverlay->installEventFilter(this);
    installEventFilter(this);

    // Each row ties a colour button and its hex label to a section and a settings property key.
    // loadStyle and writeStyle walk this table, so a new colour field needs a row here and nothing
    // more in those two methods.
    m_colorControls = {
        {ui_ctaBackColor, ui_ctaLabelBackColor, Part::Cta, CtaStyleKey::backgroundColor},
        {ui_ctaTextColor, ui_ctaLabelTextColor, Part::Cta, CtaStyleKey::textColor},
        {ui_ctaCircleColor, ui_ctaLabelCircleColor, Part::Cta, CtaStyleKey::circleBackgroundColor},
        {ui_ctaCircleTextColor, ui_ctaLabelCircleTextColor, Part::Cta, CtaStyleKey::circleTextColor},
        {ui_contentsBackgroundColor, ui_contentsLabelBackgroundColor, Part::Contents,
         ContentsStyleKey::backgroundColor},
        {ui_contentsTitleColor, ui_contentsLabelTitleColor, Part::Contents, ContentsStyleKey::titleColor},
        {ui_contentsStraplineColor, ui_contentsLabelStraplineColor, Part::Contents,
         ContentsStyleKey::straplineColor},
        {ui_contentsSelectionBackgroundColor, ui_contentsLabelSelectionBackgroundColor, Part::Contents,
         ContentsStyleKey::selectionBackgroundColor},
        {ui_contentsSelectedCircleColor, ui_contentsLabelSelectedCircleColor, Part::Contents,
         ContentsStyleKey::selectionCircleBackgroundColor},
        {ui_contentsSelectedCircleTextColor, ui_contentsLabelSelectedCircleTextColor, Part::Contents,
         ContentsStyleKey::selectionCircleTextColor},
        {ui_contentsGroupedTitleColor, ui_contentsLabelGroupedTitleColor, Part::Contents,
         ContentsStyleKey::groupTitleColor},
        {ui_contentsGroupedStraplineColor, ui_contentsLabelGroupedStraplineColor, Part::Contents,
         ContentsStyleKey::groupStraplineColor},
        {ui_contentsUnselectedCircleColor, ui_contentsLabelUnselectedCircleColor, Part::Contents,
         ContentsStyleKey::unselectedCircleBackgroundColor},
        {ui_contentsUnselectedCircleTextColor, ui_contentsLabelUnselectedCircleTextColor, Part::Contents,
         ContentsStyleKey::unselectedCircleTextColor},
        {ui_contentsPercentageColor, ui_contentsLabelPercentageColor, Part::Contents,
         ContentsStyleKey::percentageLoaderColor},
        {ui_overlayBackgroundColor, ui_overlayLabelBackgroundColor, Part::Overlay,
         OverlayStyleKey::backgroundColor},
    };
    // The same for the font choices, which load and save match by their shown text rather than by
    // item data.
    m_fontControls = {
        {ui_ctaTitleFont, Part::Cta, CtaStyleKey::textFont},
        {ui_ctaCircleFont, Part::Cta, CtaStyleKey::circleTextFont},
        {ui_contentsTitleFont, Part::Contents, ContentsStyleKey::titleFont},
        {ui_contentsStraplineFont, Part::Contents, ContentsStyleKey::straplineFont},
        {ui_contentsSelectedCircleFont, Part::Contents, ContentsStyleKey::circleFont},
        {ui_contentsGroupedTitleFont, Part::Contents, ContentsStyleKey::groupTitleFont},
        {ui_contentsGroupedStraplineFont, Part::Contents, ContentsStyleKey::groupStraplineFont},
    };
    // Only the overlay background colour gets an opacity label and a slider; every other button
    // gets a hex label alone.
    for (const ColorControl &control : qAsConst(m_colorControls)) {
        if (control.button == ui_overlayBackgroundColor)
            groupColorButton(control.button, control.hexLabel, ui_overlayBackgroundColorOpacityLabel,
                             ui_overlayBackgroundColorOpacity);
        else
            groupColorButton(control.button, control.hexLabel);
    }

    createMenu();

    // The project list holds one fixed row, shown selected and made current.
    auto *row = new StyleEditorItemWidget(ui_listProjects);
    row->setName(tr("Group Projects"));
    row->setSelected(true);
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(260, 48));
    ui_listProjects->addItem(item);
    ui_listProjects->setItemWidget(item, row);
    ui_listProjects->setCurrentRow(0);
}

// The menu was created without a parent, so the page has to delete it itself.
StyleEditorWidget::~StyleEditorWidget()
{
    if (m_menu)
        m_menu->deleteLater();
}

// One static list shared by every font choice. A stored family that is not in it is still shown,
// through showChoice.
const QStringList &StyleEditorWidget::fontFamilies()
{
    static const QStringList families = {
        QStringLiteral("Archivo Narrow"), QStringLiteral("Comfortaa"), QStringLiteral("Josefin Sans"),
        QStringLiteral("Karla"),          QStringLiteral("Lora"),      QStringLiteral("Montserrat"),
        QStringLiteral("Noto Sans"),      QStringLiteral("Nunito"),    QStringLiteral("Open Sans"),
        QStringLiteral("Oswald"),         QStringLiteral("Poppins"),   QStringLiteral("PT Sans"),
        QStringLiteral("Quicksand"),      QStringLiteral("Raleway"),   QStringLiteral("Roboto"),
        QStringLiteral("Tahoma"),         QStringLiteral("Ubuntu"),    QStringLiteral("Verdana"),
    };
    return families;
}

// The opacity label is passed on even when it is null; a slider is attached only when one is
// given.
void StyleEditorWidget::groupColorButton(ColorPushButton *button, QLabel *hexLabel, QLabel *opacityLabel,
                                         QSlider *opacitySlider)
{
    qDebug() << Q_FUNC_INFO << button->objectName();
    button->setHexLabel(hexLabel);
    button->setOpacityLabel(opacityLabel);
    if (opacitySlider)
        button->setOpacitySlider(opacitySlider);
}

// Signals are blocked so that clearing and refilling the choice do not report index changes.
void StyleEditorWidget::fillFontComboBox(QComboBox *combo)
{
    qDebug() << Q_FUNC_INFO << "called";
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(fontFamilies());
    qDebug() << Q_FUNC_INFO << "exit";
}

void StyleEditorWidget::fillPositionComboBox()
{
    ui_ctaPosition->clear();
    for (const auto &position : positions())
        ui_ctaPosition->addItem(tr(position.second), QString::fromLatin1(position.first));
}

// Built once, with no parent. Back To Library goes through back(), so it emits goBack just as the
// bottom bar does. Exit quits the whole application.
void StyleEditorWidget::createMenu()
{
    qDebug() << Q_FUNC_INFO;
    m_menu = new QMenu;
    m_menu->setStyleSheet(menuStyleSheet);
    QAction *backAction = m_menu->addAction(tr("Back To Library"));
    QAction *help = m_menu->addAction(tr("Help"));
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(tr("Exit"));
    exit->setShortcut(QKeySequence(QStringLiteral("ALT+F4")));
    connect(backAction, &QAction::triggered, this, &StyleEditorWidget::back);
    connect(help, &QAction::triggered, this, [] { openHelpPage(); });
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void StyleEditorWidget::on_ui_btnMenu_clicked()
{
    qDebug() << Q_FUNC_INFO;
    // A click while the menu is already open does nothing instead of popping it up again; the menu
    // opens just below the button's left edge.
    if (m_menu && !m_menu->isVisible())
        m_menu->popup(ui_btnMenu->mapToGlobal(QPoint(0, ui_btnMenu->height())));
}

// The style choice is refilled with its signals blocked, so clear and addItem do not load styles
// partway through. The chosen style is then loaded by calling the slot directly, because the
// blocked setCurrentIndex emits nothing. Example: ids 3 and 7 are listed and id 5 is asked for;
// findData gives -1, the index becomes 0, and style 3 is shown. With no styles at all, nothing is
// loaded and the fields keep their last values.
void StyleEditorWidget::setStyles(int id)
{
    // Hides a saved notice left over from the style shown before.
    ui_labelSaved->hide();
    const QSignalBlocker blocker(ui_comboStyle);
    ui_comboStyle->clear();
    for (const ContentsStyle *style : Styles::instance()->styles())
        ui_comboStyle->addItem(style->name(), style->id());

    int index = ui_comboStyle->findData(id);
    if (index < 0)
        index = 0;
    if (ui_comboStyle->count() > 0) {
        ui_comboStyle->setCurrentIndex(index);
        on_ui_comboStyle_currentIndexChanged(index);
    }
}

int StyleEditorWidget::displayedStyleId() const
{
    if (ui_comboStyle->currentIndex() < 0)
        return -1;
    return ui_comboStyle->currentData().toInt();
}

void StyleEditorWidget::on_ui_comboStyle_currentIndexChanged(int index)
{
    const int id = ui_comboStyle->itemData(index).toInt();
    // Ids below 1 are ignored, which also covers an entry without data (toInt gives 0). An id that
    // Styles no longer knows leaves the fields as they were.
    if (id < 1)
        return;
    if (const ContentsStyle *style = Styles::instance()->item(id))
        loadStyle(style);
}

// Picks which settings object of the style a table row reads or writes. The result is nullptr only
// for a Part outside the three, and callers skip any row without a settings object.
ContentsStyleSettings *StyleEditorWidget::settingsOf(const ContentsStyle *style, Part part)
{
    switch (part) {
    case Part::Cta:
        return style->cta();
    case Part::Contents:
        return style->contents();
    case Part::Overlay:
        return style->overlay();
    }
    return nullptr;
}

void StyleEditorWidget::loadStyle(const ContentsStyle *style)
{
    ctaSettingsDebug(style->cta());
    contentsSettingsDebug(style->contents());
    overlaySettingsDebug(style->overlay());

    // Each colour button is set from its row's property, converted to QColor.
    for (const ColorControl &control : qAsConst(m_colorControls)) {
        if (const ContentsStyleSettings *settings = settingsOf(style, control.part))
            control.button->setColor(qvariant_cast<QColor>(settings->property(control.key)));
    }
    for (const ChoiceControl &control : qAsConst(m_fontControls)) {
        if (const ContentsStyleSettings *settings = settingsOf(style, control.part))
            showChoice(control.combo, settings->property(control.key), false);
    }
    // Radius and position are handled outside the tables: the radius needs its range adjusted, and
    // the position is matched by its stored key, not its text.
    if (const ContentsStyleSettings *cta = style->cta()) {
        const int radius = cta->property(CtaStyleKey::cornerRadius).toInt();
        // The range is widened to include the stored radius, so setValue does not clamp it and
        // Save writes it back unchanged. Examples: 1200 gives 0..1200, -5 gives -5..999, and 40
        // gives 0..999.
        ui_ctaRadius->setRange(qMin(0, radius), qMax(kRadiusMaximum, radius));
        ui_ctaRadius->setValue(radius);
        showChoice(ui_ctaPosition, cta->property(CtaStyleKey::position), true);
    }
}

void StyleEditorWidget::showChoice(QComboBox *combo, const QVariant &value, bool byData)
{
    const QSignalBlocker blocker(combo);
    // Runs backwards so that removing an entry does not shift the indices still to be checked. It
    // drops the extra entry left by the previous style, so a choice never holds more than one.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemData(i, kKeptValueRole).isValid())
            combo->removeItem(i);
    }
    const QString text = value.toString();
    int index = byData ? combo->findData(text) : combo->findText(text);
    // When the stored value is missing from the choice, it is appended as its own entry holding
    // the original QVariant under kKeptValueRole. For a position, the unknown key itself becomes
    // the shown text.
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
        combo->setItemData(index, value, kKeptValueRole);
    }
    combo->setCurrentIndex(index);
}

// An extra entry gives back its kept value exactly as it was stored. Otherwise a position choice
// gives its stored key from item data, and a font choice gives its shown text.
QVariant StyleEditorWidget::choiceValue(const QComboBox *combo, bool byData)
{
    const QVariant kept = combo->currentData(kKeptValueRole);
    if (kept.isValid())
        return kept;
    return byData ? QVariant(combo->currentData().toString()) : QVariant(combo->currentText());
}

// Copies the controls into the in-memory style through the same tables loadStyle reads; nothing is
// written to disk here.
void StyleEditorWidget::writeStyle(ContentsStyle *style) const
{
    for (const ColorControl &control : m_colorControls) {
        if (ContentsStyleSettings *settings = settingsOf(style, control.part))
            settings->setProperty(control.key, control.button->color());
    }
    for (const ChoiceControl &control : m_fontControls) {
        if (ContentsStyleSettings *settings = settingsOf(style, control.part))
            settings->setProperty(control.key, choiceValue(control.combo, false));
    }
    if (ContentsStyleSettings *cta = style->cta()) {
        cta->setProperty(CtaStyleKey::cornerRadius, ui_ctaRadius->value());
        cta->setProperty(CtaStyleKey::position, choiceValue(ui_ctaPosition, true));
    }
}

// Looks up the style by the id on display, so edits go to whichever style the choice shows. When
// Styles has no such style, the call returns before anything is written. A failed write leaves the
// edited values in memory and reports the Styles error.
void StyleEditorWidget::save()
{
    const WaitCursorClass waitCursor;
    // Hidden first, so a notice from an earlier save does not stay up through a failed one.
    ui_labelSaved->hide();
    Styles *styles = Styles::instance();
    ContentsStyle *style = styles->item(displayedStyleId());
    if (!style)
        return;
    writeStyle(style);
    if (!styles->save()) {
        reportStylesError(tr("The style could not be saved."));
        return;
    }
    ui_labelSaved->show();
    // The label is the timer's context object, so the hide call is dropped if the label no longer
    // exists.
    QTimer::singleShot(kSavedNoticeMs, ui_labelSaved, &QLabel::hide);
}

bool StyleEditorWidget::reportStylesError(const QString &what)
{
    // Callers can call this after a step that may have succeeded, since only a non-empty Styles
    // error text produces a message. The message is the caller's sentence, a space, and then that
    // text.
    const QString error = Styles::instance()->errorText();
    if (error.isEmpty())
        return false;
    MessageBox::warning(window(), kProductName, what + QLatin1Char(' ') + error);
    return true;
}

void StyleEditorWidget::on_ui_btnAddStyle_clicked()
{
    StyleNameDialog dialog(this);
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return;
    Styles *styles = Styles::instance();
    // The name is simplified the same way StyleNameDialog checked it, so the stored name is
    // exactly the one that passed the checks; an id below 1 means the add failed.
    const int id = styles->addStyle(dialog.name().simplified());
    if (id < 1) {
        reportStylesError(tr("The style could not be added."));
        return;
    }
    // The style is in the list even when writing the file failed; the user may try Save again.
    reportStylesError(tr("The new style could not be saved."));
    // Refills the choice and shows the new style.
    setStyles(id);
}

void StyleEditorWidget::on_ui_btnEdit_clicked()
{
    const int id = displayedStyleId();
    // Nothing to rename when the choice is empty.
    if (id < 0)
        return;
    StyleNameDialog dialog(this);
    // The dialog opens with the current name already filled in.
    dialog.setName(ui_comboStyle->currentText());
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return;
    Styles *styles = Styles::instance();
    if (!styles->renameItem(id, dialog.name().simplified())) {
        reportStylesError(tr("The style could not be renamed."));
        return;
    }
    // A failed save still leaves the new name in memory and in the refreshed choice.
    if (!styles->save())
        reportStylesError(tr("The new name could not be saved."));
    setStyles(id);
}

void StyleEditorWidget::on_ui_btnDeleteStyle_clicked()
{
    // At least one style is kept: with only one entry left, the user is told so and no
    // confirmation is asked.
    if (ui_comboStyle->count() == 1) {
        MessageBox::information(window(), kProductName,
                                tr("A minimum of one style is required. Please proceed to add a new style "
                                   "before deleting the current one"));
        return;
    }
    const int id = displayedStyleId();
    if (id < 0)
        return;
    StyleDeleteDialog dialog(this);
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return;
    Styles *styles = Styles::instance();
    styles->removeStyle(id);
    if (!styles->save())
        reportStylesError(tr("The styles could not be saved after the deletion."));
    // -1 matches no id, so the first remaining style is shown.
    setStyles(-1);
}

void StyleEditorWidget::back()
{
    // Both the bottom bar's Back and the menu's Back To Library end here, passing the displayed
    // id, or -1, with goBack.
    emit goBack(displayedStyleId());
}

void StyleEditorWidget::on_ui_btnShowCTA_clicked()
{
    toggleSection(frameCTA, ui_btnShowCTA, labelCTA);
}

void StyleEditorWidget::on_ui_btnShowContents_clicked()
{
    toggleSection(frameContents, ui_btnShowContents, labelContents);
}

void StyleEditorWidget::on_ui_btnShowOverlay_clicked()
{
    toggleSection(frameOverlay, ui_btnShowOverlay, labelOverlay);
}

void StyleEditorWidget::toggleSection(QFrame *body, QPushButton *arrow, QLabel *header)
{
    // The expanded property decides the direction, not visibility, because a collapsed body stays
    // visible at zero maximum height.
    if (body->property(kExpanded).toBool())
        collapseSection(body, arrow, header);
    else
        expandSection(body, arrow, header);
}

void StyleEditorWidget::expandSection(QFrame *body, QPushButton *arrow, QLabel *header)
{
    if (!body || !arrow || !header)
        return;
    // The body is made visible before it grows from 0 to its size hint. The hint is read now, so
    // the maximum height stays at that value until the next collapse.
    body->setVisible(true);
    auto *animation = new QPropertyAnimation(body, "maximumHeight");
    animation->setDuration(kSectionAnimationMs);
    animation->setStartValue(0);
    animation->setEndValue(body->sizeHint().height());
    // The flag flips at once, before the animation ends, so a quick second click reverses the
    // section straight away.
    body->setProperty(kExpanded, true);
    header->setStyleSheet(QStringLiteral("color: rgb(89, 222, 169); font: 700 20px \"Montserrat\";"));
    arrow->setIcon(QIcon(QStringLiteral(":/Editor/Resources/Editor/down_arrow_green.svg")));
    arrow->setIconSize(QSize(8, 8));
    // The animation deletes itself when it stops; the body is its parent.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void StyleEditorWidget::collapseSection(QFrame *body, QPushButton *arrow, QLabel *header)
{
    if (!body || !arrow || !header)
        return;
    auto *animation = new QPropertyAnimation(body, "maximumHeight");
    animation->setDuration(kSectionAnimationMs);
    // Starts from the current height, so collapsing partway through an expand shrinks from where
    // the body is. The body is never hidden, only held at zero maximum height.
    animation->setStartValue(body->height());
    animation->setEndValue(0);
    body->setProperty(kExpanded, false);
    header->setStyleSheet(QStringLiteral("color: rgb(170, 180, 198); font: 700 20px \"Montserrat\";"));
    arrow->setIcon(QIcon(QStringLiteral(":/Editor/Resources/Editor/left_arrow.svg")));
    arrow->setIconSize(QSize(8, 8));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool StyleEditorWidget::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the page itself: the base class handles it first, then the bar keeps its own
    // height and is set flush with the bottom edge, offset from the left and narrowed to fit.
    if (watched == this && event->type() == QEvent::Resize && m_bottomBar) {
        const bool result = QWidget::eventFilter(watched, event);
        const QRect r = rect();
        const int height = m_bottomBar->height();
        m_bottomBar->setGeometry(r.left() + 260, r.bottom() - height, r.width() - 264, height);
        return result;
    }
    // A left press on any of the three headers toggles that header's section and is consumed.
    // Other buttons and other objects fall through to the base filter.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == labelCTA) {
            toggleSection(frameCTA, ui_btnShowCTA, labelCTA);
            return true;
        }
        if (watched == labelContents) {
            toggleSection(frameContents, ui_btnShowContents, labelContents);
            return true;
        }
        if (watched == labelOverlay) {
            toggleSection(frameOverlay, ui_btnShowOverlay, labelOverlay);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
