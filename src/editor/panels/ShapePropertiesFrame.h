#pragma once

#include <QFrame>
#include <QString>

#include "ui_ShapePropertiesFrame.h"

class QComboBox;
class StepBoxProperties;

// The Shape section of the Box page: the box's width, height and corner radius. It reads the step's
// box when filled and reports each user change by a signal; it never writes the model.
class ShapePropertiesFrame : public QFrame
{
    Q_OBJECT

public:
    explicit ShapePropertiesFrame(QWidget *parent = nullptr);

    // "Auto" first when withAuto, then "100 px" … "400 px" in steps of 10; item data = the stored text.
    static void fillSizesComboBox(QComboBox *combo, bool withAuto);
    void updateSettings(const StepBoxProperties *box);

signals:
    void shapeBoxWidthChanged(const QString &width);
    void shapeBoxHeightChanged(const QString &height);
    void shapeBoxRoundedCornerChanged(int radius);

private slots:
    void on_ui_boxWidth_currentIndexChanged(int index);
    void on_ui_boxHeight_currentIndexChanged(int index);
    void on_ui_boxRoundedCornerSpin_valueChanged(int value);

private:
    Ui::ShapePropertiesFrameClass m_ui;
};
