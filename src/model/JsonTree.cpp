/*
 * Parses JSON text into a JsonTree of JsonNode values, taking only input it can read exactly as
 * Qt's reader would and returning false otherwise, so the caller can fall back to Qt.
 * JsonTreeParser moves a cursor (m_pos, m_end) through the bytes; parseValue dispatches on the
 * first byte to the object, array, string, number and literal readers, and any failure ends the
 * whole parse. Plain ASCII strings and keys stay as views into the tree's own copy of the text.
 * Decoded keys are kept as UTF-8 in the tree's key deque, where later additions do not move them.
 * Per-depth scratch lists and one UTF-16 buffer are reused across the document. JsonNode turns
 * nodes back into QVariant or QJsonValue, and JsonTreeBuilder makes the same tree from a
 * QJsonObject.
 */
#include "model/JsonTree.h"

#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Beyond this a double may not come back as the whole number Qt's reader makes of it.
constexpr double kExactDoubleLimit = 9007199254740992.0; // 2^53
// Deeper documents go to Qt's reader, which has its own limit; none of ours comes near.
constexpr int kMaxDepth = 256;

// The first byte from pos at which a run of plain string text ends: '"', '\\', a control character or a
// byte of a multi-byte UTF-8 sequence; end when there is none. Strings are most of a document file.
const char *plainRunEnd(const char *pos, const char *end)
{
#ifdef __SSE2__
    // Each comparand fills all 16 lanes, so one compare tests a whole block.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Whole blocks only; the byte loop below finishes the last fewer than 16 bytes.
    while (end - pos >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pos));
        // As signed bytes, those from 0x80 up are below 0x20 too.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                         _mm_cmplt_epi8(bytes, space));
        // The mask has bit i set for byte pos[i], so the lowest set bit is the first special byte.
        // For example, a quote at pos[3] gives bit 3, ctz 3, and the result pos + 3.
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0)
            return pos + __builtin_ctz(uint(mask));
        pos += 16;
    }
#endif
    // The same tests as the block loop, with bytes from 0x80 up excluded explicitly because here
    // they compare unsigned.
    while (pos != end && *pos != '"' && *pos != '\\' && uchar(*pos) >= 0x20 && uchar(*pos) < 0x80)
        ++pos;
    return pos;
}

// Copies plain ASCII text as UTF-16 units to out; returns the end of what was written.
char16_t *widenAscii(const char *from, const char *to, char16_t *out)
{
#ifdef __SSE2__
    // Interleaving each byte with a zero byte makes little-endian 16-bit units: the low eight
    // bytes fill out[0..7] and the high eight fill out[8..15]. The input must be below 0x80, as
    // the runs found by plainRunEnd are.
    const __m128i zero = _mm_setzero_si128();
    while (to - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        from += 16;
        out += 16;
    }
#endif
    while (from != to)
        *out++ = char16_t(uchar(*from++));
    return out;
}

} // namespace

// Reads the subset of JSON that the model writes and people plausibly type, exactly as Qt's
// reader would; returns false at the first thing it is not sure of.
class JsonTreeParser
{
public:
    // The parser writes the tree's root and key deque directly. The tree outlives the parser,
    // which exists only for one parse.
    JsonTreeParser(JsonTree &tree) : m_tree(tree) {}

