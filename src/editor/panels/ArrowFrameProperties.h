#pragma once

#include <QFrame>
#include <QString>

#include "ui_ArrowFrameProperties.h"

class StepBoxProperties;

// The Arrow section of the Box page: the side of the box the pointer sits on and where along it.
class ArrowFrameProperties : public QFrame
{
    Q_OBJECT

public:
    explicit ArrowFrameProperties(QWidget *parent = nullptr);

    // Checks the buttons that match the box; a word that matches none leaves its row as it was.
    void updateSettings(const StepBoxProperties *box);

signals:
    void positionChanged(const QString &position);
    void alignmentChanged(const QString &alignment);

private slots:
    void on_ui_arrowPositionTop_clicked();
    void on_ui_arrowPositionBottom_clicked();
    void on_ui_arrowPositionLeft_clicked();
    void on_ui_arrowPositionRight_clicked();
    void on_ui_arrowAlignLeft_clicked();
    void on_ui_arrowAlignCenter_clicked();
    void on_ui_arrowAlignRight_clicked();

private:
    Ui::ArrowFramePropertiesClass m_ui;
};
