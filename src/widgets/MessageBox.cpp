/*
 * Static wrappers around QMessageBox that always show plain text, plus a test seam held in
 * file-scope globals. While an answer is queued by setNextAnswer or setAnswerFunction, no box is
 * shown. Instead the text is recorded in g_shownTexts and the answer comes from the function when
 * one is set, and from g_nextAnswer otherwise. information, warning, critical and question share
 * show, while questionWithCheckBox builds its own box and reports the check box state through
 * checked.
 */
#include "widgets/MessageBox.h"

#include <QCheckBox>

namespace {

bool g_answerQueued = false;
QMessageBox::StandardButton g_nextAnswer = QMessageBox::NoButton;
QStringList g_shownTexts;
QStringList g_shownCheckBoxTexts;
bool g_nextCheckBoxState = false;
// When set, this takes precedence over g_nextAnswer.
std::function<QMessageBox::StandardButton(const QString &)> g_answerFunction;

QMessageBox::StandardButton queuedAnswer(const QString &text)
{
    g_shownTexts.append(text);
    return g_answerFunction ? g_answerFunction(text) : g_nextAnswer;
}

} // namespace

QMessageBox::StandardButton MessageBox::information(QWidget *parent, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons)
{
    return show(parent, QMessageBox::Information, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton MessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons)
{
    return show(parent, QMessageBox::Warning, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton MessageBox::critical(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons)
{
    return show(parent, QMessageBox::Critical, title, text, buttons, QMessageBox::NoButton);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::questionWithCheckBox(QWidget *parent, const QString &title,
                                                             const QString &text, const QString &checkBoxText,
                                                             bool *checked,
                                                             QMessageBox::StandardButtons buttons,
                                                             QMessageBox::StandardButton defaultButton)
{
    if (g_answerQueued) {
        g_shownCheckBoxTexts.append(checkBoxText);
        // checked may be null. When it is not, it receives the queued state instead of a user's
        // click.
        if (checked)
            *checked = g_nextCheckBoxState;
        return queuedAnswer(text);
    }
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The box owns the check box; its state is read after exec and before the box goes out of
    // scope.
    auto *checkBox = new QCheckBox(checkBoxText, &box);
    box.setCheckBox(checkBox);
    // exec returns the standard button that was clicked.
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    if (checked)
        *checked = checkBox->isChecked();
    return answer;
}

// Queues no answer by itself; it applies only while an answer is queued, and clearNextAnswer
// resets it to false.
void MessageBox::setNextCheckBoxState(bool checked)
{
    g_nextCheckBoxState = checked;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    g_answerQueued = true;
    // Any answer function is dropped, so the fixed answer is used.
    g_answerFunction = nullptr;
    g_nextAnswer = answer;
}

void MessageBox::setAnswerFunction(std::function<QMessageBox::StandardButton(const QString &)> answer)
{
    g_answerQueued = true;
    g_answerFunction = std::move(answer);
}

// g_nextAnswer keeps its value and the recorded texts stay; clearShownTexts empties both lists.
void MessageBox::clearNextAnswer()
{
    g_answerQueued = false;
    g_answerFunction = nullptr;
    g_nextCheckBoxState = false;
}

QStringList MessageBox::shownTexts()
{
    return g_shownTexts;
}

QStringList MessageBox::shownCheckBoxTexts()
{
    return g_shownCheckBoxTexts;
}

void MessageBox::clearShownTexts()
{
    g_shownTexts.clear();
    g_shownCheckBoxTexts.clear();
}

QMessageBox::StandardButton MessageBox::show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    if (g_answerQueued)
        return queuedAnswer(text);
    QMessageBox box(icon, title, text, buttons, parent);
    // Texts quote names as the user typed them: a name that looks like markup must not become markup.
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves the default choice to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
