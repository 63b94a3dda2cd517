#include "editor/panels/ProgressBarFrameProperties.h"

ProgressBarFrameProperties::ProgressBarFrameProperties(QWidget *parent) : QFrame(parent) {}
