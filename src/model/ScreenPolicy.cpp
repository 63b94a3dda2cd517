#include "model/ScreenPolicy.h"

#include "SaverScriptSources.h"

#include <QChar>
#include <QRegularExpression>

namespace ScreenPolicy {

namespace {

// Saved frames are srcdoc, which no source list governs. The only scripts that run are the page saver's
// own, by the hashes of their exact texts (the repair of nesting that markup cannot hold).
constexpr char kBeforeScripts[] =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src data:; font-src data:; media-src data:; style-src data: 'unsafe-inline'; "
    "script-src ";
constexpr char kAfterScripts[] = "; object-src 'none'; base-uri 'none'; form-action 'none'\">";

// The length of a policy element this program wrote at `at` before, with no scripts or the hashes of an
// earlier page saver's; 0 when there is none.
qsizetype earlierPolicyLength(const QByteArray &html, qsizetype at)
{
    const QByteArray before(kBeforeScripts);
    if (html.mid(at, before.size()) != before)
        return 0;
    const qsizetype sources = at + before.size();
    const qsizetype end = html.indexOf(kAfterScripts, sources);
    static const QRegularExpression known(QStringLiteral("^(?:'none'|'sha256-[A-Za-z0-9+/]+=*'(?: "
                                                         "'sha256-[A-Za-z0-9+/]+=*')*)$"));
    if (end < 0 || end - sources > 4096 ||
        !known.match(QString::fromLatin1(html.mid(sources, end - sources))).hasMatch())
        return 0;
    return end + qsizetype(sizeof(kAfterScripts)) - 1 - at;
}

} // namespace

QByteArray metaElement()
{
    static const QByteArray element =
        QByteArray(kBeforeScripts) + QUILLET_SAVER_SCRIPT_SOURCES + kAfterScripts;
    return element;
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
    const QByteArray element = metaElement();
    if (html.mid(at, element.size()) == element)
        return html;
    QByteArray text = html;
    // A screen stored by an earlier version starts with that version's policy, which would hold too.
    text.replace(at, earlierPolicyLength(html, at), element);
    return text;
}

} // namespace ScreenPolicy
