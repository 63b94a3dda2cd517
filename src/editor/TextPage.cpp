/*
 * Builds the two drag-sortable lists of the editor's text page, the current step's text items and
 * its input fields, with one TextEditorWidget row bound to one StepTextItem, and fills the three
 * field-colour buttons. A row's edits reach the model through the edit context's writeLook only
 * while its item is alive and its step is still the current one. Font, size and colour edits also
 * pass the document's last text item and the look keys. Adding, deleting and reordering run inside
 * changeStep. After a drag, the new row order is taken one event-loop turn later, the items are
 * renumbered from 1 and the list is rebuilt.
 */
#include "editor/TextPage.h"

#include "editor/EditorStyle.h"
#include "editor/panels/NoSelectionDelegate.h"
#include "editor/panels/PropertySection.h"
#include "editor/panels/StepEditContext.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/Document.h"
#include "model/StepAction.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "platform/ProductName.h"
#include "ui_EditorView.h"
#include "widgets/MessageBox.h"

#include <QDebug>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

// The order a row's item had when the row was made.
constexpr int RowOrderRole = Qt::UserRole + 10;

// Points into the step's own list, so writes through it change the step. It is null only when
// there is no step.
QList<StepTextItem *> *itemList(StepAction *step, bool isInputField)
{
    if (!step)
        return nullptr;
    return isInputField ? &step->inputFieldItems() : &step->textItems();
}

// Rows move by drag and drop; a drag carries the selected row, so a row must be selectable even
// though nothing shows it selected.
void prepareForDragging(QListWidget *list)
{
    // InternalMove lets rows be reordered within their own list and nowhere else.
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAttribute(Qt::WA_Hover, false);
}

} // namespace

TextPage::TextPage(Ui::EditorViewClass *ui, StepEditContext *context, QWidget *page)
    : QObject(page), m_ui(ui), m_context(context), m_page(page)
{
    m_ui->ui_inputFieldsList->setItemDelegate(new NoSelectionDelegate(m_ui->ui_inputFieldsList));

    connect(m_ui->ui_addBoxText, &QPushButton::clicked, this, &TextPage::addTextItem);
    connect(m_ui->ui_addInputField, &QPushButton::clicked, this, &TextPage::addInputField);
    // A click checks one lead button and unchecks the other. Only the newly checked button
    // switches the stacked page.
    connect(m_ui->ui_leadSelectText, &QPushButton::clicked, this, [this](bool checked) {
        if (checked)
            showLeadPage(false);
    });
    connect(m_ui->ui_leadSelectInputFields, &QPushButton::clicked, this, [this](bool checked) {
        if (checked)
            showLeadPage(true);
    });
    // Each colour button writes its own key of the step's input field settings, through
    // writeFieldColor.
    connect(m_ui->ui_fieldColor, &ColorPushButton::colorChanged, this,
            [this](const QColor &color) { writeFieldColor(InputFieldKey::fillColor, color); });
    connect(m_ui->ui_fieldStroke, &ColorPushButton::colorChanged, this,
            [this](const QColor &color) { writeFieldColor(InputFieldKey::strokeColor, color); });
    connect(m_ui->ui_fieldInsideColor, &ColorPushButton::colorChanged, this,
            [this](const QColor &color) { writeFieldColor(InputFieldKey::insideColor, color); });

    // The same connection is made for both lists; isInputField decides which of the step's lists
    // takes the new order.
    for (QListWidget *list : {m_ui->ui_textList, m_ui->ui_inputFieldsList}) {
        const bool isInputField = list == m_ui->ui_inputFieldsList;
        // A dropped row is taken once the drop has finished; the rows are rebuilt from the model then.
        connect(list->model(), &QAbstractItemModel::rowsMoved, this, [this, isInputField]() {
            // The zero-delay shot runs after the current event, so the list is not cleared while
            // its model is still reporting the move. With this as the context object, the shot is
            // dropped if the page object is gone by then.
            QTimer::singleShot(0, this, [this, isInputField]() { takeRowOrder(isInputField); });
        });
    }
}

void TextPage::showLeadPage(bool inputFields)
{
    m_ui->stackedWidgetText->setCurrentWidget(inputFields ? m_ui->pageInputFields : m_ui->pageText);
}

