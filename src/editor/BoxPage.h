#pragma once

#include "editor/panels/PropertySection.h"

#include <QColor>
#include <QObject>
#include <QString>

class StepEditContext;

namespace Ui {
class EditorViewClass;
}

// The Box page of the editor's property panel: the theme row and six sections (shape, style, arrow,
// drop shadow, pulsing circle, progress bar). Each frame's change goes through the edit context to
// the current step's box and the document's default box; colour, stroke-weight, progress-type and
// the drop-shadow and progress-bar switches leave the theme for "User Settings".
//
// GUI thread only.
class BoxPage : public QObject
{
    Q_OBJECT

public:
    BoxPage(Ui::EditorViewClass *ui, StepEditContext *context, QObject *parent = nullptr);

    // Fills every section from the current step and opens Shape alone; writes nothing.
    void updateBoxSettings();

    enum Section { Shape, Style, Arrow, DropShadow, Pulse, ProgressBar };
    const PropertySectionGroup *sections() const { return &m_sections; }

signals:
    // An image or video step was filled: its media page is to be filled too.
    void mediaStepFilled();

private:
    void switchClicked(Section section, const char *key, bool resetsTheme);
    void writeBox(const char *key, const QVariant &value, bool resetsTheme);

    Ui::EditorViewClass *m_ui = nullptr;
    StepEditContext *m_context = nullptr;
    PropertySectionGroup m_sections;
};