    // Only an object may be the top level. Empty text, a bare value, or anything but whitespace
    // after the closing brace gives false.
    bool parseDocument(const QByteArray &text)
    {
        m_pos = text.constData();
        m_end = m_pos + text.size();
        skipSpace();
        if (m_pos == m_end || *m_pos != '{')
            return false;
        // Depth 0 here; parseObject receives depth 1 and checks it against kMaxDepth.
        if (!parseValue(m_tree.m_root, 0))
            return false;
        skipSpace();
        return m_pos == m_end;
    }

private:
    // Only the four JSON whitespace bytes are skipped.
    void skipSpace()
    {
        while (m_pos != m_end) {
            // Indentation comes in long runs of spaces: eight at a time.
            if (m_end - m_pos >= 8) {
                quint64 word;
                // memcpy reads the eight bytes without an unaligned load; eight spaces give the
                // same word in either byte order.
                memcpy(&word, m_pos, 8);
                if (word == 0x2020202020202020ULL) {
                    m_pos += 8;
                    continue;
                }
            }
            const char c = *m_pos;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    bool literal(const char *word, qsizetype length)
    {
        // The length is checked before memcmp so nothing past m_end is read. A following byte, as
        // in "trueX", is left for the caller's comma or bracket check, which rejects it.
        if (m_end - m_pos < length || memcmp(m_pos, word, size_t(length)) != 0)
            return false;
        m_pos += length;
        return true;
    }

    // The type is set before the literal is checked, which is harmless because a failed literal
    // fails the whole document.
    bool parseValue(JsonNode &node, int depth)
    {
        if (m_pos == m_end)
            return false;
        switch (*m_pos) {
        case '{':
            return parseObject(node, depth + 1);
        case '[':
            return parseArray(node, depth + 1);
        case '"':
            node.m_type = JsonNode::Type::String;
            return parseStringValue(node);
        case 't':
            node.m_type = JsonNode::Type::Bool;
            node.m_flag = true;
            return literal("true", 4);
        case 'f':
            node.m_type = JsonNode::Type::Bool;
            return literal("false", 5);
        case 'n':
            node.m_type = JsonNode::Type::Null;
            return literal("null", 4);
        default:
            // Any other byte, including one that starts no value at all, goes here and is rejected
            // because no digits follow it.
            return parseNumber(node);
        }
    }

    // The JSON number grammar is checked first and conversion happens afterwards. Without a
    // fraction or exponent the number becomes Integer if it fits in qint64. Otherwise it becomes
    // Double, but only below 2^53 in magnitude. For example, "1e2" is Double 100, "1e16" returns
    // false, and "9223372036854775808" overflows from_chars and returns false.
    bool parseNumber(JsonNode &node)
    {
        const char *start = m_pos;
        const char *pos = m_pos;
        if (pos != m_end && *pos == '-')
            ++pos;
        const char *digits = pos;
        while (pos != m_end && *pos >= '0' && *pos <= '9')
            ++pos;
        // No digits, or a leading zero before more digits: not JSON.
        if (pos == digits || (*digits == '0' && pos - digits > 1))
            return false;
        // Cleared by a '.' or an exponent, even for a whole value like "2.0".
        bool whole = true;
        if (pos != m_end && *pos == '.') {
            whole = false;
            const char *fraction = ++pos;
            while (pos != m_end && *pos >= '0' && *pos <= '9')
                ++pos;
            // "1." has no fraction digit and is rejected.
            if (pos == fraction)
                return false;
        }
        if (pos != m_end && (*pos == 'e' || *pos == 'E')) {
            whole = false;
            ++pos;
            if (pos != m_end && (*pos == '+' || *pos == '-'))
                ++pos;
            const char *exponent = pos;
            while (pos != m_end && *pos >= '0' && *pos <= '9')
                ++pos;
            // "1e" and "1e+" have no exponent digit and are rejected.
            if (pos == exponent)
                return false;
        }
        m_pos = pos;
        if (whole) {
            qint64 value = 0;
            // start still includes any '-', which from_chars accepts for a signed type.
            const auto result = std::from_chars(start, pos, value);
            if (result.ec != std::errc() || result.ptr != pos)
                return false; // beyond 64 bits: Qt makes a double of it
            node.m_type = JsonNode::Type::Integer;
            node.m_integer = value;
            return true;
        }
        double value = 0;
        const auto result = std::from_chars(start, pos, value);
        // The negated comparison also rejects NaN.
        if (result.ec != std::errc() || result.ptr != pos || !(std::fabs(value) < kExactDoubleLimit))
            return false;
        node.m_type = JsonNode::Type::Double;
        node.m_double = value;
        return true;
    }

    // Returns -1 for a byte that is not a hex digit, so unescape can reject the escape.
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // One UTF-8 sequence at pos (its lead byte at or above 0x80) into out; false for anything that
    // is not well-formed UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut short).
    bool decodeUtf8(const char *&pos, const char *end, char16_t *&out)
    {
        const uchar lead = uchar(*pos);
        int length = 0;
        uint code = 0;
        uint minimum = 0;
        // Leads 0xc0 and 0xc1 could only start an overlong pair, and leads from 0xf5 up only code
        // points beyond U+10FFFF, so both fall to the final else.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
            minimum = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
            minimum = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (end - pos < length)
            return false;
        // Each continuation byte must be 10xxxxxx and adds six bits. For E2 82 AC: 0x2, then 0x82,
        // then 0x20AC.
        for (int i = 1; i < length; ++i) {
            const uchar next = uchar(pos[i]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // minimum rejects overlong three- and four-byte forms that the lead byte alone cannot
        // exclude.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        // pos moves only once the sequence is valid.
        pos += length;
        // Above the BMP the code point becomes a surrogate pair. For U+1F600, 0xF600 gives 0xD83D
        // and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = char16_t(0xd800 + (code >> 10));
            *out++ = char16_t(0xdc00 + (code & 0x3ff));
        } else {
            *out++ = char16_t(code);
        }
        return true;
    }

    // A plain ASCII string of up to 4 GiB is kept as a view into the document text.
    bool parseStringValue(JsonNode &node)
    {
        // m_plainSize fits in 32 bits, hence the 0xffffffff limit. The view must be non-empty
        // because toVariant tells a plain string by m_plainSize > 0, so an empty string goes to
        // parseString and is kept in m_string.
        const char *const start = m_pos + 1;
        const char *const pos = plainRunEnd(start, m_end);
        if (pos != m_end && *pos == '"' && pos != start && pos - start <= 0xffffffff) {
            node.m_plain = start;
            node.m_plainSize = quint32(pos - start);
            m_pos = pos + 1;
            return true;
        }
        // parseString scans again from the opening quote at m_pos.
        return parseString(node.m_string);
    }

    bool parseString(QString &result)
    {
        ++m_pos; // the opening quote
        const char *const start = m_pos;
        const char *pos = plainRunEnd(start, m_end);
        // Most strings are plain ASCII without escapes: found in one scan, converted in one go.
        if (pos != m_end && *pos == '"') {
            result = QString::fromLatin1(start, pos - start);
            m_pos = pos + 1;
            return true;
        }
        // The others are decoded in one pass into a buffer kept for the whole document. Every byte
        // gives at most one UTF-16 unit (a four-byte sequence gives two).
        size_t used = 0;
        // run marks the start of the next plain stretch, which is widened in bulk before the
        // special byte at pos is handled.
        const char *run = start;
        while (true) {
            // The plain run plus two units, enough for the escape (one unit) or UTF-8 sequence (at
            // most two) at pos. Growth at least doubles, keeping resizes rare. For example, used
            // 10 and a 30-byte run need 42.
            const size_t needed = used + size_t(pos - run) + 2;
            if (m_buffer.size() < needed)
                m_buffer.resize(std::max(needed, m_buffer.size() * 2));
            char16_t *out = widenAscii(run, pos, m_buffer.data() + used);
            if (pos == m_end)
                return false;
            const uchar c = uchar(*pos);
            if (c == '"') {
                // The final run has been widened, so used now covers the whole string.
                used = size_t(out - m_buffer.data());
                break;
            }
            if (c == '\\') {
                if (!unescape(pos, m_end, out))
                    return false;
            } else if (c < 0x20) {
                return false; // Qt takes raw control characters; its reader decides about those
            } else if (!decodeUtf8(pos, m_end, out)) {
                return false;
            }
            // After an escape or sequence, pos is past it, and the next plain run starts there.
            used = size_t(out - m_buffer.data());
            run = pos;
            pos = plainRunEnd(pos, m_end);
        }
        // The QString copies the units, so m_buffer can be overwritten by the next string.
        result = QString(reinterpret_cast<const QChar *>(m_buffer.data()), qsizetype(used));
        m_pos = pos + 1;
        return true;
    }

    bool unescape(const char *&pos, const char *end, char16_t *&out)
    {
        if (end - pos < 2)
            return false;
        const char c = pos[1];
        pos += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            *out++ = char16_t(c);
            return true;
        case 'b':
            *out++ = u'\b';
            return true;
        case 'f':
            *out++ = u'\f';
            return true;
        case 'n':
            *out++ = u'\n';
            return true;
        case 'r':
            *out++ = u'\r';
            return true;
        case 't':
            *out++ = u'\t';
            return true;
        case 'u': {
            if (end - pos < 4)
                return false;
            uint unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(pos[i]);
                if (digit < 0)
                    return false;
                unit = (unit << 4) | uint(digit);
            }
            pos += 4;
            // Qt keeps every escaped unit as it is, also a lone surrogate.
            *out++ = char16_t(unit);
            return true;
        }
        default:
            return false;
        }
    }

    // A plain key is a view into the document text. Any other key is decoded and its UTF-8 is kept
    // in the tree's key deque, where pushing to the back leaves earlier entries, and the views
    // into them, in place.
    bool parseKey(QByteArrayView *key)
    {
        if (m_pos == m_end || *m_pos != '"')
            return false;
        const char *const start = m_pos + 1;
        const char *pos = plainRunEnd(start, m_end);
        if (pos != m_end && *pos == '"') {
            *key = QByteArrayView(start, pos - start);
            m_pos = pos + 1;
            return true;
        }
        QString decoded;
        if (!parseString(decoded))
            return false;
        m_tree.m_keys.push_back(decoded.toUtf8());
        *key = m_tree.m_keys.back();
        return true;
    }

    bool parseObject(JsonNode &node, int depth)
    {
        // The depth limit sends deeper documents to Qt's reader.
        if (depth > kMaxDepth)
            return false;
        node.m_type = JsonNode::Type::Object;
        ++m_pos;
        skipSpace();
        if (m_pos != m_end && *m_pos == '}') {
            ++m_pos;
            return true;
        }
        // Members gather in this depth's scratch lists and move into lists of their exact size.
        Scratch &scratch = scratchAt(depth);
        bool ordered = true;
        while (true) {
            QByteArrayView key;
            if (!parseKey(&key))
                return false;
            // Keys must be strictly increasing to stay ordered. An equal key is not less, so a
            // duplicate also clears ordered and sends the object through putInKeyOrder.
            ordered = ordered && (scratch.keys.empty() || jsonKeyLess(scratch.keys.back(), key));
            skipSpace();
            if (m_pos == m_end || *m_pos != ':')
                return false;
            ++m_pos;
            skipSpace();
            scratch.keys.push_back(key);
            scratch.values.emplace_back();
            // A nested value parses into the next depth's scratch, so this object's half-filled
            // lists stay untouched. After a failure those lists are never read again, because the
            // whole parse ends.
            if (!parseValue(scratch.values.back(), depth))
                return false;
            skipSpace();
            if (m_pos == m_end)
                return false;
            if (*m_pos == '}') {
                ++m_pos;
                break;
            }
            if (*m_pos != ',')
                return false;
            ++m_pos;
            skipSpace();
        }
        // The keys are copied before take(), which clears both scratch lists.
        node.m_keys.assign(scratch.keys.begin(), scratch.keys.end());
        scratch.take(node.m_values);
        return ordered || putInKeyOrder(node);
    }

    // Arrays use the same depth limit and scratch scheme as objects, without keys.
    bool parseArray(JsonNode &node, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        node.m_type = JsonNode::Type::Array;
        ++m_pos;
        skipSpace();
        if (m_pos != m_end && *m_pos == ']') {
            ++m_pos;
            return true;
        }
        Scratch &scratch = scratchAt(depth);
        while (true) {
            scratch.values.emplace_back();
            if (!parseValue(scratch.values.back(), depth))
                return false;
            skipSpace();
            if (m_pos == m_end)
                return false;
            if (*m_pos == ']') {
                ++m_pos;
                scratch.take(node.m_values);
                return true;
            }
            if (*m_pos != ',')
                return false;
            ++m_pos;
            skipSpace();
        }
    }

    // Members as Qt's reader puts them: sorted by their UTF-8 bytes (code point order, which is not
    // the order of QJsonObject::insert() beyond U+D7FF), the last of equal keys.
    static bool putInKeyOrder(JsonNode &node)
    {
        // For example, keys b, a, b with values 1, 2, 3 sort stably to a, b, b. The first b is
        // skipped because the next key is equal, leaving a: 2 and b: 3.
        const std::vector<QByteArrayView> &texts = node.m_keys;
        std::vector<size_t> order(node.m_keys.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&texts](size_t a, size_t b) { return jsonKeyLess(texts[a], texts[b]); });
        std::vector<QByteArrayView> keys;
        std::vector<JsonNode> values;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && texts[order[i]] == texts[order[i + 1]])
                continue;
            keys.push_back(node.m_keys[order[i]]);
            // Moved out of the old list, which the assignments below replace.
            values.push_back(std::move(node.m_values[order[i]]));
        }
        node.m_keys = std::move(keys);
        node.m_values = std::move(values);
        return true;
    }

    struct Scratch
    {
        std::vector<QByteArrayView> keys;
        std::vector<JsonNode> values;

        // target is the new node's empty list; it is reserved to the exact member count, and both
        // scratch lists are emptied for the next object or array at this depth.
        void take(std::vector<JsonNode> &target)
        {
            target.reserve(values.size());
            std::move(values.begin(), values.end(), std::back_inserter(target));
            values.clear();
            keys.clear();
        }
    };

    // m_scratch is a deque, so growing it here keeps references to shallower Scratch entries,
    // still held by enclosing calls, valid.
    Scratch &scratchAt(int depth)
    {
        if (m_scratch.size() <= size_t(depth))
            m_scratch.resize(size_t(depth) + 1);
        return m_scratch[size_t(depth)];
    }

    JsonTree &m_tree;
    // One per depth: an object's members are read before it is complete, its children's deeper.
    std::deque<Scratch> m_scratch;
    std::vector<char16_t> m_buffer;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
};

