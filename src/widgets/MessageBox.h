#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

// The program's message boxes. Tests pre-answer them (setNextAnswer) instead of clicking a modal
// dialog; every box shown while an answer is queued returns that answer at once, and its text is
// kept so a test can see what the user would have been told.
class MessageBox
{
public:
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton
    question(QWidget *parent, const QString &title, const QString &text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // A question with a check box under the text; checked receives the box's state when it closes.
    static QMessageBox::StandardButton
    questionWithCheckBox(QWidget *parent, const QString &title, const QString &text,
                         const QString &checkBoxText, bool *checked,
                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Test seam: from now on every box answers at once with this button instead of showing.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void clearNextAnswer();
    // Test seam: from now on every box is answered by this function, given the box's text (until
    // clearNextAnswer), so a test can act at the moment the user would be asked.
    static void setAnswerFunction(std::function<QMessageBox::StandardButton(const QString &text)> answer);
    // Test seam: the state pre-answered boxes give their check box (unticked unless set).
    static void setNextCheckBoxState(bool checked);
    // Texts of the boxes answered through the seam, oldest first.
    static QStringList shownTexts();
    // The check boxes those boxes offered, oldest first; a box without one adds nothing.
    static QStringList shownCheckBoxTexts();
    static void clearShownTexts();

private:
    static QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};
