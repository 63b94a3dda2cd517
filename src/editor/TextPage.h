#pragma once

#include <QObject>

class QListWidget;
class StepAction;
class StepEditContext;
class StepTextItem;
class TextEditorWidget;

namespace Ui {
class EditorViewClass;
}

// The Text page of the editor: the step's text items and, for lead steps, its input fields with their
// three shared colours. One row editor per item; every row edit writes the item, font edits also the
// document's default text item, all through the edit context. Adding waits for the next save point,
// deleting saves at once.
// GUI thread only.
class TextPage : public QObject
{
    Q_OBJECT

public:
    // page parents the questions.
    TextPage(Ui::EditorViewClass *ui, StepEditContext *context, QWidget *page);

    // Fills both lists and the field colours from the current step; writes nothing.
    void updateTextSettings();
    void reloadTextItems();
    void reloadInputFieldItems();

    void addTextItem();
    void addInputField();

    // A title no other field of the step has: "Text Field", then "Text Field 2", ...
    static QString freeFieldTitle(const QList<StepTextItem *> &fields);

private:
    // A new text item or field in the font, size and colour of the document's last text item.
    StepTextItem *newItemInDocumentLook() const;
    void addTextItemWidget(StepTextItem *item, QListWidget *list, bool expand, bool isInputField);
    void deleteItem(bool isInputField, StepTextItem *item);
    void writeFieldColor(const char *key, const QColor &color);
    // Takes the row order after a drag as the items' order and numbers them from 1.
    void takeRowOrder(bool isInputField);
    void applyRowOrder(StepAction *step, bool isInputField);
    void showLeadPage(bool inputFields);

    Ui::EditorViewClass *m_ui = nullptr;
    StepEditContext *m_context = nullptr;
    QWidget *m_page = nullptr;
};
