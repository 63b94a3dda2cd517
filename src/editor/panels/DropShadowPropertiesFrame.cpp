#include "editor/panels/DropShadowPropertiesFrame.h"

DropShadowPropertiesFrame::DropShadowPropertiesFrame(QWidget *parent) : QFrame(parent) {}
