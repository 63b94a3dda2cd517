#include "publish/CommentBlocks.h"

#include <QByteArrayView>
#include <QList>

#include <cstring>
#include <utility>

namespace CommentBlocks {

namespace {

constexpr QByteArrayView kStart("<!-- QUILLET_START_COMMENT -->");
constexpr QByteArrayView kEnd("<!-- QUILLET_END_COMMENT -->");
// What the capture once put right after the head of each frame's content, which the frame element kept
// in its srcdoc, with the quotes of the address as they stand in an attribute value.
constexpr QByteArrayView kFrameBlocks[] = {
    "<!-- QUILLET_START_COMMENT --><script src=\"qrc:///scripts/Resources/Javascript/quillet-iframe.js\">"
    "</script><!-- QUILLET_END_COMMENT -->",
    "<!-- QUILLET_START_COMMENT --><script src=&quot;qrc:///scripts/Resources/Javascript/quillet-iframe.js"
    "&quot;></script><!-- QUILLET_END_COMMENT -->"};
constexpr QByteArrayView kHead("<head>");
// How often a pass looks whether it was asked to stop.
constexpr qsizetype kStopCheckBytes = 1 << 20;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The elements whose content is text up to their own end tag, whatever it holds.
bool holdsText(QByteArrayView name)
{
    static const QByteArrayView names[] = {"script", "style",   "title",    "textarea", "xmp",
                                           "iframe", "noembed", "noframes", "noscript"};
    for (const QByteArrayView &text : names) {
        if (name == text)
            return true;
    }
    return false;
}

// A scan of markup as the browser's tokenizer reads it, for the comments it finds in the page's markup.
class Scanner
{
public:
    Scanner(const QByteArray &html, const std::atomic_bool *stop)
        : m_begin(html.constData()), m_end(html.constData() + html.size()), m_stop(stop)
    {}

    // The byte ranges to remove, in order; false when stopped.
    bool run()
    {
        const char *p = m_begin;
        const char *nextCheck = p + kStopCheckBytes;
        while (p < m_end) {
            if (p >= nextCheck) {
                if (m_stop && m_stop->load(std::memory_order_relaxed))
                    return false;
                nextCheck = p + kStopCheckBytes;
            }
            p = static_cast<const char *>(std::memchr(p, '<', size_t(m_end - p)));
            if (!p)
                break;
            p = markup(p);
        }
        // A block left open keeps all it holds but the frames' blocks.
        removals += m_inBlock;
        return true;
    }

    QList<std::pair<qsizetype, qsizetype>> removals;

private:
    qsizetype offset(const char *p) const { return p - m_begin; }
    bool startsWith(const char *p, QByteArrayView text) const
    {
        return m_end - p >= text.size() && std::memcmp(p, text.data(), size_t(text.size())) == 0;
    }
    const char *find(const char *from, QByteArrayView text) const
    {
        const qsizetype at = QByteArrayView(from, m_end - from).indexOf(text);
        return at < 0 ? nullptr : from + at;
    }
    const char *findChar(const char *from, char c) const
    {
        return static_cast<const char *>(std::memchr(from, c, size_t(m_end - from)));
    }

    // What starts at the '<' at p; returns where the text after it begins.
    const char *markup(const char *p)
    {
        const char next = p + 1 < m_end ? p[1] : '\0';
        if (startsWith(p, "<!--"))
            return comment(p);
        if (next == '!' || next == '?') {
            const char *close = findChar(p + 2, '>');
            return close ? close + 1 : m_end;
        }
        if (next == '/') {
            if (p + 2 < m_end && isLetter(p[2]))
                return tag(p + 2, false);
            const char *close = findChar(p + 2, '>');
            return close ? close + 1 : m_end;
        }
        if (isLetter(next))
            return tag(p + 1, true);
        return p + 1;
    }

    const char *comment(const char *p)
    {
        const char *body = p + 4;
        const char *close = nullptr;
        // "<!-->" and "<!--->" end where they stand.
        if (body < m_end && *body == '>')
            close = body + 1;
        else if (body + 1 < m_end && body[0] == '-' && body[1] == '>')
            close = body + 2;
        for (const char *at = body; !close;) {
            const char *dashes = find(at, "--");
            if (!dashes)
                return m_end;
            if (dashes + 2 < m_end && dashes[2] == '>')
                close = dashes + 3;
            else if (dashes + 3 < m_end && dashes[2] == '!' && dashes[3] == '>')
                close = dashes + 4;
            else
                at = dashes + 1;
        }
        const QByteArrayView whole(p, close - p);
        if (!m_blockStart && whole == kStart)
            m_blockStart = p;
        else if (m_blockStart && whole == kEnd) {
            removals.append({offset(std::exchange(m_blockStart, nullptr)), offset(close)});
            m_inBlock.clear();
        }
        return close;
    }

