/*
 * Loads the program's translation from the resources once and installs it on the application,
 * which owns it.
 */
#include "model/ProgramTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

bool installProgramTranslations()
{
    // Set only after a successful install, so a failed call may be retried.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral(":/i18n/quillet_en.qm")) ||
        !QCoreApplication::installTranslator(loaded)) {
        qWarning() << "The program's translation could not be loaded";
        delete loaded;
        return false;
    }
    translator = loaded;
    return true;
}
