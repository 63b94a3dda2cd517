#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class FixedButtonFrame : public QFrame
{
    Q_OBJECT

public:
    explicit FixedButtonFrame(QWidget *parent = nullptr);
};
