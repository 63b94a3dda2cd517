#pragma once

#include <QString>
#include <QVariant>

class EditorView;
class StepItemWidget;

// What the road tests do in the editor as the user would: scripts in the page it shows, a new step, a
// click on an element of the page.
namespace EditorDriver {

// Runs script in the page's bridge world and waits (bounded) for its value; invalid when none came.
QVariant evaluate(EditorView *editor, const QString &script);
// "Add step" and the type from the new row's chooser; null when either click did not do its part.
StepItemWidget *addStep(EditorView *editor, const QString &type);
// Moves to and clicks the centre of the first element that matches selector; false when there is none.
bool clickElement(EditorView *editor, const QString &selector);

} // namespace EditorDriver
