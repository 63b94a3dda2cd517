#include "library/LibraryWidget.h"

#include "model/Project.h"
#include "widgets/MessageBox.h"

#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

LibraryWidget::LibraryWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ui_listProjects"));
    setStyleSheet(
        QStringLiteral("QListWidget#ui_listProjects { background-color: rgb(38, 55, 85); border: none; "
                       "color: white; font: 700 14px \"Montserrat\"; } "
                       "QListWidget#ui_listProjects::item { height: 48px; padding-left: 16px; } "
                       "QListWidget#ui_listProjects::item:selected { background-color: rgb(27, 41, 66); "
                       "color: rgb(110, 255, 192); }"));
    layout->addWidget(m_list);
}

void LibraryWidget::fillProjects(int id)
{
    m_list->clear();
    Project *project = Project::instance();
    for (const QObject *entry : project->items()) {
        const int entryId = entry->property("id").toInt();
        auto *row = new QListWidgetItem(entry->property("name").toString(), m_list);
        row->setData(Qt::UserRole, entryId);
        if (!project->hasDocumentFile(entryId)) {
            // Its file was damaged and set aside: a row that looks openable would never open.
            row->setText(tr("%1 (unreadable)").arg(row->text()));
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
    }
    const QStringList notices = project->takeUnreadableNotices();
    if (!notices.isEmpty())
        MessageBox::warning(this, QStringLiteral("Quillet"), notices.join(QLatin1Char('\n')));
    QTimer::singleShot(0, this, [this, id] {
        if (m_list->count() == 0)
            return;
        int row = 0;
        for (int i = 0; i < m_list->count(); ++i) {
            if (m_list->item(i)->data(Qt::UserRole).toInt() == id)
                row = i;
        }
        m_list->setCurrentRow(row);
    });
}

void LibraryWidget::fillStyleComboBox(int styleId)
{
    Q_UNUSED(styleId)
}

void LibraryWidget::refreshSelectedItem()
{
    if (QListWidgetItem *current = m_list->currentItem())
        m_list->setCurrentItem(current);
}
