/*
 * Drives the create panels' step-by-step flow. A subclass binds its controls, and resetWizard
 * starts at step 1. Next asks the subclass's validateStep, moves currentStep on up to lastStep and
 * redraws through updateStepView, which pulls the prompt and the stored answer from stepText. The
 * address test runs a nested event loop around UrlChecker; while it runs, m_addressLoop makes
 * Next, Back and Return do nothing and lets Cancel end it. Reaching the last step hides the input
 * and, half a second later, runs ProgressSimulator on a thread of its own, whose finish emits
 * wizardCompleted.
 */
#include "createpanels/CreateWizardPanel.h"

#include "browser/BrowserRules.h"
#include "createpanels/ProgressSimulator.h"
#include "createpanels/UrlChecker.h"
#include "model/Project.h"
#include "widgets/WaitCursorClass.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// A little longer than the checker's own request time-out, so the checker normally answers first.
constexpr int kAddressCheckLimitMs = UrlChecker::timeoutMs + 2000;

} // namespace

CreateWizardPanel::CreateWizardPanel(QWidget *parent) : QWidget(parent) {}

void CreateWizardPanel::bindControls(const Controls &controls)
{
    m_ui = controls;
    // Return runs Next even while the button is disabled, as a click on it would if it could be clicked.
    QPushButton *next = m_ui.btnNext;
    connect(m_ui.lineEdit, &QLineEdit::returnPressed, next, [next] { emit next->clicked(false); });
}

QString CreateWizardPanel::translated(const char *text) const
{
    // The text is looked up under the concrete panel's class name, so each subclass's translation
    // context applies rather than this base class's.
    return QCoreApplication::translate(metaObject()->className(), text);
}

void CreateWizardPanel::resetWizard()
{
    // Answers are cleared first, so the updateStepView call at the end shows an empty field; Next
    // stays off until text is typed on step 1.
    clearAnswers();
    currentStep = 1;
    m_ui.btnBack->setEnabled(false);
    m_ui.btnNext->setEnabled(false);
    m_ui.btnCancel->setEnabled(true);
    m_ui.btnCancel->setText(translated("Cancel"));
    m_ui.progressBar->setValue(0);
    m_ui.progressBar->hide();
    m_ui.labelStatus->clear();
    m_ui.lineEdit->setEnabled(true);
    m_ui.lineEdit->show();
    m_ui.btnCancel->show();
    m_ui.btnBack->show();
    m_ui.btnNext->show();
    updateStepView();
}

void CreateWizardPanel::hideLogo()
{
    m_ui.labelLogo->hide();
}

void CreateWizardPanel::updateStepView()
{
    for (int n = 1; n <= m_ui.stepLines.size(); ++n) {
        const QString colour = n == currentStep
                                   ? QStringLiteral("rgb(110, 255, 192); color: rgb(110, 255, 192);")
                                   : QStringLiteral(" rgb(73, 91, 123); color: rgb(73, 91, 123);");
        m_ui.stepLines.at(n - 1)->setStyleSheet(
            QStringLiteral("QWidget#ui_line%1  { background-color:%2 border: none; }\n").arg(n).arg(colour));
    }
    const StepText text = stepText(currentStep);
    m_ui.labelPrompt->setText(text.prompt);
    // Focus is moved only when the line edit can be seen, since it is hidden on the last step.
    if (m_ui.lineEdit->isVisibleTo(this))
        m_ui.lineEdit->setFocus();
    if (!text.placeholder.isNull())
        m_ui.lineEdit->setPlaceholderText(text.placeholder);
    // Blocking keeps the restored answer from running on_ui_lineEdit_textChanged, which would
    // clear the status label and change Next.
    const QSignalBlocker blocker(m_ui.lineEdit);
    m_ui.lineEdit->setText(text.lineEditText);
}

bool CreateWizardPanel::isUrlValid(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return isWebAddress(url) && !url.authority().isEmpty() && !url.host().isEmpty() &&
           text.contains(QLatin1Char('.'));
}

QString CreateWizardPanel::withScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch() ? text : QStringLiteral("https://") + text;
}

QString CreateWizardPanel::lineEditText() const
{
    return m_ui.lineEdit->text();
}

void CreateWizardPanel::showStatus(const QString &text)
{
    m_ui.labelStatus->setText(text);
}

void CreateWizardPanel::setCheckingAddress(bool checking)
{
    // Next also needs text in the box, and Back needs a step before this one.
    m_ui.btnNext->setEnabled(!checking && !m_ui.lineEdit->text().isEmpty());
    m_ui.btnBack->setEnabled(!checking && currentStep > 1);
    m_ui.lineEdit->setEnabled(!checking);
    // Disabling the line edit hands its focus on (to Cancel, in tab order): typing must land in it again.
    if (!checking)
        m_ui.lineEdit->setFocus();
}

