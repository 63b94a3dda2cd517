#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's file dialogs. Tests pre-answer them (setNextOpenFileName) instead of clicking a
// modal dialog; every dialog opened while an answer is queued returns it at once.
class FileDialog
{
public:
    // One existing file, or an empty text when the user cancelled.
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                   const QString &filter);

    // Test seam: from now on every dialog answers at once with path (empty: cancelled).
    static void setNextOpenFileName(const QString &path);
    static void clearNextAnswer();
    // The filters of the dialogs answered through the seam, oldest first.
    static QStringList shownFilters();
    static void clearShownFilters();
};
