#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The mechanics shared by the create panels: steps with a bright indicator line, Next and Back,
// the address test, and the progress shown before wizardCompleted. The hosts read the accepted
// answers from the panels' public members.
class CreateWizardPanel : public QWidget
{
    Q_OBJECT

public:
    int currentStep = 1;

    void resetWizard();
    void hideLogo();
    void updateStepView();
    virtual bool validateStep() = 0;

    // The address syntax test: an http or https address with an authority and a "." somewhere.
    static bool isUrlValid(const QString &text);
    // The address as it will be tested: "https://" in front unless a scheme is given.
    static QString withScheme(const QString &text);

signals:
    void wizardCompleted();
    void cancelClicked();

public slots:
    void on_ui_btnNext_clicked();
    void on_ui_btnBack_clicked();
    void on_ui_btnCancel_clicked();
    void on_ui_lineEdit_textChanged(const QString &text);
    void simulateProgressBar();
    void loadStarted();
    void loadProgress(int value);
    void loadFinished(bool ok);
    void onProgressFinished();

protected:
    struct Controls
    {
        QLabel *labelLogo = nullptr;
        QLabel *labelPrompt = nullptr;
        QLineEdit *lineEdit = nullptr;
        QProgressBar *progressBar = nullptr;
        QLabel *labelStatus = nullptr;
        QPushButton *btnCancel = nullptr;
        QPushButton *btnBack = nullptr;
        QPushButton *btnNext = nullptr;
        QList<QFrame *> stepLines;
    };

    struct StepText
    {
        QString prompt;
        QString placeholder; // a null text leaves the placeholder as it is
        QString lineEditText;
    };

    explicit CreateWizardPanel(QWidget *parent = nullptr);
    // Called by each panel once its form is set up.
    void bindControls(const Controls &controls);

    virtual int lastStep() const = 0;
    virtual void clearAnswers() = 0;
    virtual StepText stepText(int step) const = 0;

    // Tests the line edit's text as an address (syntax, then a time-limited reachability check);
    // on success stores the tested address in accepted. Shows the refusal itself.
    bool testAddress(QString &accepted);
    // Tests the line edit's text as a new library name; on success stores it, cleaned, in accepted.
    bool testName(QString &accepted, const QString &takenMessage);
    void showStatus(const QString &text);
    QString lineEditText() const;

    void paintEvent(QPaintEvent *event) override;

private:
    QString translated(const char *text) const;
    void setCheckingAddress(bool checking);

    Controls m_ui;
    QPointer<QEventLoop> m_addressLoop;
    bool m_addressCancelled = false;
};
