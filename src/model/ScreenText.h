#pragma once

#include <QByteArray>
#include <QString>

// How the program reads a screen page's bytes and how it speaks of their size, the same way wherever a
// page is written, shown or published.
namespace ScreenText {

// The name of the encoding a browser reads the page in, as the web's encoding rules name it ("utf-8",
// "utf-16le", "windows-1252", "shift_jis", ...): its byte order mark first, then the character set its
// start declares, else UTF-8.
QByteArray encodingOf(const QByteArray &page);

// The page's text as a browser reads the file, as UTF-8 without a byte order mark. Bytes a browser reads
// as UTF-8 are returned as they are.
QByteArray toUtf8(const QByteArray &page);

// Why a screen page of that many bytes cannot be kept, for the user; null when it fits the bound.
QString tooLargeText(qint64 bytes);

} // namespace ScreenText
