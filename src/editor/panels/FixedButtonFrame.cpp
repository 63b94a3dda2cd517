#include "editor/panels/FixedButtonFrame.h"

FixedButtonFrame::FixedButtonFrame(QWidget *parent) : QFrame(parent) {}
