/*
 * Carries out the formatting toolbar's actions on a text edit the caller owns, reaching it through
 * the Controls pointers given at construction. Character actions merge a format into the word or
 * selection and into the typing format. List actions rework the selection's paragraphs inside one
 * edit block. The refresh calls read the cursor's formats back into the buttons, using signal
 * blockers where setting a state would otherwise run an action. The static helpers fill the family
 * and size combos and select entries in them, and the context menu swaps its Paste for a
 * plain-text paste.
 */
#include "editor/panels/RichTextToolbar.h"

#include "widgets/RichTextFont.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>

namespace {

// Marks the entry added for a family the list does not offer.
constexpr int ExtraFamilyRole = Qt::UserRole + 1;

// Null buttons are skipped, since any Controls member may stay null.
void setChecked(QAbstractButton *button, bool checked)
{
    if (button)
        button->setChecked(checked);
}

bool isChecked(const QAbstractButton *button)
{
    // A missing button counts as unchecked, so applyBold, for example, then sets normal weight.
    return button && button->isChecked();
}

} // namespace

RichTextToolbar::RichTextToolbar(const Controls &controls, QObject *parent)
    : QObject(parent), m_controls(controls)
{
    // The edited HTML is stored: it must name the stored files' default font, not this platform's,
    // or every item's body style changes on its first edit here.
    if (m_controls.textEdit) {
        m_controls.textEdit->setFont(storedRichTextFont());
        useStoredRichTextFont(m_controls.textEdit->document());
        // This signal only fires while the text edit's context menu policy is
        // Qt::CustomContextMenu.
        connect(m_controls.textEdit, &QWidget::customContextMenuRequested, this,
                &RichTextToolbar::showContextMenu);
    }
}

void RichTextToolbar::pastePlainText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Clipboard content without text, such as a picture alone, is ignored.
    if (!m_controls.textEdit || !data || !data->hasText())
        return;
    m_controls.textEdit->insertPlainText(data->text());
}

QMenu *RichTextToolbar::createContextMenu(const QPoint &position)
{
    if (!m_controls.textEdit)
        return nullptr;
    QMenu *menu = m_controls.textEdit->createStandardContextMenu(position);
    const QList<QAction *> actions = menu->actions();
    // Matched through the text edit's own translation, so the lookup works in the running
    // language.
    const QString pasteText = QTextEdit::tr("&Paste");
    for (int i = 0; i < actions.size(); ++i) {
        QAction *old = actions.at(i);
        if (!old->text().contains(pasteText))
            continue;
        // The new action goes where the old one stood: before its successor, or at the end when
        // Paste came last.
        QAction *before = i + 1 < actions.size() ? actions.at(i + 1) : nullptr;
        auto *paste = new QAction(old->text(), menu);
        paste->setShortcut(old->shortcut());
        paste->setEnabled(old->isEnabled());
        connect(paste, &QAction::triggered, this, &RichTextToolbar::pastePlainText);
        menu->removeAction(old);
        menu->insertAction(before, paste);
        // Only the first matching action is replaced.
        break;
    }
    return menu;
}

void RichTextToolbar::showContextMenu(const QPoint &position)
{
    // The menu is the text edit's child: a screen load while it is open can rebuild the row, and
    // the menu goes with it.
    const QPointer<QMenu> menu = createContextMenu(position);
    if (!menu)
        return;
    menu->exec(m_controls.textEdit->viewport()->mapToGlobal(position));
    // The QPointer is null if the menu went away during exec, and deleting null does nothing.
    delete menu.data();
}

QStringList RichTextToolbar::fontFamilies()
{
    return {QStringLiteral("Archivo Narrow"), QStringLiteral("Comfortaa"), QStringLiteral("Josefin Sans"),
            QStringLiteral("Karla"),          QStringLiteral("Lora"),      QStringLiteral("Montserrat"),
            QStringLiteral("Noto Sans"),      QStringLiteral("Nunito"),    QStringLiteral("Open Sans"),
            QStringLiteral("Oswald"),         QStringLiteral("Poppins"),   QStringLiteral("PT Sans"),
            QStringLiteral("Quicksand"),      QStringLiteral("Raleway"),   QStringLiteral("Roboto"),
            QStringLiteral("Tahoma"),         QStringLiteral("Ubuntu"),    QStringLiteral("Verdana")};
}

QList<int> RichTextToolbar::fontSizes()
{
    return {10, 11, 12, 13, 14, 15, 16, 20, 24, 32, 36, 40};
}

void RichTextToolbar::fillFontComboBox(QComboBox *combo)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(fontFamilies());
}

void RichTextToolbar::fillFontSizesComboBox(QComboBox *combo)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int size : fontSizes())
        combo->addItem(QString::number(size), size);
}

