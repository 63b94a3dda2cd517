#include "widgets/WaitCursorClass.h"

#include <QCursor>
#include <QGuiApplication>

WaitCursorClass::WaitCursorClass()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_active = true;
}

WaitCursorClass::~WaitCursorClass()
{
    if (m_active) {
        QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }
}
