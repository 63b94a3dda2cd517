/*
 * Checks a name typed for a library entry. Project's general naming rules are tried first, then
 * clashes with other entries. A clash is reported with the clashing entry's stored name.
 */
#include "library/LibraryNames.h"

#include "model/Project.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

QString libraryNameProblem(const QString &name, int ownId)
{
    // Both checks use the simplified form, so "  My   Demo " is checked as "My Demo".
    const QString simplified = name.simplified();
    if (const QString problem = Project::itemNameProblem(simplified); !problem.isEmpty())
        return problem;
    if (const QObject *entry = Project::instance()->entryNamed(simplified, ownId)) {
        return QCoreApplication::translate("LibraryNames",
                                           "Another project or group is already called \"%1\". Please "
                                           "choose another name.")
            .arg(entry->property("name").toString());
    }
    return QString();
}