void RichTextToolbar::selectFontFamily(QComboBox *combo, const QString &family)
{
    const QSignalBlocker blocker(combo);
    const int last = combo->count() - 1;
    // At most one extra entry exists; the previous one is dropped before the new family is looked
    // up.
    if (last >= 0 && combo->itemData(last, ExtraFamilyRole).toBool())
        combo->removeItem(last);
    int index = combo->findText(family, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !family.isEmpty()) {
        combo->addItem(family);
        index = combo->count() - 1;
        combo->setItemData(index, true, ExtraFamilyRole);
    }
    // For example, with 18 families and a stored family that is not among them, that family
    // becomes entry 18 and is shown, and the next call removes it. An empty family that is not
    // found shows entry 0.
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

void RichTextToolbar::selectFontSize(QComboBox *combo, int size)
{
    const QSignalBlocker blocker(combo);
    // findData gives -1 for a size the list lacks, which leaves no entry shown.
    combo->setCurrentIndex(combo->findData(size));
}

void RichTextToolbar::applyBold()
{
    QTextCharFormat format;
    format.setFontWeight(isChecked(m_controls.bold) ? QFont::Bold : QFont::Normal);
    mergeFormatOnWordOrSelection(format);
}

void RichTextToolbar::applyItalic()
{
    QTextCharFormat format;
    format.setFontItalic(isChecked(m_controls.italic));
    mergeFormatOnWordOrSelection(format);
}

void RichTextToolbar::applyUnderline()
{
    QTextCharFormat format;
    format.setUnderlineStyle(isChecked(m_controls.underline) ? QTextCharFormat::SingleUnderline
                                                             : QTextCharFormat::NoUnderline);
    mergeFormatOnWordOrSelection(format);
}

void RichTextToolbar::applyAlignment(Qt::Alignment alignment)
{
    m_controls.textEdit->setAlignment(alignment);
}

void RichTextToolbar::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
    QTextCursor cursor = m_controls.textEdit->textCursor();
    // With no selection, the word under the cursor is changed. The merge into the current format
    // also makes further typing use the new format.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    m_controls.textEdit->mergeCurrentCharFormat(format);
}

void RichTextToolbar::applyBulletType(QTextListFormat::Style style)
{
    qDebug() << "void RichTextToolbar::applyBulletType(QTextListFormat::Style)";
    QTextCursor cursor = m_controls.textEdit->textCursor();
    cursor.beginEditBlock();

    QTextDocument *document = m_controls.textEdit->document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const int end = cursor.selectionEnd();
    // A selection ending right at a paragraph start does not reach into that paragraph.
    const QTextBlock last = document->findBlock(end > 0 && cursor.hasSelection() ? end - 1 : end);
    // Last character of the last paragraph. For example, a paragraph at position 10 with length 6,
    // separator included, gives 15, and both loops stop after that paragraph.
    const int rangeEnd = last.position() + last.length() - 1;

    QTextList *list = cursor.currentList();
    // The cursor's paragraph decides the case. If it already stands in a list of this style, every
    // listed paragraph of the selection leaves its list.
    if (list && list->format().style() == style) {
        for (QTextBlock block = first; block.isValid() && block.position() <= rangeEnd;
             block = block.next()) {
            QTextList *blockList = block.textList();
            if (!blockList)
                continue;
            blockList->remove(block);
            QTextBlockFormat blockFormat = block.blockFormat();
            // Object index -1 detaches the block format from the list object.
            blockFormat.setObjectIndex(-1);
            blockFormat.setMarker(QTextBlockFormat::MarkerType::NoMarker);
            QTextCursor blockCursor(block);
            blockCursor.setBlockFormat(blockFormat);
        }
        cursor.endEditBlock();
        return;
    }

    for (QTextBlock block = first; block.isValid() && block.position() <= rangeEnd; block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        // Clears any checkbox marker, so the paragraphs draw the list's bullet or number.
        blockFormat.setMarker(QTextBlockFormat::MarkerType::NoMarker);
        QTextCursor blockCursor(block);
        blockCursor.setBlockFormat(blockFormat);
    }

    if (list) {
        // The whole existing list changes style, including any of its paragraphs outside the
        // selection.
        QTextListFormat listFormat = list->format();
        listFormat.setStyle(style);
        list->setFormat(listFormat);
    } else {
        QTextBlockFormat blockFormat = cursor.blockFormat();
        QTextListFormat listFormat;
        // The paragraph's indent moves into the list: indent 1 becomes list indent 2, and the
        // paragraph's own indent becomes 0.
        listFormat.setIndent(blockFormat.indent() + 1);
        listFormat.setStyle(style);
        blockFormat.setIndent(0);
        cursor.setBlockFormat(blockFormat);
        cursor.createList(listFormat);
    }
    cursor.endEditBlock();
}

void RichTextToolbar::refreshCharacterButtons()
{
    const QTextCharFormat format = m_controls.textEdit->currentCharFormat();
    setChecked(m_controls.bold, format.fontWeight() == QFont::Bold);
    setChecked(m_controls.italic, format.fontItalic());
    setChecked(m_controls.underline, format.fontUnderline());
}

void RichTextToolbar::refreshAllButtons()
{
    const QTextCursor cursor = m_controls.textEdit->textCursor();
    {
        // Blocked so that checking the list buttons does not run their actions on the document.
        const QSignalBlocker numberBlocker(m_controls.bulletNumber);
        const QSignalBlocker normalBlocker(m_controls.bulletNormal);
        const QTextList *list = cursor.currentList();
        const QTextListFormat::Style style =
            list ? list->format().style() : QTextListFormat::ListStyleUndefined;
        setChecked(m_controls.bulletNumber, list && style == QTextListFormat::ListDecimal);
        setChecked(m_controls.bulletNormal, list && style == QTextListFormat::ListDisc);
    }
    refreshCharacterButtons();

    const Qt::Alignment alignment = cursor.blockFormat().alignment();
    // Each alignment flag that is set checks its button; a flag that is not set leaves its button
    // as it was.
    if (alignment & Qt::AlignLeft)
        setChecked(m_controls.alignLeft, true);
    if (alignment & Qt::AlignHCenter)
        setChecked(m_controls.alignCenter, true);
    if (alignment & Qt::AlignRight)
        setChecked(m_controls.alignRight, true);
}
