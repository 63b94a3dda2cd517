#pragma once

#include "ui_StyleEditorItemWidget.h"

#include <QWidget>

// The one row of the style editor's left-hand list.
class StyleEditorItemWidget : public QWidget, public Ui::StyleEditorItemWidgetClass
{
    Q_OBJECT

public:
    explicit StyleEditorItemWidget(QWidget *parent = nullptr);

    void setName(const QString &name);
    void setSelected(bool selected);
};