// String, Bool and Integer are converted directly. Null, Double, Array and Object go through
// QJsonValue.
QVariant JsonNode::toVariant() const
{
    switch (m_type) {
    case Type::String:
        // A plain string's QString goes straight into the variant, not kept in the tree as well.
        if (m_plainSize > 0 && m_string.isNull())
            return QString::fromLatin1(m_plain, m_plainSize);
        return m_string;
    case Type::Bool:
        return m_flag;
    case Type::Integer:
        return m_integer;
    default:
        return toJsonValue().toVariant();
    }
}

// Converts recursively; object members are inserted in the node's stored order.
QJsonValue JsonNode::toJsonValue() const
{
    switch (m_type) {
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Bool:
        return m_flag;
    case Type::Integer:
        return m_integer;
    case Type::Double:
        return m_double;
    case Type::String:
        return toString();
    case Type::Array: {
        QJsonArray array;
        for (const JsonNode &value : m_values)
            array.append(value.toJsonValue());
        return array;
    }
    case Type::Object: {
        QJsonObject object;
        for (size_t i = 0; i < m_keys.size(); ++i)
            object.insert(QString::fromUtf8(m_keys[i]), m_values[i].toJsonValue());
        return object;
    }
    }
    return QJsonValue();
}

// A linear scan. Parsed and built objects hold each key once, so the first match is the only one,
// and a missing key gives nullptr.
const JsonNode *JsonNode::member(QByteArrayView key) const
{
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key)
            return &m_values[i];
    }
    return nullptr;
}

