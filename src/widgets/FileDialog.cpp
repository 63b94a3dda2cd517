/*
 * Wraps QFileDialog::getOpenFileName with a test seam held in file-scope globals. While an answer
 * is queued, each call records its filter and returns g_nextPath without showing a dialog.
 */
#include "widgets/FileDialog.h"

#include <QFileDialog>

namespace {

// clearNextAnswer leaves the recorded filters in place; clearShownFilters empties them.
bool g_answerQueued = false;
QString g_nextPath;
QStringList g_shownFilters;

} // namespace

QString FileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter)
{
    if (g_answerQueued) {
        g_shownFilters.append(filter);
        return g_nextPath;
    }
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void FileDialog::setNextOpenFileName(const QString &path)
{
    g_answerQueued = true;
    g_nextPath = path;
}

void FileDialog::clearNextAnswer()
{
    g_answerQueued = false;
    g_nextPath.clear();
}

QStringList FileDialog::shownFilters()
{
    return g_shownFilters;
}

void FileDialog::clearShownFilters()
{
    g_shownFilters.clear();
}