void TextPage::updateTextSettings()
{
    StepAction *step = m_context->step();
    if (!step)
        return;
    // The scope lasts to the end of the function, over both reloads and the colour buttons.
    const StepEditContext::FillScope filling(m_context);
    reloadTextItems();
    reloadInputFieldItems();

    StepInputFieldProperties *fields = step->inputFieldSettings();
    // A step without input field settings still gets both lists. The colour buttons then keep
    // whatever they showed before.
    if (!fields)
        return;
    const QList<QPair<ColorPushButton *, const char *>> buttons = {
        {m_ui->ui_fieldColor, InputFieldKey::fillColor},
        {m_ui->ui_fieldStroke, InputFieldKey::strokeColor},
        {m_ui->ui_fieldInsideColor, InputFieldKey::insideColor},
    };
    // Blocked so that setting a colour does not emit colorChanged and write the same colour back
    // through writeFieldColor. All six blockers release at the end of the function.
    const QSignalBlocker b1(m_ui->ui_fieldColor), b2(m_ui->ui_fieldColorOpacity), b3(m_ui->ui_fieldStroke),
        b4(m_ui->ui_fieldStrokeOpacity), b5(m_ui->ui_fieldInsideColor), b6(m_ui->ui_fieldInsideOpacity);
    for (const auto &[button, key] : buttons)
        button->setColor(fields->property(key).value<QColor>());
}

void TextPage::reloadTextItems()
{
    QListWidget *list = m_ui->ui_textList;
    prepareForDragging(list);
    // The old rows go here. An editor that still reports afterwards is ignored through isCurrent
    // in addTextItemWidget.
    list->clear();
    StepAction *step = m_context->step();
    if (!step)
        return;
    // Only the first text item opens expanded on a reload; input fields never do.
    bool first = true;
    for (StepTextItem *item : std::as_const(step->textItems())) {
        qDebug() << "Text item order:" << item->order();
        qDebug() << "Text item label:" << item->label();
        // Logs the rich text's length and not its contents.
        qDebug() << "Text item text:" << item->richText().size() << "characters";
        qDebug() << "Text item font:" << item->font();
        qDebug() << "Text item font size:" << item->fontSize();
        qDebug() << "Text item font color:" << item->property(TextItemKey::fontColor).value<QColor>().name();
        addTextItemWidget(item, list, first, false);
        first = false;
    }
}

void TextPage::reloadInputFieldItems()
{
    QListWidget *list = m_ui->ui_inputFieldsList;
    prepareForDragging(list);
    list->clear();
    StepAction *step = m_context->step();
    if (!step)
        return;
    for (StepTextItem *item : std::as_const(step->inputFieldItems()))
        addTextItemWidget(item, list, false, true);
}

