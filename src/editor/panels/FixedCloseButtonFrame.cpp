#include "editor/panels/FixedCloseButtonFrame.h"

FixedCloseButtonFrame::FixedCloseButtonFrame(QWidget *parent) : QFrame(parent) {}
