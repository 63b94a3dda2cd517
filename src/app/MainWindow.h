#pragma once

#include <QMainWindow>

// The program's main window; for now an empty frame that the single-instance guard can raise.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
};
