#pragma once

#include <QByteArray>

// The content policy that every screen file carries, as the capture stores it and as it is published:
// the page shows what it holds and nothing else, runs no script but the page saver's own, no plug-in,
// sends no form and loads nothing from another place, whatever of the site a cleaning did not know.
namespace ScreenPolicy {

// The policy as the element that carries it.
QByteArray metaElement();

// The declaration of UTF-8 that every screen file carries first.
QByteArray charsetElement();

// The page, UTF-8 text, as every screen file is written: the UTF-8 byte order mark, its doctype, the UTF-8
// declaration and the policy as the first elements of its head, so that the page is read as the text it
// is and the policy holds before anything of the page; a page that already starts so is returned as it
// is, and one that starts with an earlier version's policy gets this one in its place.
QByteArray withPolicy(const QByteArray &html);

// True when html already starts as withPolicy writes it, so that withPolicy returns it as it is.
bool isWritten(const QByteArray &html);

} // namespace ScreenPolicy
