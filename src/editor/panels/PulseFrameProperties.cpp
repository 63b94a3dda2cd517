#include "editor/panels/PulseFrameProperties.h"

PulseFrameProperties::PulseFrameProperties(QWidget *parent) : QFrame(parent) {}
