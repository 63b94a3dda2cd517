#include "widgets/RichTextFont.h"

#include <QTextDocument>

QFont storedRichTextFont()
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    return font;
}

void useStoredRichTextFont(QTextDocument *document)
{
    if (document)
        document->setDefaultFont(storedRichTextFont());
}
