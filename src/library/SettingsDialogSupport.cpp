/*
 * Gives the settings dialogs a frameless, translucent window, places a dialog centred over the
 * active window, and checks a library name field, warning the user and selecting the field's text
 * when libraryNameProblem() reports a problem.
 */
#include "library/SettingsDialogSupport.h"

#include "library/LibraryNames.h"
#include "platform/ProductName.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

namespace SettingsDialogSupport {

void prepare(QDialog *dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
}

void centreOnActiveWindow(QDialog *dialog)
{
    const QWidget *active = QApplication::activeWindow();
    // Nothing moves when no window is active or when the dialog itself is the active one.
    if (!active || active == dialog)
        return;
    // Example: an 800x600 window at (100, 50) and a 400x300 dialog put the dialog at (300, 200).
    const QRect area = active->geometry();
    dialog->move(area.x() + (area.width() - dialog->width()) / 2,
                 area.y() + (area.height() - dialog->height()) / 2);
}

bool nameAccepted(QDialog *dialog, QLineEdit *field, int entryId)
{
    const QString problem = libraryNameProblem(field->text(), entryId);
    if (problem.isEmpty())
        return true;
    MessageBox::warning(dialog, kProductName, problem);
    field->setFocus();
    field->selectAll();
    return false;
}

} // namespace SettingsDialogSupport
