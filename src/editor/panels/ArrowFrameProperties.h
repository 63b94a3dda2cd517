#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class ArrowFrameProperties : public QFrame
{
    Q_OBJECT

public:
    explicit ArrowFrameProperties(QWidget *parent = nullptr);
};
