#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "model/Document.h"
#include "model/StepAction.h"

// What the property pages edit and whom an edit tells: the current step, the open document (whose
// default look new steps start from) and the editor, which repaints the preview on pageChanged() and
// shows "User Settings" in its theme combo on themeReset().
//
// The edit path: a page's slot writes a key with one of the write operations, which put it on the
// step's object and on the same object of the document's default look, then emit pageChanged().
// Fills run inside a FillScope: writes are refused there, so a fill can never change the model.
//
// GUI thread only.
class StepEditContext : public QObject
{
    Q_OBJECT

public:
    explicit StepEditContext(QObject *parent = nullptr);

    StepAction *step() const { return m_step; }
    Document *document() const { return m_document; }
    void setStep(StepAction *step);
    void setDocument(Document *document);

    // Puts key := value on the step's box, background or input-field colours and, when a document is
    // open, on its default one; then pageChanged(). False (nothing written, nothing emitted) without a
    // current step or while filling.
    bool writeBox(const char *key, const QVariant &value);
    bool writeBackground(const char *key, const QVariant &value);
    bool writeInputField(const char *key, const QVariant &value);
    // Puts key := value on the step itself only; then pageChanged().
    bool writeStep(const char *key, const QVariant &value);
    // The general form: stepObject (belonging to the current step) and, when given, defaultObject.
    bool writeLook(PropertyObject *stepObject, PropertyObject *defaultObject, const char *key,
                   const QVariant &value);

    // For edits that write their own objects (items, buttons): tells the editor unless filling.
    void notifyChanged();

    // The step's and the document's theme become "User Settings" (-1); themeReset() follows.
    // Also without a step: the document still leaves its theme.
    void resetThemeToUserSettings();

    bool isFilling() const { return m_fillDepth > 0; }

    // While one lives, writes are refused and nothing is emitted.
    class FillScope
    {
    public:
        explicit FillScope(StepEditContext *context);
        ~FillScope();
        FillScope(const FillScope &) = delete;
        FillScope &operator=(const FillScope &) = delete;

    private:
        QPointer<StepEditContext> m_context;
    };

signals:
    void pageChanged();
    void themeReset();

private:
    QPointer<StepAction> m_step;
    QPointer<Document> m_document;
    int m_fillDepth = 0;
};
