#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class ShapePropertiesFrame : public QFrame
{
    Q_OBJECT

public:
    explicit ShapePropertiesFrame(QWidget *parent = nullptr);
};
