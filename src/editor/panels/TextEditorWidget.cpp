/*
 * Builds one collapsible row of the Text page and forwards its edits. The constructor connects the
 * rich-text box to a RichTextToolbar that applies formatting and reflects it in the buttons, fills
 * the font and size combos, and starts the body collapsed. Whether the row is open lives in an
 * "expanded" dynamic property on the body frame, which showRowExpanded sets and isExpanded and
 * sizeHint read. Event filters make the paste shortcut insert plain text and make a click on the
 * title toggle the row just like the arrow button.
 */
#include "editor/panels/TextEditorWidget.h"

#include "editor/panels/RichTextToolbar.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace {

// Dynamic property name shared by showRowExpanded, the constructor and isExpanded; all three must
// use this constant.
const char ExpandedProperty[] = "expanded";

} // namespace

QString rowTitleStyleSheet(bool open)
{
    // The two styles differ only in their colour.
    return open ? QStringLiteral("color: rgb(110, 255, 192); font: 12px \"Montserrat\"; font-weight: 700;")
                : QStringLiteral("color: rgb(170, 180, 198); font: 12px \"Montserrat\"; font-weight: 700;");
}

void showRowExpanded(QFrame *body, EditableLabel *title, QPushButton *arrow, bool open)
{
    body->setVisible(open);
    // isExpanded reads this mark rather than visibility, so it stays correct even while the row's
    // window is hidden.
    body->setProperty(ExpandedProperty, open);
    title->setLabelStyleSheet(rowTitleStyleSheet(open));
    arrow->setIcon(QIcon(open ? QStringLiteral(":/Editor/Resources/Editor/down_arrow_green.svg")
                              : QStringLiteral(":/Editor/Resources/Editor/left_arrow.svg")));
    arrow->setIconSize(QSize(8, 8));
}

TextEditorWidget::TextEditorWidget(QWidget *parent) : QWidget(parent)
{
    m_ui.setupUi(this);
    m_ui.ui_label->setLibraryNameCheck(false);
    // The down button opens the colour button's own dialog.
    connect(m_ui.ui_colorDown, &QPushButton::clicked, m_ui.ui_color, &ColorPushButton::showColorDialog);

    // The toolbar acts on the controls of this row's form.
    m_toolbar = new RichTextToolbar(RichTextToolbar::controlsOf(m_ui), this);

    connect(m_ui.ui_textEdit, &QTextEdit::currentCharFormatChanged, this,
            &TextEditorWidget::currentCharFormatChanged);
    connect(m_ui.ui_textEdit, &QTextEdit::cursorPositionChanged, this,
            &TextEditorWidget::cursorPositionChanged);

    RichTextToolbar::fillFontComboBox(m_ui.ui_comboTextFont);
    RichTextToolbar::fillFontSizesComboBox(m_ui.ui_fontSize);

    m_ui.ui_frameExpand->hide();
    // Set explicitly so isExpanded reads false before the first toggle.
    m_ui.ui_frameExpand->setProperty(ExpandedProperty, false);
    connect(m_ui.ui_label, &EditableLabel::labelChanged, this, &TextEditorWidget::labelChanged);

    // Both filters are handled in eventFilter: paste on the text box, mouse presses on the title.
    m_ui.ui_textEdit->installEventFilter(this);
    m_ui.ui_label->installEventFilter(this);
}

void TextEditorWidget::setText(const QString &html)
{
    m_ui.ui_textEdit->setHtml(html);
    // The cursor goes to the start of the loaded text, and the explicit refresh makes the toolbar
    // show that position's formatting.
    QTextCursor cursor = m_ui.ui_textEdit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    m_ui.ui_textEdit->setTextCursor(cursor);
    cursorPositionChanged();
}

void TextEditorWidget::setLabel(const QString &label)
{
    m_ui.ui_label->setText(label);
}

void TextEditorWidget::setFont(const QString &family)
{
    RichTextToolbar::selectFontFamily(m_ui.ui_comboTextFont, family);
}

void TextEditorWidget::setFontSize(int size)
{
    RichTextToolbar::selectFontSize(m_ui.ui_fontSize, size);
}

void TextEditorWidget::setFontColor(const QColor &color)
{
    m_ui.ui_color->setColor(color);
}