    // A start or end tag whose name begins at p; returns where the text after it begins.
    const char *tag(const char *p, bool start)
    {
        const char *name = p;
        while (p < m_end && !isSpace(*p) && *p != '/' && *p != '>')
            ++p;
        m_name.clear();
        if (p - name <= 16) {
            for (const char *c = name; c < p; ++c)
                m_name += lower(*c);
        }
        const bool frame = start && m_name == "iframe";
        for (;;) {
            while (p < m_end && (isSpace(*p) || *p == '/'))
                ++p;
            if (p >= m_end)
                return m_end;
            if (*p == '>')
                break;
            p = attribute(p, frame);
            if (p >= m_end)
                return m_end;
        }
        ++p;
        if (start && (holdsText(m_name) || m_name == "plaintext"))
            return text(p, m_name);
        return p;
    }

    // One attribute from p; returns where the tag goes on.
    const char *attribute(const char *p, bool frame)
    {
        const char *name = p++;
        while (p < m_end && !isSpace(*p) && *p != '/' && *p != '>' && *p != '=')
            ++p;
        const bool srcdoc =
            frame && p - name == 6 && QByteArrayView(name, 6).compare("srcdoc", Qt::CaseInsensitive) == 0;
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end || *p != '=')
            return p;
        ++p;
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end)
            return m_end;
        const char *value = p;
        const char *valueEnd;
        if (*p == '"' || *p == '\'') {
            ++value;
            valueEnd = findChar(value, *p);
            if (!valueEnd)
                return m_end;
            p = valueEnd + 1;
        } else {
            while (p < m_end && !isSpace(*p) && *p != '>')
                ++p;
            valueEnd = p;
        }
        if (srcdoc)
            frameBlocks(value, valueEnd);
        return p;
    }

    // The frame script's block right after the head of a frame's content.
    void frameBlocks(const char *value, const char *valueEnd)
    {
        const QByteArrayView content(value, valueEnd - value);
        for (qsizetype at = 0; (at = content.indexOf(kStart, at)) >= 0; ++at) {
            if (at < kHead.size() ||
                content.sliced(at - kHead.size(), kHead.size()).compare(kHead, Qt::CaseInsensitive) != 0)
                continue;
            for (const QByteArrayView &block : kFrameBlocks) {
                if (content.sliced(at).startsWith(block)) {
                    (m_blockStart ? m_inBlock : removals)
                        .append({offset(value) + at, offset(value) + at + block.size()});
                    at += block.size() - 1;
                    break;
                }
            }
        }
    }

    // The text of an element that holds text, up to its end tag.
    const char *text(const char *p, const QByteArray &name)
    {
        if (name == "plaintext")
            return m_end;
        for (const char *at = p; (at = find(at, "</")) != nullptr; at += 2) {
            const char *after = at + 2 + name.size();
            if (after > m_end)
                return m_end;
            if (QByteArrayView(at + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (after == m_end || isSpace(*after) || *after == '/' || *after == '>')
                return at;
        }
        return m_end;
    }

    const char *m_begin;
    const char *m_end;
    const std::atomic_bool *m_stop;
    const char *m_blockStart = nullptr;
    // The frames' blocks inside an open block, which its removal takes with it.
    QList<std::pair<qsizetype, qsizetype>> m_inBlock;
    QByteArray m_name;
};

} // namespace

QByteArray strip(const QByteArray &html, const std::atomic_bool *stop)
{
    // Most pages hold no marker at all: they are not scanned.
    if (!html.contains(kStart))
        return html;
    Scanner scanner(html, stop);
    if (!scanner.run())
        return QByteArray();
    if (scanner.removals.isEmpty())
        return html;
    QByteArray result;
    qsizetype removed = 0;
    for (const auto &[from, to] : std::as_const(scanner.removals))
        removed += to - from;
    result.reserve(html.size() - removed);
    qsizetype at = 0;
    for (const auto &[from, to] : std::as_const(scanner.removals)) {
        result.append(html.constData() + at, from - at);
        at = to;
    }
    result.append(html.constData() + at, html.size() - at);
    return result;
}

} // namespace CommentBlocks
