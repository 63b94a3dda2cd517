#include "app/LogHandler.h"
#include "app/MainWindow.h"
#include "app/SingleInstanceApp.h"
#include "app/Startup.h"
#include "model/ProgramTranslations.h"
#include "platform/ProductName.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    // The web engine shares its GL contexts with the widgets; this must be set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reserveSharedGlContext();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool logEnabled = logOptionGiven(arguments);
    applyLogFilter(logEnabled);
    auto *app = new SingleInstanceApp(argc, argv);
    installProgramTranslations();

    if (logEnabled)
        startLogFile();

    // The web engine and the content fonts follow the window's first paint (MainWindow::completeStartup).
    registerInterfaceFonts();

    QCoreApplication::setOrganizationName(QStringLiteral("Brantor"));
    QCoreApplication::setApplicationName(kProductName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MainWindow/quillet.ico")));

    auto *window = new MainWindow;
    app->setMainWindow(window);
    window->show();
    const int exitCode = QApplication::exec();

    delete window;
    delete app;
    return exitCode;
}
