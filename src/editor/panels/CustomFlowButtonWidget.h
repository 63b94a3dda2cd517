#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>

#include "ui_CustomFlowButtonWidget.h"

class RichTextToolbar;
class StepFlowCustomButton;

// One row of the Flow page's custom-button list: the rich-text caption with its toolbar (as the text
// rows have it), fill and stroke colours with their opacity, and what a click does with its target.
// It keeps no model data: updateInterface loads a button without emitting, every user change leaves
// as a signal with a plain value.
class CustomFlowButtonWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomFlowButtonWidget(QWidget *parent = nullptr);

    // currentStep is the "step.order" of the step holding the button (offered as no target),
    // stepCount the document's steps; "Go to menu" needs groupMember, "Submit" a "lead" widget.
    void updateInterface(const StepFlowCustomButton *button, int currentStep, int stepCount,
                         const QString &widgetType, bool groupMember);

    bool isExpanded() const;
    QSize sizeHint() const override;
    Ui::CustomFlowButtonWidgetClass *form() { return &m_ui; }

    // Why an address cannot be used for action, or a warning for one that works unsafely; empty when
    // the address is fine. refused tells the two apart.
    static QString addressProblem(const QString &action, const QString &address, bool *refused);

public slots:
    void on_ui_btnExpand_clicked();
    void on_ui_delete_clicked();
    void on_ui_comboTextFont_currentIndexChanged(int index);
    void on_ui_fontSize_currentIndexChanged(int index);
    void on_ui_textEdit_textChanged();
    void on_ui_textLeft_clicked();
    void on_ui_textCenter_clicked();
    void on_ui_textRight_clicked();
    void on_ui_textBold_clicked();
    void on_ui_textItalic_clicked();
    void on_ui_textUnderline_clicked();
    void on_ui_bulletNumber_clicked();
    void on_ui_bulletNormal_clicked();
    void currentCharFormatChanged(const QTextCharFormat &format);
    void cursorPositionChanged();
    void on_ui_customFlow_color_colorChanged(const QColor &color);
    void on_ui_customFlow_fillColor_colorChanged(const QColor &color);
    void on_ui_customFlow_strokeColor_colorChanged(const QColor &color);
    void on_ui_comboActionClick_currentIndexChanged(int index);
    void on_ui_actionUrl_textChanged(const QString &text);
    void on_ui_actionStepNumber_currentIndexChanged(int index);

signals:
    void adjustItemSize();
    void deleteButton();
    void labelChanged(const QString &label);
    void fontChanged(const QString &family);
    void fontSizeChanged(int size);
    void fontColorChanged(const QColor &color);
    void textChanged(const QString &html);
    void fillColorChanged(const QColor &color);
    void strokeColorChanged(const QColor &color);
    void actionChanged(const QString &action);
    void actionUrlChanged(const QString &url);
    void actionStepChanged(int step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillFlowActionsComboBox(const QString &widgetType, bool groupMember);
    void showActionTarget(const QString &action);
    // Shows the step the button jumps to when none is shown yet: the next step, else the nearest one.
    void selectDefaultTarget();
    void showAddressHint(const QString &address);
    QString currentAction() const;

    Ui::CustomFlowButtonWidgetClass m_ui;
    RichTextToolbar *m_toolbar = nullptr;
    int m_currentStep = 0;
};
