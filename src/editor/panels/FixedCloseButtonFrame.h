#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class FixedCloseButtonFrame : public QFrame
{
    Q_OBJECT

public:
    explicit FixedCloseButtonFrame(QWidget *parent = nullptr);
};
