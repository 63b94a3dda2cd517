#include "styleeditor/StyleEditorWidget.h"

#include "model/Styles.h"

#include <QPushButton>
#include <QVBoxLayout>

StyleEditorWidget::StyleEditorWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *back = new QPushButton(tr("Back to Library"), this);
    back->setObjectName(QStringLiteral("ui_btnBack"));
    layout->addStretch();
    layout->addWidget(back, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(back, &QPushButton::clicked, this, [this] { emit goBack(m_styleId); });
}

void StyleEditorWidget::setStyles(int styleId)
{
    m_styleId = styleId;
}
