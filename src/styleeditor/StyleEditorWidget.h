#pragma once

#include <QWidget>

class QPushButton;

// The style editor page. For now a placeholder that keeps the page stack and its route back working.
class StyleEditorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit StyleEditorWidget(QWidget *parent = nullptr);

    void setStyles(int styleId);

signals:
    void goBack(int styleId);

private:
    int m_styleId = -1;
};
