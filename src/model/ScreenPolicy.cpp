#include "model/ScreenPolicy.h"

#include "SaverScriptSources.h"

#include <QChar>
#include <QRegularExpression>

#include <algorithm>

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

// The length of a policy element this program wrote at the start of `text` before, with no scripts or the
// hashes of an earlier page saver's; 0 when there is none.
qsizetype earlierPolicyLength(QByteArrayView text)
{
    const QByteArrayView before(kBeforeScripts);
    const QByteArrayView after(kAfterScripts);
    if (!text.startsWith(before))
        return 0;
    constexpr qsizetype kLongestSources = 4096;
    const QByteArrayView sources = text.sliced(before.size());
    const qsizetype end =
        sources.first(std::min(sources.size(), kLongestSources + after.size())).indexOf(after);
    static const QRegularExpression known(QStringLiteral("^(?:'none'|'sha256-[A-Za-z0-9+/]+=*'(?: "
                                                         "'sha256-[A-Za-z0-9+/]+=*')*)$"));
    if (end < 0 || !known.match(QString::fromLatin1(sources.first(end))).hasMatch())
        return 0;
    return before.size() + end + after.size();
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

namespace {

// Where the declaration stands in text (no byte order mark): after leading blanks and the doctype.
qsizetype declarationPlace(QByteArrayView text)
{
    qsizetype at = 0;
    while (at < text.size() && QChar::isSpace(uchar(text.at(at))))
        ++at;
    // The doctype must stay first or the page falls into quirks mode; the parser opens the head for the
    // element right after it, and a later <html> or <head> start tag only adds its attributes.
    const QByteArrayView rest = text.sliced(at);
    if (rest.size() >= 9 && rest.first(9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = text.indexOf('>', at);
        if (end >= 0)
            at = end + 1;
    }
    return at;
}

} // namespace

bool isWritten(const QByteArray &html)
{
    if (!html.startsWith(kByteOrderMark))
        return false;
    const QByteArrayView text = QByteArrayView(html).sliced(kByteOrderMark.size());
    const QByteArrayView rest = text.sliced(declarationPlace(text));
    const QByteArray charset = charsetElement();
    return rest.startsWith(charset) && rest.sliced(charset.size()).startsWith(metaElement());
}

QByteArray withPolicy(const QByteArray &html)
{
    if (isWritten(html))
        return html;
    // A host may label the page with another character set: only the byte order mark outranks that.
    QByteArrayView text(html);
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(kByteOrderMark.size());
    const qsizetype at = declarationPlace(text);
    const QByteArray charset = charsetElement();
    const QByteArray element = metaElement();
    QByteArrayView rest = text.sliced(at);
    if (rest.startsWith(charset))
        rest = rest.sliced(charset.size());
    // A screen stored by an earlier version starts with that version's policy, which would hold too.
    rest = rest.sliced(rest.startsWith(element) ? element.size() : earlierPolicyLength(rest));
    // Made in one piece: a page of many megabytes is copied once.
    QByteArray page;
    page.reserve(kByteOrderMark.size() + at + charset.size() + element.size() + rest.size());
    page.append(kByteOrderMark).append(text.first(at)).append(charset).append(element).append(rest);
    return page;
}

} // namespace ScreenPolicy
