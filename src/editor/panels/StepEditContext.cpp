/*
 * Gates every write from the property pages: mayWrite refuses while a FillScope is open or when
 * there is no current step, and each write that goes ahead ends in pageChanged. writeBox and
 * writeBackground pair the step's object with the document's last one, so the next new step starts
 * from the same look, while writeStep touches the step alone. FillScope counts its depth, so
 * nested fills keep writes refused until the outermost one ends.
 */
#include "editor/panels/StepEditContext.h"

#include "model/Document.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"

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

void StepEditContext::setGroupMember(bool member)
{
    m_groupMember = member;
}

// Filling is checked first, so a fill's write is logged even with no step; with no step it fails
// silently, and the QPointer also reads as null once the step has been deleted.
bool StepEditContext::mayWrite(const char *what) const
{
    if (isFilling()) {
        qWarning() << "A property page tried to write" << what << "while it was being filled";
        return false;
    }
    return m_step;
}

bool StepEditContext::writeLook(PropertyObject *stepObject, PropertyObject *defaultObject, const char *key,
                                const QVariant &value)
{
    if (!mayWrite(key) || !stepObject)
        return false;
    stepObject->setProperty(key, value);
    // With no default object, only the step's object changes.
    if (defaultObject)
        defaultObject->setProperty(key, value);
    emit pageChanged();
    return true;
}

bool StepEditContext::writeLook(PropertyObject *stepObject, PropertyObject *defaultObject, const char *key,
                                const QVariant &value, const QList<const char *> &lookKeys)
{
    if (!mayWrite(key) || !stepObject)
        return false;
    stepObject->setProperty(key, value);
    if (defaultObject) {
        // Copies every key in lookKeys from the step object, not only key, so the default mirrors
        // the whole look of the object just edited; key itself reaches the default only when it is
        // listed.
        for (const char *lookKey : lookKeys)
            defaultObject->setProperty(lookKey, stepObject->property(lookKey));
    }
    emit pageChanged();
    return true;
}

bool StepEditContext::takeLook(const PropertyObject *stepObject, PropertyObject *defaultObject,
                               const QList<const char *> &lookKeys)
{
    // "a look" takes the place of a key name in the log message.
    if (!mayWrite("a look") || !stepObject)
        return false;
    if (defaultObject) {
        for (const char *lookKey : lookKeys)
            defaultObject->setProperty(lookKey, stepObject->property(lookKey));
    }
    emit pageChanged();
    return true;
}

bool StepEditContext::changeStep(const std::function<void(StepAction *step)> &change)
{
    if (!mayWrite("a change of the step"))
        return false;
    // mayWrite has already confirmed a current step, so change never receives null.
    change(m_step);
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

bool StepEditContext::writeStep(const char *key, const QVariant &value)
{
    // No default object is passed, so the document's look stays untouched.
    return writeLook(m_step.data(), nullptr, key, value);
}

void StepEditContext::notifyChanged()
{
    // Unlike the writes, this needs no current step.
    if (!isFilling())
        emit pageChanged();
}

void StepEditContext::requestSave()
{
    if (!isFilling())
        emit saveRequested();
}

void StepEditContext::resetThemeToUserSettings()
{
    // The step and the document are reset independently, so either may be absent, and themeReset
    // is emitted even when both are.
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
    // The QPointer lets the destructor skip the decrement if the context was destroyed while the
    // scope was alive.
    if (m_context)
        ++m_context->m_fillDepth;
}

StepEditContext::FillScope::~FillScope()
{
    if (m_context)
        --m_context->m_fillDepth;
}
