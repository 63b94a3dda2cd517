#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class ProgressBarFrameProperties : public QFrame
{
    Q_OBJECT

public:
    explicit ProgressBarFrameProperties(QWidget *parent = nullptr);
};
