#pragma once

#include <QDialog>

#include <functional>

// Runs the program's own modal dialogs. A test installs an answer that receives the ready dialog in place
// of exec(): it may fill in and click the dialog's controls, and returns the dialog's result.
namespace ModalDialog {

using Answer = std::function<int(QDialog *dialog)>;

int exec(QDialog *dialog);
// An empty function brings back the real dialogs.
void setAnswerForTesting(Answer answer);

} // namespace ModalDialog
