#pragma once

#include <QFrame>

// A section body of the editor's property pages; it builds its own controls.
class StylePropertiesFrame : public QFrame
{
    Q_OBJECT

public:
    explicit StylePropertiesFrame(QWidget *parent = nullptr);
};
