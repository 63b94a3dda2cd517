#include "widgets/ModalDialog.h"

namespace {

ModalDialog::Answer &installedAnswer()
{
    static ModalDialog::Answer answer;
    return answer;
}

} // namespace

int ModalDialog::exec(QDialog *dialog)
{
    if (installedAnswer())
        return installedAnswer()(dialog);
    return dialog->exec();
}

void ModalDialog::setAnswerForTesting(Answer answer)
{
    installedAnswer() = std::move(answer);
}