void TextPage::addTextItemWidget(StepTextItem *item, QListWidget *list, bool expand, bool isInputField)
{
    if (!item || !list)
        return;
    // Constructing the item with the list appends it as the last row.
    auto *row = new QListWidgetItem(list);
    row->setFlags(row->flags() | Qt::ItemIsDragEnabled);
    auto *widget = new TextEditorWidget;
    list->setItemWidget(row, widget);
    // The size hint is taken before any content is set. Later size changes arrive through
    // adjustItemSize.
    row->setSizeHint(widget->sizeHint());

    widget->setText(item->richText());
    widget->setFont(item->font());
    widget->setFontSize(item->fontSize());
    widget->setFontColor(item->property(TextItemKey::fontColor).value<QColor>());
    widget->setLabel(item->label());

    // Maps the row back to its item in applyRowOrder. The number holds only until the items are
    // renumbered, which is why applyRowOrder rebuilds the list right after.
    row->setData(RowOrderRole, item->order());
    QPointer<StepTextItem> target(item);
    // A rebuilt list leaves this row's editor behind until it is deleted: what it still reports goes
    // nowhere unless its item is alive and its step still the one on the page.
    QPointer<StepAction> owner(m_context->step());
    // Example: a row built while step A was open sends an edit after step B was opened. Then owner
    // is A and the context's step is B, so the edit is dropped.
    auto isCurrent = [this, target, owner]() { return target && owner && owner == m_context->step(); };

    connect(widget, &TextEditorWidget::adjustItemSize, list,
            [widget, list]() { PropertySections::fitRowToEditor(list, widget); });
    // Deletion is not gated by isCurrent. deleteItem returns at once on a null target and handles
    // an item whose step is no longer open.
    connect(widget, &TextEditorWidget::deleteText, this,
            [this, isInputField, target]() { deleteItem(isInputField, target); });
    connect(widget, &TextEditorWidget::labelChanged, this, [this, target, isCurrent](const QString &label) {
        // The label is written with no default item, so a label never becomes part of the
        // document's default look.
        if (isCurrent())
            m_context->writeLook(target, nullptr, TextItemKey::label, label);
    });
    auto lookEdit = [this, target, isCurrent](const char *key, const QVariant &value) {
        if (!isCurrent())
            return;
        // The theme goes first: the write lets events run (the preview).
        m_context->resetThemeToUserSettings();
        Document *document = m_context->document();
        // When the document has no last text item, only the row's own item is written.
        m_context->writeLook(target, document ? document->lastTextItem() : nullptr, key, value,
                             QList<const char *>(std::begin(TextItemKey::look), std::end(TextItemKey::look)));
    };
    connect(widget, &TextEditorWidget::fontChanged, this,
            [lookEdit](const QString &family) { lookEdit(TextItemKey::font, family); });
    connect(widget, &TextEditorWidget::fontSizeChanged, this,
            [lookEdit](int size) { lookEdit(TextItemKey::fontSize, size); });
    connect(widget, &TextEditorWidget::fontColorChanged, this,
            [lookEdit](const QColor &color) { lookEdit(TextItemKey::fontColor, color); });
    connect(widget, &TextEditorWidget::textChanged, this, [this, target, isCurrent](const QString &html) {
        // The rich text is written to the item alone, like the label.
        if (isCurrent())
            m_context->writeLook(target, nullptr, TextItemKey::richText, html);
    });

    // True for the first text item on a reload and for every newly added item, so a new item opens
    // ready for typing.
    if (expand)
        widget->on_ui_btnExpand_clicked();
}

// Example: with fields titled "Text Field" and "Text Field 2", the loop tries the base title, then
// 2, and returns "Text Field 3". With only "Text Field 2" present it returns "Text Field". Every
// entry must be non-null.
QString TextPage::freeFieldTitle(const QList<StepTextItem *> &fields)
{
    const QString base = QStringLiteral("Text Field");
    auto taken = [&fields](const QString &title) {
        return std::any_of(fields.begin(), fields.end(),
                           [&title](const StepTextItem *field) { return field->label() == title; });
    };
    QString title = base;
    for (int number = 2; taken(title); ++number)
        title = base + QLatin1Char(' ') + QString::number(number);
    return title;
}

StepTextItem *TextPage::newItemInDocumentLook() const
{
    auto *item = new StepTextItem;
    // Without a document or a last text item, the new item keeps StepTextItem's own defaults.
    if (Document *document = m_context->document(); document && document->lastTextItem())
        for (const char *key : TextItemKey::look)
            item->setProperty(key, document->lastTextItem()->property(key));
    return item;
}

void TextPage::addTextItem()
{
    m_context->changeStep([this](StepAction *step) {
        StepTextItem *item = newItemInDocumentLook();
        step->textItems().append(item);
        // The order is the list size after the append, so the third item gets 3. This matches the
        // 1-based numbering that applyRowOrder leaves.
        item->setOrder(int(step->textItems().size()));
        addTextItemWidget(item, m_ui->ui_textList, true, false);
    });
}

void TextPage::addInputField()
{
    m_context->changeStep([this](StepAction *step) {
        StepTextItem *item = newItemInDocumentLook();
        // The published form tells fields apart by their titles; a repeated title would lose a value.
        item->setLabel(freeFieldTitle(step->inputFieldItems()));
        step->inputFieldItems().append(item);
        item->setOrder(int(step->inputFieldItems().size()));
        addTextItemWidget(item, m_ui->ui_inputFieldsList, true, true);
    });
}

