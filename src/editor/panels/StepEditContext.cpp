#include "editor/panels/StepEditContext.h"

#include "model/Document.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepInputFieldProperties.h"

#include <QDebug>

StepEditContext::StepEditContext(QObject *parent) : QObject(parent) {}

void StepEditContext::setStep(StepAction *step)
{
    m_step = step;
}

void StepEditContext::setDocument(Document *document)
{
    m_document = document;
}

bool StepEditContext::writeLook(PropertyObject *stepObject, PropertyObject *defaultObject, const char *key,
                                const QVariant &value)
{
    if (isFilling()) {
        qWarning() << "A property page tried to write" << key << "while it was being filled";
        return false;
    }
    if (!m_step || !stepObject)
        return false;
    stepObject->setProperty(key, value);
    if (defaultObject)
        defaultObject->setProperty(key, value);
    emit pageChanged();
    return true;
}

bool StepEditContext::writeBox(const char *key, const QVariant &value)
{
    return writeLook(m_step ? m_step->box() : nullptr, m_document ? m_document->lastBox() : nullptr, key,
                     value);
}

bool StepEditContext::writeBackground(const char *key, const QVariant &value)
{
    return writeLook(m_step ? m_step->background() : nullptr,
                     m_document ? m_document->lastBackground() : nullptr, key, value);
}

bool StepEditContext::writeInputField(const char *key, const QVariant &value)
{
    return writeLook(m_step ? m_step->inputFieldSettings() : nullptr,
                     m_document ? m_document->lastInputField() : nullptr, key, value);
}

bool StepEditContext::writeStep(const char *key, const QVariant &value)
{
    return writeLook(m_step.data(), nullptr, key, value);
}

void StepEditContext::notifyChanged()
{
    if (!isFilling())
        emit pageChanged();
}

void StepEditContext::resetThemeToUserSettings()
{
    if (isFilling())
        return;
    if (m_step)
        m_step->setThemeId(-1);
    if (m_document)
        m_document->setThemeId(-1);
    emit themeReset();
}

StepEditContext::FillScope::FillScope(StepEditContext *context) : m_context(context)
{
    if (m_context)
        ++m_context->m_fillDepth;
}

StepEditContext::FillScope::~FillScope()
{
    if (m_context)
        --m_context->m_fillDepth;
}
