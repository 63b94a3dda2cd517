#pragma once

#include <QFont>

class QTextDocument;

// The default font of every stored rich-text document: 'Segoe UI' 9pt. Text written with it keeps the
// body style the stored files carry on every platform, and the preview swaps exactly that style for the
// item's own font (a platform default here would rewrite every item's body style on the first edit).
QFont storedRichTextFont();
void useStoredRichTextFont(QTextDocument *document);
