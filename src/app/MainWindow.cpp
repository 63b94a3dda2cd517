#include "app/MainWindow.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillet"));
    setCentralWidget(new QWidget(this));
    resize(1280, 800);
}
