#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>

#include "ui_TextEditorWidget.h"

class EditableLabel;
class QFrame;
class QPushButton;
class RichTextToolbar;

// One row of the Text page: a collapsible panel with the item's editable title, a rich-text box with
// its formatting toolbar and the item-wide family, size and colour. It keeps no model data; every user
// change leaves as a signal with a plain value, and the setters emit nothing but textChanged.
class TextEditorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TextEditorWidget(QWidget *parent = nullptr);

    // Loads rich text (HTML); the change notification then reports the editor's HTML as textChanged.
    void setText(const QString &html);
    void setLabel(const QString &label);
    void setFont(const QString &family);
    void setFontSize(int size);
    void setFontColor(const QColor &color);

    bool isExpanded() const;
    QSize sizeHint() const override;
    Ui::TextEditorWidgetClass *form() { return &m_ui; }

public slots:
    void on_ui_btnExpand_clicked();
    void on_ui_delete_clicked();
    void on_ui_comboTextFont_currentIndexChanged(int index);
    void on_ui_fontSize_currentIndexChanged(int index);
    void on_ui_color_colorChanged(const QColor &color);
    void on_ui_textEdit_textChanged();
    void on_ui_textBold_clicked();
    void on_ui_textItalic_clicked();
    void on_ui_textUnderline_clicked();
    void on_ui_textLeft_clicked();
    void on_ui_textCenter_clicked();
    void on_ui_textRight_clicked();
    void on_ui_bulletNormal_clicked();
    void on_ui_bulletNumber_clicked();
    void currentCharFormatChanged(const QTextCharFormat &format);
    void cursorPositionChanged();
    void pastePlainText();

signals:
    void adjustItemSize();
    void deleteText();
    void labelChanged(const QString &label);
    void fontChanged(const QString &family);
    void fontSizeChanged(int size);
    void fontColorChanged(const QColor &color);
    void textChanged(const QString &html);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::TextEditorWidgetClass m_ui;
    RichTextToolbar *m_toolbar = nullptr;
};

// The look of a row title: grey while closed, accent green while open.
QString rowTitleStyleSheet(bool open);

// Opens or closes an item row's body: its "expanded" mark, the title's look and the arrow.
void showRowExpanded(QFrame *body, EditableLabel *title, QPushButton *arrow, bool open);
