#include "editor/panels/ShapePropertiesFrame.h"

ShapePropertiesFrame::ShapePropertiesFrame(QWidget *parent) : QFrame(parent) {}
