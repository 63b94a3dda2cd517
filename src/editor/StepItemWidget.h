#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "editor/WidgetTypeSelector.h"
#include "model/DocumentPage.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"
#include "model/StepTextItem.h"
#include "ui_StepItemWidget.h"

// One row of the editor's step list: the step's number, its type's icon and name, and a delete
// button. A new step's row also holds the type chooser; choosing a type writes that type's defaults
// into the step and tells the editor whether the step still needs a page element.
//
// The row owns nothing it refers to; every reference is guarded and reads null once its object is
// gone, so a row that outlives its step never touches freed memory.
class StepItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit StepItemWidget(bool withTypeChooser, QWidget *parent = nullptr);

    // "Step 007": a row's title for the step of that order.
    static QString stepTitle(int order);
    // "Tooltip", "Walkthrough", … for the six type keys; empty for anything else.
    static QString typeName(const QString &type);
    // The row icon's file for a type: "<type>_normal.svg" / "<type>_selected.svg", "unknown.svg" else.
    static QString typeIconPath(const QString &type, bool selected);

    void setStep(StepAction *step);
    void setPage(DocumentPage *page);
    void setDefaultTextItem(StepTextItem *item);
    void setDefaultButton(StepFlowCustomButton *button);
    StepAction *step() const { return m_step; }
    DocumentPage *page() const { return m_page; }
    bool isSelected() const { return m_selected; }
    bool isChoosingType() const;

    void showWidgetType(const QString &type);
    void setBaseShade(int level);
    void setSelected(bool selected);

    Ui::StepItemWidgetClass *form() { return &m_ui; }

signals:
    void clicked(StepItemWidget *row);
    void needElement();
    void proceedToProperties(StepItemWidget *row);
    void deleteStep(DocumentPage *page, StepItemWidget *row, StepAction *step);

public slots:
    void on_ui_delete_clicked();
    void updateStepNumber();
    void widgetTypeChanged(const QString &type);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setIcon(const QString &path);
    void fixHeight(int height);

    Ui::StepItemWidgetClass m_ui;
    QPointer<StepAction> m_step;
    QPointer<DocumentPage> m_page;
    QPointer<StepTextItem> m_defaultTextItem;
    QPointer<StepFlowCustomButton> m_defaultButton;
    bool m_selected = false;
};
