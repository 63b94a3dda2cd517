#include "editor/panels/StylePropertiesFrame.h"

StylePropertiesFrame::StylePropertiesFrame(QWidget *parent) : QFrame(parent) {}
