/*
 * Routes the browser's modal prompts through two function-local static answers. When an answer is
 * set, execDialog and question hand the prompt to it and return its result. When it is empty, they
 * show the real dialog or message box. Setting either answer replaces the one held before.
 */
#include "browser/BrowserPrompt.h"

#include <QDialog>

namespace {

BrowserPrompt::DialogAnswer &dialogAnswer()
{
    static BrowserPrompt::DialogAnswer answer;
    return answer;
}

BrowserPrompt::QuestionAnswer &questionAnswer()
{
    static BrowserPrompt::QuestionAnswer answer;
    return answer;
}

} // namespace

namespace BrowserPrompt {

int execDialog(QDialog *dialog)
{
    if (dialogAnswer())
        return dialogAnswer()(dialog);
    return dialog->exec();
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text)
{
    if (questionAnswer())
        return questionAnswer()(title, text);
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
}

void setDialogAnswer(DialogAnswer answer)
{
    dialogAnswer() = std::move(answer);
}

void setQuestionAnswer(QuestionAnswer answer)
{
    questionAnswer() = std::move(answer);
}

} // namespace BrowserPrompt
