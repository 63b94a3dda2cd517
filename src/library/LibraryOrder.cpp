/*
 * Reorders library entries by rewriting their parent and order properties. It builds the target
 * parent's sibling list in the project's item order and places the moved entry in it. Both
 * affected lists are renumbered before the project sorts itself again.
 */
#include "library/LibraryOrder.h"

#include "model/Project.h"

#include <QList>
#include <QVariant>

namespace {

bool isGroup(const QObject *entry)
{
    return entry && entry->property("type").toString() == QLatin1String("group");
}

// The sibling order follows project->items(), so positions hold only while the project stays
// sorted by order.
QList<QObject *> siblings(const Project *project, int parentId)
{
    QList<QObject *> list;
    for (QObject *entry : project->items()) {
        if (entry->property("parent").toInt() == parentId)
            list.append(entry);
    }
    return list;
}

void numberInOrder(const QList<QObject *> &list)
{
    int order = 1;
    for (QObject *entry : list)
        entry->setProperty("order", order++);
}

} // namespace

int libraryEntryIndex(const Project *project, int id, int parentId)
{
    return siblings(project, parentId).indexOf(project->item(id));
}

bool moveLibraryEntry(Project *project, int id, int parentId, int index)
{
    QObject *entry = project->item(id);
    if (!entry)
        return false;
    // The top level takes both kinds of entry; a group takes only entries that are not groups.
    if (parentId != -1 && (isGroup(entry) || !isGroup(project->item(parentId))))
        return false;

    const int oldParentId = entry->property("parent").toInt();
    QList<QObject *> target = siblings(project, parentId);
    // Removing the entry first means the index does not count it. For siblings A, B, C, moving A
    // to index 2 leaves [B, C] and inserts at 2, giving B, C, A; an index of 99 is clamped to 2 as
    // well.
    target.removeOne(entry);
    target.insert(qBound(0, index, int(target.size())), entry);
    entry->setProperty("parent", parentId);
    numberInOrder(target);
    // The old list is renumbered to close the gap; when the parent is unchanged, the first
    // numbering already covered it.
    if (oldParentId != parentId)
        numberInOrder(siblings(project, oldParentId));
    project->sort();
    project->renumber();
    return true;
}
