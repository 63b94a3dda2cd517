#pragma once

#include "editor/panels/PropertySection.h"

#include <QColor>
#include <QObject>
#include <QString>

class StepEditContext;

namespace Ui {
class EditorViewClass;
}

// The Background page: the backdrop laid over the captured page around the step's element (colour,
// opacity, blur) and the highlight rectangle over the element (fill, stroke, stroke size). Edits go
// through the edit context to the step's and the document's default background; the editor redraws
// the backdrop on backdropChanged() and the highlight on highlightChanged().
//
// GUI thread only.
class BackgroundPage : public QObject
{
    Q_OBJECT

public:
    // Connects to the page's controls; call before the colour buttons are linked with their opacity
    // controls, so that a moved slider reaches this page before the colour button reports the colour.
    BackgroundPage(Ui::EditorViewClass *ui, StepEditContext *context, QObject *parent = nullptr);

    // Fills both sections from the current step and closes them; writes nothing, redraws nothing.
    void updateBackgroundSettings();

    enum Section { Background, Highlight };
    const PropertySectionGroup *sections() const { return &m_sections; }

signals:
    void backdropChanged();
    void highlightChanged();

private:
    bool hasBackground() const;
    void backgroundColorChanged(const QColor &color);
    void backgroundOpacityChanged();
    void backgroundBlurChanged();
    void backgroundBlurTextChanged(const QString &text);
    void switchClicked(Section section, const char *key);
    void updateBackgroundLabelOpacity();
    void updateBackgroundLabelBlur();

    Ui::EditorViewClass *m_ui = nullptr;
    StepEditContext *m_context = nullptr;
    PropertySectionGroup m_sections;
};