bool CreateWizardPanel::testAddress(QString &accepted)
{
    QString address = withScheme(m_ui.lineEdit->text());
    if (!isUrlValid(address)) {
        // The box now shows the address with its added scheme, and the text-change slot is kept
        // from running. After this the typed text carries a scheme, so a later test will not fall
        // back to http.
        const QSignalBlocker blocker(m_ui.lineEdit);
        m_ui.lineEdit->setText(address);
        showStatus(translated("The URL you entered is not valid! Please enter a valid URL to continue."));
        return false;
    }

    // The buttons that could start a second test are off until this one ends; Cancel stays live and
    // makes a late answer count for nothing.
    setCheckingAddress(true);
    UrlChecker checker;
    QEventLoop loop;
    m_addressLoop = &loop;
    m_addressCancelled = false;
    bool answered = false;
    connect(&checker, &UrlChecker::completed, &loop, [&] {
        answered = true;
        loop.quit();
    });
    // If the limit fires first, answered stays false and the address counts as unreachable.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kAddressCheckLimitMs);
    checker.verify(QUrl(address, QUrl::TolerantMode));
    // Events keep running until the checker answers, the limit expires or Cancel quits the loop.
    loop.exec();
    // An address typed without a scheme may name a site that serves plain http only.
    const QString typed = m_ui.lineEdit->text();
    if (answered && !m_addressCancelled && address != typed && checker.secureConnectionFailed()) {
        address = QStringLiteral("http://") + typed;
        answered = false;
        limit.start(kAddressCheckLimitMs);
        checker.verify(QUrl(address, QUrl::TolerantMode));
        loop.exec();
    }
    // The marker is cleared before the buttons come back, so Next and Back act again; a cancelled
    // test returns false without a message.
    m_addressLoop = nullptr;
    setCheckingAddress(false);

    if (m_addressCancelled)
        return false;
    if (!answered || !checker.isReachable()) {
        showStatus(translated("Domain cannot be reached! Please enter a valid URL to continue."));
        return false;
    }
    accepted = address;
    return true;
}

bool CreateWizardPanel::testName(QString &accepted, const QString &takenMessage)
{
    // The name is trimmed, so "  Demo " is both checked and stored as "Demo".
    const QString name = m_ui.lineEdit->text().trimmed();
    // The same words as wherever else an item is named.
    if (const QString problem = Project::itemNameProblem(name); !problem.isEmpty()) {
        showStatus(problem);
        return false;
    }
    if (Project::instance()->nameExists(name)) {
        showStatus(takenMessage);
        return false;
    }
    accepted = name;
    return true;
}

void CreateWizardPanel::on_ui_btnNext_clicked()
{
    // Return in the line edit reaches here even while Next is disabled, also during an address test.
    if (m_addressLoop)
        return;
    bool valid;
    {
        // The wait cursor lasts only for the validation, which may block inside the address test's
        // loop for up to two limits.
        const WaitCursorClass waitCursor;
        valid = validateStep();
    }
    if (!valid)
        return;

    // The step is clamped, so with lastStep 3 a pass on step 2 moves to step 3, the progress step,
    // and never beyond it.
    currentStep = qMin(currentStep + 1, lastStep());
    const bool last = currentStep == lastStep();
    m_ui.btnNext->setVisible(!last);
    m_ui.btnCancel->setVisible(!last);
    if (last) {
        m_ui.btnBack->hide();
        m_ui.progressBar->show();
        m_ui.lineEdit->hide();
        // The progress starts half a second later; the simulator's finish then emits
        // wizardCompleted.
        QTimer::singleShot(500, this, &CreateWizardPanel::simulateProgressBar);
    } else {
        m_ui.btnBack->show();
        m_ui.progressBar->hide();
        m_ui.lineEdit->show();
    }
    m_ui.btnBack->setEnabled(true);
    m_ui.btnNext->setEnabled(true);
    // A refusal of the same text tried again belongs to the step that was left.
    m_ui.labelStatus->clear();
    updateStepView();
}

void CreateWizardPanel::on_ui_btnBack_clicked()
{
    if (m_addressLoop)
        return;
    // Back is disabled on step 1; Next is enabled because the step returned to had already passed.
    currentStep = qMax(currentStep - 1, 1);
    m_ui.btnBack->setEnabled(currentStep > 1);
    m_ui.btnNext->setEnabled(true);
    m_ui.labelStatus->clear();
    updateStepView();
}

void CreateWizardPanel::on_ui_btnCancel_clicked()
{
    if (m_addressLoop) {
        // Quitting with the flag set makes testAddress return false without a message;
        // cancelClicked is emitted either way.
        m_addressCancelled = true;
        m_addressLoop->quit();
    }
    emit cancelClicked();
}

void CreateWizardPanel::on_ui_lineEdit_textChanged(const QString &text)
{
    // Only step 1 ties Next to non-empty text; on later steps Next keeps the state set when the
    // step was entered.
    if (currentStep == 1)
        m_ui.btnNext->setEnabled(!text.isEmpty());
    m_ui.labelStatus->clear();
}

void CreateWizardPanel::simulateProgressBar()
{
    m_ui.progressBar->setValue(0);
    // The simulator and its thread clean themselves up: finished quits the thread, and the
    // thread's finished signal deletes both. Values reach loadProgress by queued delivery, since
    // the simulator lives on the other thread.
    auto *simulator = new ProgressSimulator;
    auto *thread = new QThread;
    simulator->moveToThread(thread);
    connect(thread, &QThread::started, simulator, &ProgressSimulator::run);
    connect(simulator, &ProgressSimulator::progressValue, this, &CreateWizardPanel::loadProgress);
    connect(simulator, &ProgressSimulator::finished, this, &CreateWizardPanel::onProgressFinished);
    connect(simulator, &ProgressSimulator::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, simulator, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CreateWizardPanel::loadStarted()
{
    m_ui.progressBar->setValue(0);
}

void CreateWizardPanel::loadProgress(int value)
{
    qDebug() << "void CreateWizardPanel::loadProgress(int)" << value;
    m_ui.progressBar->setValue(value);
}

void CreateWizardPanel::loadFinished(bool ok)
{
    qDebug() << "void CreateWizardPanel::loadFinished(bool)" << ok;
    emit wizardCompleted();
}

void CreateWizardPanel::onProgressFinished()
{
    qDebug() << "void CreateWizardPanel::loadFinished(bool)" << true;
    emit wizardCompleted();
}

void CreateWizardPanel::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Draws the style sheet's background, which a plain QWidget subclass does not paint by itself.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
