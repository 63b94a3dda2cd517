#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class PulseFrameProperties : public QFrame
{
    Q_OBJECT

public:
    explicit PulseFrameProperties(QWidget *parent = nullptr);
};
