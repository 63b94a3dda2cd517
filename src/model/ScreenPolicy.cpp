#include "model/ScreenPolicy.h"

#include <QChar>

namespace ScreenPolicy {

namespace {

// Saved frames are srcdoc, which no source list governs.
const QByteArray kMetaElement =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src data:; font-src data:; media-src data:; style-src data: 'unsafe-inline'; "
    "script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'\">";

} // namespace

QByteArray metaElement()
{
    return kMetaElement;
}

QByteArray withPolicy(const QByteArray &html)
{
    qsizetype at = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < html.size() && QChar::isSpace(uchar(html.at(at))))
        ++at;
    // The doctype must stay first or the page falls into quirks mode; the parser opens the head for the
    // element right after it, and a later <html> or <head> start tag only adds its attributes.
    if (html.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = html.indexOf('>', at);
        if (end >= 0)
            at = end + 1;
    }
    if (html.mid(at, kMetaElement.size()) == kMetaElement)
        return html;
    QByteArray text = html;
    text.insert(at, kMetaElement);
    return text;
}

} // namespace ScreenPolicy
