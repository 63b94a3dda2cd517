#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Every modal prompt of the embedded browser goes through here, so a test can answer it in place of a user.
namespace BrowserPrompt {

// Receives the filled-in dialog instead of exec(); may change its fields and returns the dialog's result.
using DialogAnswer = std::function<int(QDialog *dialog)>;
// Receives a question's title and text instead of the message box; returns the button pressed.
using QuestionAnswer = std::function<QMessageBox::StandardButton(const QString &title, const QString &text)>;

// Runs the dialog modally, or hands it to the installed answer.
int execDialog(QDialog *dialog);
// A Yes/No question with no default button, or the installed answer.
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text);

// An empty function brings back the real dialogs.
void setDialogAnswer(DialogAnswer answer);
void setQuestionAnswer(QuestionAnswer answer);

} // namespace BrowserPrompt
