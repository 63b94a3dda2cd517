#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class DropShadowPropertiesFrame : public QFrame
{
    Q_OBJECT

public:
    explicit DropShadowPropertiesFrame(QWidget *parent = nullptr);
};
