#pragma once

#include <QApplication>
#include <QByteArray>
#include <QPointer>

class QLocalServer;

// The program's application object, which also keeps the program to one instance per user: a second
// start tells the running one to come to the front and ends with exit code 0 while it is constructed.
class SingleInstanceApp : public QApplication
{
    Q_OBJECT

public:
    SingleInstanceApp(int &argc, char **argv);
    ~SingleInstanceApp() override;

    // The window that a later start brings to the front; cleared by itself when the window goes.
    void setMainWindow(QWidget *window);

    // Local socket path of the guard: in the user's private runtime folder, else in a private folder
    // of the user's cache; empty when neither is private, and the program then runs without the guard.
    static QString serverName();

    // Adds a received chunk to what a connection sent so far; true once that is exactly "activate".
    static bool takeActivationMessage(QByteArray &pending, const QByteArray &chunk);

private Q_SLOTS:
    void handleNewConnection();
    void activateWindow();

private:
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_mainWindow;
};
