#pragma once

#include <QColor>
#include <QString>

// The editor's palette and the looks its pages share, written once. Controls of the editor forms
// carry an "editorStyle" property naming their look; sharedStyleSheet() defines every look.
namespace EditorStyle {

inline const QColor topBar(27, 41, 66);
inline const QColor panel(38, 55, 85);
inline const QColor list(56, 74, 106);
inline const QColor screenStrip(64, 82, 114);
inline const QColor valueField(77, 97, 132);
inline const QColor spinBox(51, 69, 100);
inline const QColor caption(170, 180, 198);
inline const QColor accent(110, 255, 192);

// The style sheet the editor page sets on itself.
QString sharedStyleSheet();
// The thin vertical scroll bar of the step list, the lists and the drop-down lists.
QString thinScrollBar();
// The top-bar menu.
QString menuStyleSheet();
// A row's title as a question names it: in quotes, one line, long ones cut short.
QString quotedName(const QString &name);

} // namespace EditorStyle