void TextPage::deleteItem(bool isInputField, StepTextItem *item)
{
    // Guarded pointers, because the question below runs events that may delete the step or the
    // item.
    const QPointer<StepAction> step(m_context->step());
    const QPointer<StepTextItem> target(item);
    if (!step || !target)
        return;
    // Named as its row is titled, so that Yes is said to this item and no other.
    const QString name = EditorStyle::quotedName(target->label());
    const QString text =
        isInputField
            ? tr("Are you sure you want to delete the input field object %1? This operation cannot be "
                 "reversed.")
                  .arg(name)
            : tr("Are you sure you want to delete the text object %1? This operation cannot be reversed.")
                  .arg(name);
    // NoButton as the default means neither answer is preselected. Anything but Yes keeps the
    // item.
    if (MessageBox::question(m_page->window(), kProductName, text, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::NoButton) != QMessageBox::Yes)
        return;
    // The question let events run: a reload may have opened another step or rebuilt this one's items.
    if (!step || !target || !itemList(step, isInputField)->contains(target)) {
        MessageBox::information(
            m_page->window(), kProductName,
            (isInputField ? tr("The input field object %1 was not deleted: it changed while you were asked. "
                               "Open its step and delete it again.")
                          : tr("The text object %1 was not deleted: it changed while you were asked. Open "
                               "its step and delete it again."))
                .arg(name));
        return;
    }
    // Items are removed by their order number, not by pointer.
    if (step != m_context->step()) {
        // Another step is open now: the item goes from its own step, which nothing on display shows.
        if (isInputField)
            step->removeInputFieldItem(target->order());
        else
            step->removeTextItem(target->order());
        m_context->requestSave();
        return;
    }
    // For the open step, the item is removed, a save is requested and the affected list is
    // rebuilt, so the rows' stored orders match the renumbered items.
    m_context->changeStep([this, isInputField, target](StepAction *current) {
        if (isInputField)
            current->removeInputFieldItem(target->order());
        else
            current->removeTextItem(target->order());
        m_context->requestSave();
        if (isInputField)
            reloadInputFieldItems();
        else
            reloadTextItems();
    });
}

void TextPage::writeFieldColor(const char *key, const QColor &color)
{
    StepAction *step = m_context->step();
    if (!step || !step->inputFieldSettings())
        return;
    // Before the write, which lets events run. The fields' colours stay out of the default look.
    m_context->resetThemeToUserSettings();
    // No default item is passed, so the field colours never reach the document's last text item.
    m_context->writeLook(step->inputFieldSettings(), nullptr, key, color);
}

void TextPage::takeRowOrder(bool isInputField)
{
    // Runs inside changeStep with the step it passes, not with a step captured at drag time.
    m_context->changeStep([this, isInputField](StepAction *step) { applyRowOrder(step, isInputField); });
}

void TextPage::applyRowOrder(StepAction *step, bool isInputField)
{
    QList<StepTextItem *> *items = itemList(step, isInputField);
    QListWidget *list = isInputField ? m_ui->ui_inputFieldsList : m_ui->ui_textList;
    QList<StepTextItem *> ordered;
    // Example: rows carrying orders 3, 1, 2 give the item list [item 3, item 1, item 2], which the
    // loop below renumbers 1, 2, 3.
    for (int row = 0; row < list->count(); ++row) {
        const int order = list->item(row)->data(RowOrderRole).toInt();
        const auto found = std::find_if(items->begin(), items->end(),
                                        [order](const StepTextItem *item) { return item->order() == order; });
        // If two rows carry the same order, only the first one places its item.
        if (found != items->end() && !ordered.contains(*found))
            ordered.append(*found);
    }
    // Items without a row (none in practice) keep their place at the end.
    for (StepTextItem *item : std::as_const(*items))
        if (!ordered.contains(item))
            ordered.append(item);
    *items = ordered;
    for (int i = 0; i < items->size(); ++i)
        items->at(i)->setOrder(i + 1);
    // Rebuilt so that every row's stored order equals its item's new order before the next drag.
    if (isInputField)
        reloadInputFieldItems();
    else
        reloadTextItems();
}
