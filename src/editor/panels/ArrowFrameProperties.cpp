#include "editor/panels/ArrowFrameProperties.h"

ArrowFrameProperties::ArrowFrameProperties(QWidget *parent) : QFrame(parent) {}
