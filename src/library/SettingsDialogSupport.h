#pragma once

class QDialog;
class QLineEdit;

// What the two settings dialogs share: their frameless look, their place over the active window and
// the test of the name field.
namespace SettingsDialogSupport {

void prepare(QDialog *dialog);
void centreOnActiveWindow(QDialog *dialog);
// True when the field's name may be stored; otherwise tells the user why and leaves the focus there.
bool nameAccepted(QDialog *dialog, QLineEdit *field, int entryId);

} // namespace SettingsDialogSupport
