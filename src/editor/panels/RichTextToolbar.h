#pragma once

#include <QObject>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextListFormat>

class QAbstractButton;
class QComboBox;
class QMenu;
class QPoint;
class QTextEdit;

// The formatting toolbar that the text-item and custom-button rows share: bold, italic and underline
// on the word or selection, paragraph alignment, bulleted and numbered lists, and the item-wide family
// and size lists. It keeps no text of its own; the row owns every control.
class RichTextToolbar : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QTextEdit *textEdit = nullptr;
        QAbstractButton *bold = nullptr;
        QAbstractButton *italic = nullptr;
        QAbstractButton *underline = nullptr;
        QAbstractButton *alignLeft = nullptr;
        QAbstractButton *alignCenter = nullptr;
        QAbstractButton *alignRight = nullptr;
        QAbstractButton *bulletNormal = nullptr;
        QAbstractButton *bulletNumber = nullptr;
    };

    // The controls of a form that names them as the item row editors do.
    template <typename Form> static Controls controlsOf(Form &form)
    {
        return {form.ui_textEdit,      form.ui_textBold,     form.ui_textItalic,
                form.ui_textUnderline, form.ui_textLeft,     form.ui_textCenter,
                form.ui_textRight,     form.ui_bulletNormal, form.ui_bulletNumber};
    }

    RichTextToolbar(const Controls &controls, QObject *parent);

    static QStringList fontFamilies();
    static QList<int> fontSizes();
    // Clears and refills the combos without a signal; sizes carry their value as item data.
    static void fillFontComboBox(QComboBox *combo);
    static void fillFontSizesComboBox(QComboBox *combo);
    // Shows family exactly as stored. A family the list does not offer gets an entry of its own at the
    // end (the last such entry is replaced), so what is shown is what the item holds.
    static void selectFontFamily(QComboBox *combo, const QString &family);
    // The entry whose data is size; none (blank) when the list lacks it.
    static void selectFontSize(QComboBox *combo, int size);

    // Bold, italic and underline as the buttons now stand, on the word or selection and on the typing
    // format.
    void applyBold();
    void applyItalic();
    void applyUnderline();
    void applyAlignment(Qt::Alignment alignment);
    // Makes the paragraphs of the selection list items of style, or takes them out of the list when
    // the cursor already stands in a list of that style; one undo step.
    void applyBulletType(QTextListFormat::Style style);

    // Button states from the editor's current character format.
    void refreshCharacterButtons();
    // List, character and alignment buttons from the paragraph under the cursor.
    void refreshAllButtons();

    // The clipboard's text as plain text: rich content from elsewhere never enters an item.
    void pastePlainText();
    // The text box's standard menu with its Paste inserting plain text; the caller owns it. The
    // toolbar shows it for a text box whose context menu policy is Qt::CustomContextMenu.
    QMenu *createContextMenu(const QPoint &position);

private:
    void showContextMenu(const QPoint &position);
    void mergeFormatOnWordOrSelection(const QTextCharFormat &format);

    Controls m_controls;
};