bool TextEditorWidget::isExpanded() const
{
    return m_ui.ui_frameExpand->property(ExpandedProperty).toBool();
}

QSize TextEditorWidget::sizeHint() const
{
    // The width stays 250 either way; only the height changes, from 40 when closed to 187 when
    // open.
    return QSize(250, isExpanded() ? 187 : 40);
}

void TextEditorWidget::on_ui_btnExpand_clicked()
{
    // The button stays disabled while toggling; adjustItemSize comes after the new state is set,
    // so its receivers see the new sizeHint.
    m_ui.ui_btnExpand->setEnabled(false);
    showRowExpanded(m_ui.ui_frameExpand, m_ui.ui_label, m_ui.ui_btnExpand, !isExpanded());
    emit adjustItemSize();
    m_ui.ui_btnExpand->setEnabled(true);
}

void TextEditorWidget::on_ui_delete_clicked()
{
    emit deleteText();
}

void TextEditorWidget::on_ui_comboTextFont_currentIndexChanged(int index)
{
    // An index of -1, which a cleared combo reports, emits nothing.
    if (index >= 0)
        emit fontChanged(m_ui.ui_comboTextFont->itemText(index));
}

void TextEditorWidget::on_ui_fontSize_currentIndexChanged(int index)
{
    // Sends the item data stored by fillFontSizesComboBox, not the item text.
    if (index >= 0)
        emit fontSizeChanged(m_ui.ui_fontSize->itemData(index).toInt());
}

void TextEditorWidget::on_ui_color_colorChanged(const QColor &color)
{
    emit fontColorChanged(color);
}

void TextEditorWidget::on_ui_textEdit_textChanged()
{
    // Emits the whole document as HTML on every change, including the load done by setText.
    emit textChanged(m_ui.ui_textEdit->toHtml());
}

void TextEditorWidget::on_ui_textBold_clicked()
{
    m_toolbar->applyBold();
}

void TextEditorWidget::on_ui_textItalic_clicked()
{
    m_toolbar->applyItalic();
}

void TextEditorWidget::on_ui_textUnderline_clicked()
{
    m_toolbar->applyUnderline();
}

void TextEditorWidget::on_ui_textLeft_clicked()
{
    // AlignAbsolute keeps left meaning left in right-to-left layouts; centring needs no such flag.
    m_toolbar->applyAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
}

void TextEditorWidget::on_ui_textCenter_clicked()
{
    m_toolbar->applyAlignment(Qt::AlignHCenter);
}

void TextEditorWidget::on_ui_textRight_clicked()
{
    m_toolbar->applyAlignment(Qt::AlignRight | Qt::AlignAbsolute);
}

void TextEditorWidget::on_ui_bulletNormal_clicked()
{
    m_toolbar->applyBulletType(QTextListFormat::ListDisc);
}

void TextEditorWidget::on_ui_bulletNumber_clicked()
{
    m_toolbar->applyBulletType(QTextListFormat::ListDecimal);
}

void TextEditorWidget::currentCharFormatChanged(const QTextCharFormat &)
{
    // A change of character format refreshes only the character buttons, while a cursor move
    // refreshes all of them.
    m_toolbar->refreshCharacterButtons();
}

void TextEditorWidget::cursorPositionChanged()
{
    m_toolbar->refreshAllButtons();
}

void TextEditorWidget::pastePlainText()
{
    m_toolbar->pastePlainText();
}

bool TextEditorWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui.ui_textEdit) {
        // Rich content never comes in by keyboard: the override pastes plain text, the key press that
        // follows is swallowed.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto *keyEvent = static_cast<QKeyEvent *>(event);
            if (keyEvent->matches(QKeySequence::Paste)) {
                // The paste happens once, on the override; both events are accepted and consumed,
                // so QTextEdit's own paste never runs.
                if (event->type() == QEvent::ShortcutOverride)
                    pastePlainText();
                event->accept();
                return true;
            }
        }
    } else if (watched == m_ui.ui_label && event->type() == QEvent::MouseButtonPress) {
        // The press is consumed, so the label never receives it and the click only toggles the
        // row.
        m_ui.ui_btnExpand->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
