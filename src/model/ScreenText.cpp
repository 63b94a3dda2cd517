/*
 * Works out which character set a saved web page is in and turns the page into UTF-8 text.
 * encodingOf looks for a byte order mark first, then runs Prescan over the bytes for a meta
 * element that declares the charset, and falls back to UTF-8. Any label found is turned into the
 * web's encoding name through encodingLabels. toUtf8 decodes by that name with QStringDecoder,
 * using the converter name from converterName where it differs. tooLargeText reports a page larger
 * than the store's screen-page limit.
 */
#include "model/ScreenText.h"

#include "model/StoreFile.h"

#include <QHash>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace ScreenText {

namespace {

// What encodingOf returns for a UTF-8 byte order mark, for a page that declares nothing and for a
// meta element that names UTF-16; toUtf8 compares against it to skip decoding.
const QByteArray kUtf8 = QByteArrayLiteral("utf-8");

// The web's encoding labels and the encoding each names. A label not here names none: its declaration is
// passed over, as a browser passes it over.
const QHash<QByteArray, QByteArray> &encodingLabels()
{
    // Built once, on the first call. It inverts the table so that each label is a key to its
    // encoding; if a label were listed twice, the later insert would replace the earlier one.
    static const QHash<QByteArray, QByteArray> labels = [] {
        const QList<std::pair<const char *, QList<const char *>>> table = {
            {"utf-8",
             {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
            {"ibm866", {"866", "cp866", "csibm866", "ibm866"}},
            {"iso-8859-2",
             {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
              "iso_8859-2:1987", "l2", "latin2"}},
            {"iso-8859-3",
             {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
              "iso_8859-3:1988", "l3", "latin3"}},
            {"iso-8859-4",
             {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
              "iso_8859-4:1988", "l4", "latin4"}},
            {"iso-8859-5",
             {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
              "iso_8859-5", "iso_8859-5:1988"}},
            {"iso-8859-6",
             {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
              "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
              "iso_8859-6", "iso_8859-6:1987"}},
            {"iso-8859-7",
             {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
              "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
            {"iso-8859-8",
             {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
              "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
            {"iso-8859-8-i", {"csiso88598i", "iso-8859-8-i", "logical"}},
            {"iso-8859-10",
             {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
            {"iso-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
            {"iso-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
            {"iso-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
            {"iso-8859-16", {"iso-8859-16"}},
            {"koi8-r", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
            {"koi8-u", {"koi8-ru", "koi8-u"}},
            {"macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
            {"windows-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
            {"windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
            {"windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
            // Pages that say Latin-1 or ASCII are read as windows-1252 by every browser.
            {"windows-1252",
             {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
              "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
              "us-ascii", "windows-1252", "x-cp1252"}},
            {"windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
            {"windows-1254",
             {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
              "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
            {"windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
            {"windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
            {"windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
            {"windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
            {"x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
            {"gbk",
             {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
              "x-gbk"}},
            {"gb18030", {"gb18030"}},
            {"big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
            {"euc-jp", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
            {"iso-2022-jp", {"csiso2022jp", "iso-2022-jp"}},
            {"shift_jis",
             {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
            {"euc-kr",
             {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
              "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
            {"replacement",
             {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
            {"utf-16be", {"unicodefffe", "utf-16be"}},
            {"utf-16le",
             {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
            {"x-user-defined", {"x-user-defined"}},
        };
        QHash<QByteArray, QByteArray> result;
        for (const auto &[encoding, names] : table) {
            for (const char *name : names)
                result.insert(QByteArray(name), QByteArray(encoding));
        }
        return result;
    }();
    return labels;
}

// Only the five whitespace bytes of the markup's rules; vertical tab (0x0B) is not among them,
// though QChar::isSpace counts it.
bool isSpace(char c)
{
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Lowers ASCII letters only: bytes of 0x80 and above pass through unchanged, so multi-byte text
// inside a name is not altered.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// An empty result means the label is unknown, and callers treat that as no declaration. For
// example, " Latin1 " becomes "latin1", which maps to "windows-1252".
QByteArray encodingOfLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    return encodingLabels().value(label);
}

// The encoding a meta element's content names ("text/html; charset=..."); empty when none.
QByteArray encodingInContent(const QByteArray &content)
{
    qsizetype at = 0;
    // The search runs in a lowered copy, but the value is read from content itself. Lowering is
    // byte for byte, so positions in the two match.
    const QByteArray lowered = content.toLower();
    for (;;) {
        const qsizetype found = lowered.indexOf("charset", at);
        if (found < 0)
            return QByteArray();
        // Steps past the seven bytes of "charset".
        at = found + 7;
        while (at < content.size() && isSpace(content.at(at)))
            ++at;
        // A "charset" with no '=' after it is not the parameter, so the search goes on. For
        // "charsetx; charset=utf-8", the second occurrence is the one read.
        if (at >= content.size() || content.at(at) != '=')
            continue;
        ++at;
        while (at < content.size() && isSpace(content.at(at)))
            ++at;
        // "charset=" at the very end names nothing.
        if (at >= content.size())
            return QByteArray();
        const char quote = content.at(at);
        if (quote == '"' || quote == '\'') {
            const qsizetype end = content.indexOf(quote, at + 1);
            // An opening quote with no closing one names nothing; the rest of the text is not
            // taken as the value.
            return end < 0 ? QByteArray() : encodingOfLabel(content.mid(at + 1, end - at - 1));
        }
        // An unquoted value runs to a blank or ';'. For "text/html; charset=ISO-8859-1 ; x" that
        // gives "ISO-8859-1", which maps to "windows-1252".
        qsizetype end = at;
        while (end < content.size() && !isSpace(content.at(end)) && content.at(end) != ';')
            ++end;
        return encodingOfLabel(content.mid(at, end - at));
    }
}

// The scan of a page's first bytes for the meta element that names its character set, as the markup's
// rules give it for the first 1024 bytes, and as Chromium goes on with it after them while the head lasts:
// a declaration further down the head counts too, one after the head's end does not.
class Prescan
{
public:
    explicit Prescan(const QByteArray &bytes) : m_bytes(bytes) {}

    QByteArray encoding()
    {
        // The bytes are walked once. Each branch moves m_at forward, so the loop ends.
        while (m_at < m_bytes.size()) {
            // Outside the head, nothing past the first 1024 bytes counts.
            if (!m_inHead && m_at >= kUnconditionalBytes)
                return QByteArray();
            // A comment is passed over whole, so a meta inside it is not read; an unclosed comment
            // ends the scan. The search starts at m_at + 2, so "<!-->" counts as a closed comment.
            if (startsWith("<!--")) {
                const qsizetype end = m_bytes.indexOf("-->", m_at + 2);
                if (end < 0)
                    return QByteArray();
                m_at = end + 3;
                continue;
            }
            // startsWithTag needs a blank or '/' after the name, so "<metadata" is not a meta.
            // Adding 6 steps past "<meta" and the byte after it.
            if (startsWithTag("<meta")) {
                m_at += 6;
                // A meta that names no usable encoding does not end the scan.
                if (const QByteArray found = metaEncoding(); !found.isEmpty())
                    return found;
                continue;
            }
            // A start or end tag whose name begins with a letter. Its name is read lowered, and
            // only its first bytes are kept, then its attributes are passed over.
            if (byte(0) == '<' && (isLetter(byte(1)) || (byte(1) == '/' && isLetter(byte(2))))) {
                const bool end = byte(1) == '/';
                m_at += end ? 2 : 1;
                QByteArray name;
                for (; m_at < m_bytes.size() && !isSpace(byte(0)) && byte(0) != '>' && byte(0) != '/';
                     ++m_at) {
                    if (name.size() <= kLongestName)
                        name += lower(byte(0));
                }
                noteTag(name, end);
                while (attribute())
                    ;
                // Steps past the '>'. When the attributes ran to the end of the bytes, this goes
                // past the end and the loop stops.
                ++m_at;
                // An end tag holds no text of its own.
                if (!end)
                    skipText(name);
                continue;
            }
            // A doctype, a processing instruction or a "</" not followed by a letter is skipped to
            // its next '>'. Without one, the scan ends.
            if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
                const qsizetype end = m_bytes.indexOf('>', m_at + 2);
                if (end < 0)
                    return QByteArray();
                m_at = end + 1;
                continue;
            }
            // Any other byte, including a '<' that opens nothing above, is passed over.
            ++m_at;
        }
        return QByteArray();
    }

private:
    static constexpr qsizetype kUnconditionalBytes = 1024;

    // Gives '\0' past the end, so a lookahead never reads out of range, and '\0' matches none of
    // the bytes tested.
    char byte(qsizetype offset) const
    {
        return m_at + offset < m_bytes.size() ? m_bytes.at(m_at + offset) : '\0';
    }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool startsWith(const char *text) const { return QByteArrayView(m_bytes).sliced(m_at).startsWith(text); }
    bool startsWithTag(const char *tag) const
    {
        const QByteArrayView name(tag);
        const char after = byte(name.size());
        return m_at + name.size() <= m_bytes.size() &&
               QByteArrayView(m_bytes).sliced(m_at, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
               (isSpace(after) || after == '/');
    }

    // The head lasts while only what a head holds comes.
    void noteTag(const QByteArray &name, bool end)
    {
        // Any end tag other than one of these ends the head, and so does any start tag other than
        // these, html or head. "</head>" and "<body>" end it; "<html>" and "</title>" do not.
        static const QList<QByteArray> headTags{"script", "noscript", "style", "link",
                                                "meta",   "object",   "title", "base"};
        if (!headTags.contains(name) && (end || (name != "html" && name != "head")))
            m_inHead = false;
    }

    // The text of a title, a script, a style sheet and their kind is no markup: it is passed over whole.
    void skipText(const QByteArray &name)
    {
        // Looks case-insensitively for "</" plus the name, followed by a blank, '>', '/' or the
        // end of the bytes. m_at is left on that '<', so the main loop then reads the end tag.
        // "</scripts" does not close a script.
        static const QList<QByteArray> textTags{"title",  "textarea", "style",    "script",  "xmp",
                                                "iframe", "noembed",  "noframes", "noscript"};
        if (!textTags.contains(name))
            return;
        const QByteArray close = "</" + name;
        for (qsizetype at = m_at; (at = m_bytes.indexOf('<', at)) >= 0; ++at) {
            if (at + close.size() > m_bytes.size())
                break;
            if (QByteArrayView(m_bytes).sliced(at, close.size()).compare(close, Qt::CaseInsensitive) != 0)
                continue;
            const char after = at + close.size() < m_bytes.size() ? m_bytes.at(at + close.size()) : '>';
            if (isSpace(after) || after == '>' || after == '/') {
                m_at = at;
                return;
            }
        }
        // With no closing tag, everything after the start tag is text, and the scan is over.
        m_at = m_bytes.size();
    }

    QByteArray metaEncoding()
    {
        // Only this element's attribute values are kept. The guard clears the flag on every return
        // path.
        m_keepValues = true;
        const auto passOver = qScopeGuard([this] { m_keepValues = false; });
        // An attribute named again is passed over. Only the three names read here can change the
        // outcome, so only they are remembered: the cost stays that of the element's text, however
        // many attributes it holds.
        bool seenHttpEquiv = false;
        bool seenContent = false;
        bool seenCharset = false;
        bool gotPragma = false;
        std::optional<bool> needPragma;
        QByteArray charset;
        while (attribute()) {
            if (m_name == "http-equiv") {
                if (std::exchange(seenHttpEquiv, true))
                    continue;
                gotPragma = gotPragma || m_value == "content-type";
            } else if (m_name == "content") {
                if (std::exchange(seenContent, true) || !charset.isEmpty())
                    continue;
                charset = encodingInContent(m_value);
                if (!charset.isEmpty())
                    needPragma = true;
            } else if (m_name == "charset") {
                if (std::exchange(seenCharset, true))
                    continue;
                charset = encodingOfLabel(m_value);
                needPragma = false;
            }
        }
        if (!needPragma || (*needPragma && !gotPragma) || charset.isEmpty())
            return QByteArray();
        // As the markup's rules have it, a meta naming UTF-16 means UTF-8, and x-user-defined
        // means windows-1252.
        if (charset == "utf-16be" || charset == "utf-16le")
            return kUtf8;
        if (charset == "x-user-defined")
            return QByteArrayLiteral("windows-1252");
        return charset;
    }

    // The next attribute into m_name and m_value; false at the tag's end or the scan's.
    bool attribute()
    {
        // Blanks and stray slashes between attributes are passed over.
        while (m_at < m_bytes.size() && (isSpace(byte(0)) || byte(0) == '/'))
            ++m_at;
        if (m_at >= m_bytes.size() || byte(0) == '>')
            return false;
        m_name.truncate(0);
        m_value.truncate(0);
        for (;; ++m_at) {
            if (m_at >= m_bytes.size())
                return false;
            const char c = byte(0);
            // A leading '=' cannot end an empty name, so it becomes part of the name: "=x" is an
            // attribute named "=x".
            if (c == '=' && !m_name.isEmpty()) {
                ++m_at;
                return value();
            }
            if (isSpace(c))
                break;
            // An attribute with no value; the '/' or '>' is left for the next call.
            if (c == '/' || c == '>')
                return true;
            if (m_name.size() <= kLongestName)
                m_name += lower(c);
        }
        while (m_at < m_bytes.size() && isSpace(byte(0)))
            ++m_at;
        // A name followed by blanks but no '=' has no value; the next attribute starts at this
        // byte. The result is false only when the bytes have run out.
        if (byte(0) != '=')
            return m_at < m_bytes.size();
        ++m_at;
        return value();
    }

    bool value()
    {
        while (m_at < m_bytes.size() && isSpace(byte(0)))
            ++m_at;
        if (m_at >= m_bytes.size())
            return false;
        const char quote = byte(0);
        // A quoted value starts after its quote; an unquoted one starts at its first byte.
        const qsizetype start = quote == '"' || quote == '\'' ? m_at + 1 : m_at;
        qsizetype end = start;
        if (start > m_at) {
            // Past the head, nothing after the first bytes counts: a value that runs on beyond them
            // ends the scan.
            const qsizetype limit = m_inHead ? m_bytes.size() : std::min(m_bytes.size(), kUnconditionalBytes);
            // When start lies beyond the limit, no closing quote can be found, and the scan ends.
            end = QByteArrayView(m_bytes).first(limit).indexOf(quote, start);
            if (end < 0) {
                m_at = m_bytes.size();
                return false;
            }
            m_at = end + 1;
        } else {
            // "name=>" gives an empty value, and the tag ends.
            if (quote == '>')
                return true;
            while (end < m_bytes.size() && !isSpace(m_bytes.at(end)) && m_bytes.at(end) != '>')
                ++end;
            m_at = end;
            // An unquoted value that reaches the end of the bytes ends the scan.
            if (end >= m_bytes.size())
                return false;
        }
        // Only a meta element's values are read; any other's are passed over.
        if (m_keepValues)
            m_value = m_bytes.sliced(start, end - start).toLower();
        return true;
    }

    // Names that long are none the scan looks for: only their start is kept.
    static constexpr qsizetype kLongestName = 32;

    // m_at is the scan position; m_name and m_value hold the last attribute read.
    const QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_keepValues = false;
    bool m_inHead = true;
    QByteArray m_name;
    QByteArray m_value;
};

// The name Qt's converters (ICU's) know the encoding by, where it differs.
QByteArray converterName(const QByteArray &encoding)
{
    // The web reads GBK with the GB18030 decoder, EUC-KR as Windows' Korean code page, Big5 with the
    // Hong Kong additions and Shift_JIS as Windows' Japanese one.
    static const QHash<QByteArray, QByteArray> names = {
        {"gbk", "gb18030"},           {"euc-kr", "windows-949"},      {"big5", "Big5-HKSCS"},
        {"shift_jis", "windows-31j"}, {"iso-8859-8-i", "iso-8859-8"}, {"windows-874", "windows-874-2000"}};
    // An encoding not listed is already the converter's name.
    return names.value(encoding, encoding);
}

} // namespace

QByteArray encodingOf(const QByteArray &page)
{
    // A byte order mark outranks any declaration.
    if (page.startsWith("\xEF\xBB\xBF"))
        return kUtf8;
    if (page.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("utf-16be");
    if (page.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("utf-16le");
    const QByteArray declared = Prescan(page).encoding();
    // A page that declares nothing, or only unknown labels, is read as UTF-8.
    return declared.isEmpty() ? kUtf8 : declared;
}

QByteArray toUtf8(const QByteArray &page)
{
    const QByteArray encoding = encodingOf(page);
    if (encoding == kUtf8)
        return page.startsWith("\xEF\xBB\xBF") ? page.mid(3) : page;
    // What such a page holds is no text a browser shows.
    if (encoding == "replacement")
        return page.isEmpty() ? QByteArray() : QByteArrayLiteral("\xEF\xBF\xBD");
    QByteArrayView bytes(page);
    if (encoding == "utf-16le" || encoding == "utf-16be") {
        // encodingOf gives a UTF-16 encoding only for a page that starts with its byte order mark.
        // The mark is dropped here, before decoding.
        if (page.startsWith("\xFE\xFF") || page.startsWith("\xFF\xFE"))
            bytes = bytes.sliced(2);
        QStringDecoder decoder(encoding == "utf-16le" ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return QString(decoder.decode(bytes)).toUtf8();
    }
    // The converter is looked up by name, with Qt's name for the encoding where it differs from
    // the web's.
    QStringDecoder decoder(converterName(encoding).constData(), QStringConverter::Flag::Stateless);
    // A converter this build lacks leaves the page as UTF-8, the reading of a page that declares nothing.
    if (!decoder.isValid())
        return page;
    return QString(decoder.decode(bytes)).toUtf8();
}

QString tooLargeText(qint64 bytes)
{
    // Empty when the page is within the limit. Otherwise the text gives the page's size and the
    // limit counted in whole MB, 1024 × 1024 bytes each.
    if (bytes <= StoreFileLimit::kScreenPage)
        return QString();
    return QStringLiteral("it is %1, more than the %2 MB a screen page may hold")
        .arg(fileSizeText(bytes))
        .arg(StoreFileLimit::kScreenPage / (1024 * 1024));
}

} // namespace ScreenText
