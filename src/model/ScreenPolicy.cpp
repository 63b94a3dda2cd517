#include "model/ScreenPolicy.h"

#include "SaverScriptSources.h"

#include <QChar>
#include <QRegularExpression>

namespace ScreenPolicy {

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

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

QByteArray charsetElement()
{
    return QByteArrayLiteral("<meta charset=\"utf-8\">");
}

QByteArray withPolicy(const QByteArray &html)
{
    // A host may label the page with another character set: only the byte order mark outranks that.
    QByteArray text = html.startsWith(kByteOrderMark) ? html.mid(3) : html;
    qsizetype at = 0;
    while (at < text.size() && QChar::isSpace(uchar(text.at(at))))
        ++at;
    // The doctype must stay first or the page falls into quirks mode; the parser opens the head for the
    // element right after it, and a later <html> or <head> start tag only adds its attributes.
    if (text.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = text.indexOf('>', at);
        if (end >= 0)
            at = end + 1;
    }
    const QByteArray charset = charsetElement();
    if (text.mid(at, charset.size()) != charset)
        text.insert(at, charset);
    at += charset.size();
    const QByteArray element = metaElement();
    // A screen stored by an earlier version starts with that version's policy, which would hold too.
    if (text.mid(at, element.size()) != element)
        text.replace(at, earlierPolicyLength(text, at), element);
    return kByteOrderMark + text;
}

} // namespace ScreenPolicy
