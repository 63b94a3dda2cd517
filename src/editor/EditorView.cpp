#include "editor/EditorView.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EditorView::EditorView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    auto *back = new QPushButton(tr("Back to Library"), this);
    back->setObjectName(QStringLiteral("ui_btnBackToLibrary"));
    layout->addStretch();
    layout->addWidget(m_label);
    layout->addWidget(back, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(back, &QPushButton::clicked, this, [this] { emit goToLibrary(m_nDocumentId); });
}

void EditorView::prepareView()
{
    qDebug() << "void EditorView::prepareView() called";
    qDebug() << "void EditorView::prepareView() exit";
}

void EditorView::setCurrentDocument(int id)
{
    m_nDocumentId = id;
    m_label->setText(tr("The step editor is not available yet."));
}

void EditorView::updateView()
{
    qDebug() << "void EditorView::updateView() called";
    qDebug() << "void EditorView::updateView() exit";
}