const JsonNode &JsonNode::emptyObject()
{
    // Built once on first use, so object() can return a reference even when there is no matching
    // member.
    static const JsonNode empty = [] {
        JsonNode node;
        node.m_type = Type::Object;
        return node;
    }();
    return empty;
}

// A missing member and a member that is not an object both give the shared empty object.
const JsonNode &JsonNode::object(QByteArrayView key) const
{
    const JsonNode *value = member(key);
    return value && value->isObject() ? *value : emptyObject();
}

bool JsonTree::parse(const QByteArray &text)
{
    // The tree keeps the text, so the string and key views into it stay valid as long as the tree
    // does.
    m_text = text;
    m_keys.clear();
    m_root = JsonNode();
    JsonTreeParser parser(*this);
    if (parser.parseDocument(m_text))
        return true;
    // After a failure the root and keys are reset, so a partly read tree is never visible.
    m_root = JsonNode();
    m_keys.clear();
    return false;
}

class JsonTreeBuilder
{
public:
    static void build(const QJsonValue &value, JsonNode &node, std::deque<QByteArray> &keys)
    {
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            node.m_type = JsonNode::Type::Null;
            break;
        case QJsonValue::Bool:
            node.m_type = JsonNode::Type::Bool;
            node.m_flag = value.toBool();
            break;
        // Qt's variant shows whether the number is held as a 64-bit integer. Only then does it
        // become Integer; every other number becomes Double.
        case QJsonValue::Double: {
            const QVariant number = value.toVariant();
            if (number.typeId() == QMetaType::LongLong) {
                node.m_type = JsonNode::Type::Integer;
                node.m_integer = number.toLongLong();
            } else {
                node.m_type = JsonNode::Type::Double;
                node.m_double = value.toDouble();
            }
            break;
        }
        case QJsonValue::String:
            node.m_type = JsonNode::Type::String;
            node.m_string = value.toString();
            break;
        case QJsonValue::Array: {
            node.m_type = JsonNode::Type::Array;
            const QJsonArray array = value.toArray();
            // The values are sized first and then filled by index. The key deque keeps earlier key
            // bytes in place as it grows.
            node.m_values.resize(size_t(array.size()));
            for (qsizetype i = 0; i < array.size(); ++i)
                build(array.at(i), node.m_values[size_t(i)], keys);
            break;
        }
        case QJsonValue::Object: {
            node.m_type = JsonNode::Type::Object;
            const QJsonObject object = value.toObject();
            node.m_values.resize(size_t(object.size()));
            size_t i = 0;
            // QJsonObject iterates in key order, so these keys come out sorted like a parsed
            // object's.
            for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++i) {
                keys.push_back(it.key().toUtf8());
                node.m_keys.push_back(keys.back());
                build(it.value(), node.m_values[i], keys);
            }
            break;
        }
        }
    }
};

// A tree built this way has no document text: its keys are owned by m_keys and its strings by
// m_string.
JsonTree JsonTree::fromJsonObject(const QJsonObject &object)
{
    JsonTree tree;
    JsonTreeBuilder::build(object, tree.m_root, tree.m_keys);
    return tree;
}
