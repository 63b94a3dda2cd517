#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "model/Document.h"
#include "model/StepAction.h"

#include <functional>

// What the property pages edit and whom an edit tells: the current step, the open document (whose
// default look new steps start from) and the editor, which repaints the preview on pageChanged(),
// shows "User Settings" in its theme combo on themeReset() and writes the document on
// saveRequested().
//
// The edit path: every page (Box, Background, Text, Flow, media) changes the model through the write
// operations here. A key goes onto the step's object (or one of its items or buttons) and, for look
// values, onto the same object of the document's default look; larger changes (items and buttons
// added, removed or reordered) run as one changeStep(). Each ends in pageChanged(). The Flow page's
// icon frames are the one exception: they write their button themselves and the page hands the
// result on with takeLook().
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
    // The open project is a member of a group (its buttons may go to the group menu).
    bool isGroupMember() const { return m_groupMember; }
    void setGroupMember(bool member);

    // Puts key := value on the step's box or background and, when a document is open, on its default
    // one; then pageChanged(). False (nothing written, nothing emitted) without a current step or
    // while filling.
    bool writeBox(const char *key, const QVariant &value);
    bool writeBackground(const char *key, const QVariant &value);
    // Puts key := value on the step itself only; then pageChanged().
    bool writeStep(const char *key, const QVariant &value);
    // The general form: stepObject (the current step's, or one of its items or buttons) and, when
    // given, defaultObject.
    bool writeLook(PropertyObject *stepObject, PropertyObject *defaultObject, const char *key,
                   const QVariant &value);
    // Puts key := value on stepObject; defaultObject, when given, then takes all of lookKeys from it,
    // so that new items start from the look of the item edited last.
    bool writeLook(PropertyObject *stepObject, PropertyObject *defaultObject, const char *key,
                   const QVariant &value, const QList<const char *> &lookKeys);
    // For a frame that wrote stepObject itself: defaultObject, when given, takes lookKeys from it; then
    // pageChanged().
    bool takeLook(const PropertyObject *stepObject, PropertyObject *defaultObject,
                  const QList<const char *> &lookKeys);
    // For changes beyond one key (items or buttons added, removed, reordered; a value kept on several
    // objects): runs change with the current step, then pageChanged(). Refused like the writes.
    bool changeStep(const std::function<void(StepAction *step)> &change);

    // For edits that write their own objects (items, buttons): tells the editor unless filling.
    void notifyChanged();
    // Asks the editor to write the document now (a deleted item or button is saved at once); the
    // editor tells the user when that fails. Nothing while filling.
    void requestSave();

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
    void saveRequested();

private:
    // Whether a write may go ahead now; says why not in the log when a fill tried it.
    bool mayWrite(const char *what) const;

    QPointer<StepAction> m_step;
    QPointer<Document> m_document;
    bool m_groupMember = false;
    int m_fillDepth = 0;
};
