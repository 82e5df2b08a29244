/*
 * Splits JSON bytes into tokens, checking syntax and UTF-8 on the way, and can stop at the end of
 * one piece of a document and go on in the next. Read is a state machine: the expected item
 * decides which bytes are legal, and the scan methods take in one string, number or literal. A
 * scan moves m_pos only once its token is complete, so after NeedMore the same bytes can be
 * offered again at the front of the next piece. Strings are decoded only on request, from raw
 * bytes that must still be in place.
 */
#include "Core/Dictionaries/Engine/JsonTokenizer.h"

#include "Platform/Exceptions.h"

#include <charconv>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes one code point as UTF-8. U+3042 takes the three-byte branch: 0x3042 >> 12 is 3, giving
// E3, then 81 and 82 from six bits each. Surrogates are not checked for, so the caller must have
// combined them.
void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The four hex digits at `p` (which has at least four bytes), or -1.
int32_t Hex4(const char* p) {
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(p[i]);
        if (digit < 0) return -1;
        // For 00e9 the value goes 0, 0, 14, then 14 * 16 + 9 = 233.
        value = value * 16 + digit;
    }
    return value;
}
}  // namespace

JsonTokenizer::JsonTokenizer(std::span<const char> bytes, bool isFinal) : JsonTokenizer(bytes, isFinal, State{}, 0) {}

// Goes on from the state an earlier piece ended in; base is the document offset of the first byte
// in bytes.
JsonTokenizer::JsonTokenizer(std::span<const char> bytes, bool isFinal, State state, int64_t base)
    : m_bytes(bytes), m_final(isFinal), m_state(state), m_base(base) {}

void JsonTokenizer::Fail(const char* what) const { Fail(what, m_pos); }

// Does not return, and callers rely on that: after a bad lead byte ScanString would otherwise go
// on with a length of 0 and never advance. The position is relative to the piece until m_base is
// added.
void JsonTokenizer::Fail(const char* what, int64_t at) const {
    throw Platform::InvalidData(QStringLiteral("Invalid JSON at byte %1: %2.").arg(m_base + at).arg(QLatin1String(what)));
}

void JsonTokenizer::SkipWhitespace() {
    const auto size = static_cast<int64_t>(m_bytes.size());
    while (m_pos < size) {
        const char c = m_bytes[static_cast<size_t>(m_pos)];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
        ++m_pos;
    }
}

// Opens a container, whose kind is kept as one bit at index depth, so kMaxDepth must not exceed
// 64. The start token gets the depth outside the container, the same value its end token will get,
// which is what Skip matches on.
void JsonTokenizer::Push(bool object) {
    if (m_state.depth >= kMaxDepth) Fail("nested too deeply");
    m_tokenDepth = m_state.depth;
    // An array must clear its bit: in [{},[ the object has left bit 1 set before the inner array
    // opens at the same depth.
    if (object)
        m_state.objects |= uint64_t{1} << m_state.depth;
    else
        m_state.objects &= ~(uint64_t{1} << m_state.depth);
    ++m_state.depth;
    m_state.expect = object ? Expect::NameOrEndObject : Expect::ValueOrEndArray;
}

void JsonTokenizer::AfterValue() { m_state.expect = m_state.depth == 0 ? Expect::Done : Expect::CommaOrEnd; }

bool JsonTokenizer::Read() {
    const auto size = static_cast<int64_t>(m_bytes.size());
    for (;;) {
        SkipWhitespace();
        if (m_pos >= size) {
            // False means either the end of the document or that more bytes are wanted; only an
            // unfinished document in the final piece is an error.
            if (m_state.expect == Expect::Done || !m_final) return false;
            Fail("the document ends early");
        }
        const char c = m_bytes[static_cast<size_t>(m_pos)];
        // The bit of the innermost open container. In {"a":[ the depth is 2 and bit 1 is clear, so
        // this is false; the depth test avoids a shift by -1 at the root.
        const bool inObject = m_state.depth > 0 && (m_state.objects >> (m_state.depth - 1) & 1);
        m_tokenStart = m_pos;
        m_tokenDepth = m_state.depth;
        m_escaped = false;
        switch (m_state.expect) {
        case Expect::Done:
            Fail("data after the document");
            break;
        case Expect::Colon:
            if (c != ':') Fail("':' expected");
            ++m_pos;
            m_state.expect = Expect::Value;
            continue;
        case Expect::CommaOrEnd:
            if (c == ',') {
                ++m_pos;
                // Name and Value, unlike NameOrEndObject and ValueOrEndArray, do not accept a
                // closing bracket, so {"a":1,} and [1,] fail.
                m_state.expect = inObject ? Expect::Name : Expect::Value;
                continue;
            }
            if (c != (inObject ? '}' : ']')) Fail("',' or the end of the container expected");
            ++m_pos;
            --m_state.depth;
            m_tokenDepth = m_state.depth;
            m_kind = inObject ? JsonTokenKind::EndObject : JsonTokenKind::EndArray;
            AfterValue();
            return true;
        case Expect::NameOrEndObject:
        case Expect::Name:
            if (c == '}' && m_state.expect == Expect::NameOrEndObject) {
                ++m_pos;
                --m_state.depth;
                m_tokenDepth = m_state.depth;
                m_kind = JsonTokenKind::EndObject;
                AfterValue();
                return true;
            }
            if (c != '"') Fail("a property name expected");
            if (ScanString() == Scan::NeedMore) return false;
            m_kind = JsonTokenKind::PropertyName;
            m_state.expect = Expect::Colon;
            return true;
        case Expect::RootValue:
        case Expect::Value:
        case Expect::ValueOrEndArray:
            if (c == ']' && m_state.expect == Expect::ValueOrEndArray) {
                ++m_pos;
                --m_state.depth;
                m_tokenDepth = m_state.depth;
                m_kind = JsonTokenKind::EndArray;
                AfterValue();
                return true;
            }
            if (c == '{' || c == '[') {
                Push(c == '{');
                ++m_pos;
                m_kind = c == '{' ? JsonTokenKind::StartObject : JsonTokenKind::StartArray;
                return true;
            }
            Scan scan = Scan::Done;
            if (c == '"') {
                scan = ScanString();
                m_kind = JsonTokenKind::String;
            } else if (c == '-' || IsDigit(c)) {
                scan = ScanNumber();
                m_kind = JsonTokenKind::Number;
            } else if (c == 't') {
                scan = ScanLiteral("true");
                m_kind = JsonTokenKind::True;
            } else if (c == 'f') {
                scan = ScanLiteral("false");
                m_kind = JsonTokenKind::False;
            } else if (c == 'n') {
                scan = ScanLiteral("null");
                m_kind = JsonTokenKind::Null;
            } else {
                Fail("a value expected");
            }
            // The kind was set before the scan was known to be complete. The expected state has
            // not moved, so the next piece reads this value again from its first byte.
            if (scan == Scan::NeedMore) {
                m_kind = JsonTokenKind::None;
                return false;
            }
            AfterValue();
            return true;
        }
    }
}

JsonTokenizer::Scan JsonTokenizer::ScanLiteral(std::string_view word) {
    const auto left = static_cast<int64_t>(m_bytes.size()) - m_pos;
    const auto have = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(word.size())));
    // Compares as much of the word as the piece holds: tr at the end of a piece waits for more,
    // while tx fails at once.
    if (std::string_view(m_bytes.data() + m_pos, have) != word.substr(0, have)) Fail("a value expected");
    if (have < word.size()) {
        if (m_final) Fail("the document ends early", m_pos + static_cast<int64_t>(have));
        return Scan::NeedMore;
    }
    m_raw = std::string_view(m_bytes.data() + m_pos, word.size());
    m_pos += static_cast<int64_t>(word.size());
    return Scan::Done;
}

JsonTokenizer::Scan JsonTokenizer::ScanNumber() {
    const auto size = static_cast<int64_t>(m_bytes.size());
    int64_t p = m_pos;
    // A zero byte stands in past the end, so the digit loops and tests stop there without bounds
    // checks of their own.
    const auto at = [&](int64_t i) { return i < size ? m_bytes[static_cast<size_t>(i)] : '\0'; };
    // Running into the end of a piece that is not final: the number may go on in the next one.
    const auto ranOut = [&](int64_t i) { return i >= size && !m_final; };
    if (at(p) == '-') ++p;
    if (ranOut(p)) return Scan::NeedMore;
    // A leading 0 stands alone: 012 yields the number 0, and the next Read then fails on the 1.
    if (at(p) == '0') {
        ++p;
    } else if (IsDigit(at(p))) {
        while (IsDigit(at(p))) ++p;
    } else {
        Fail("a digit expected", p);
    }
    // Even after whole digits the number may be cut: 12 at the end of a piece could be the start
    // of 123 or 12.5.
    if (ranOut(p)) return Scan::NeedMore;
    if (at(p) == '.') {
        ++p;
        if (ranOut(p)) return Scan::NeedMore;
        if (!IsDigit(at(p))) Fail("a digit expected", p);
        while (IsDigit(at(p))) ++p;
        if (ranOut(p)) return Scan::NeedMore;
    }
    if (at(p) == 'e' || at(p) == 'E') {
        ++p;
        if (at(p) == '+' || at(p) == '-') ++p;
        if (ranOut(p)) return Scan::NeedMore;
        if (!IsDigit(at(p))) Fail("a digit expected", p);
        while (IsDigit(at(p))) ++p;
        if (ranOut(p)) return Scan::NeedMore;
    }
    m_raw = std::string_view(m_bytes.data() + m_pos, static_cast<size_t>(p - m_pos));
    m_pos = p;
    return Scan::Done;
}

// Validates a string from its opening quote to its closing one and records the raw bytes between
// them, escapes left as they are. AppendString indexes into those bytes without checks, so an
// escape let through here must be complete and known.
JsonTokenizer::Scan JsonTokenizer::ScanString() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_bytes.data());
    const auto size = static_cast<int64_t>(m_bytes.size());
    int64_t p = m_pos + 1;
    bool escaped = false;
    const auto needMore = [&](int64_t at) {
        if (m_final) Fail("the document ends inside a string", at);
        return Scan::NeedMore;
    };
    for (;;) {
        while (p < size && bytes[p] >= 0x20 && bytes[p] < 0x80 && bytes[p] != '"' && bytes[p] != '\\') ++p;
        if (p >= size) return needMore(p);
        const unsigned char c = bytes[p];
        if (c == '"') break;
        if (c < 0x20) Fail("a control character in a string", p);
        if (c == '\\') {
            escaped = true;
            if (p + 1 >= size) return needMore(p);
            const char e = static_cast<char>(bytes[p + 1]);
            if (e == 'u') {
                if (p + 6 > size) return needMore(p);
                const int32_t unit = Hex4(m_bytes.data() + p + 2);
                if (unit < 0) Fail("a bad \\u escape", p);
                if (unit >= 0xDC00 && unit <= 0xDFFF) Fail("a lone low surrogate", p);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (p + 12 > size) {
                        // Too short for a pair: fine to wait only if what is there could still be one.
                        if (m_final) Fail("a lone high surrogate", p);
                        return Scan::NeedMore;
                    }
                    // Hex4's -1 lies below 0xDC00, so a missing or malformed second half fails the
                    // same range test.
                    const int32_t low = bytes[p + 6] == '\\' && bytes[p + 7] == 'u' ? Hex4(m_bytes.data() + p + 8) : -1;
                    if (low < 0xDC00 || low > 0xDFFF) Fail("a lone high surrogate", p);
                    p += 12;
                } else {
                    p += 6;
                }
                continue;
            }
            if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
                Fail("a bad escape", p);
            p += 2;
            continue;
        }
        // A multi-byte UTF-8 sequence: well-formed per the Unicode standard's table 3-7.
        int length = 0;
        // Some lead bytes narrow the range of the second byte: E0 80 80 would be an overlong
        // U+0000, ED A0 80 the surrogate U+D800, and F4 90 80 80 lies above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            Fail("ill-formed UTF-8", p);
        }
        for (int i = 1; i < length; ++i) {
            // A character split between two pieces makes the scan start over from the opening
            // quote once more bytes are there.
            if (p + i >= size) return needMore(p + i);
            const unsigned char next = bytes[p + i];
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) Fail("ill-formed UTF-8", p);
        }
        p += length;
    }
    m_raw = std::string_view(m_bytes.data() + m_pos + 1, static_cast<size_t>(p - m_pos - 1));
    m_escaped = escaped;
    m_pos = p + 1;
    return Scan::Done;
}

// Reads to the end token whose depth equals the start token's. False means the bytes ran out
// first; the depth sought is local to this call and is lost then.
bool JsonTokenizer::Skip() {
    if (m_kind != JsonTokenKind::StartObject && m_kind != JsonTokenKind::StartArray) return true;
    const int32_t depth = m_tokenDepth;
    while (Read())
        if ((m_kind == JsonTokenKind::EndObject || m_kind == JsonTokenKind::EndArray) && m_tokenDepth == depth) return true;
    return false;
}

void JsonTokenizer::AppendString(std::string& out) const {
    if (!m_escaped) {
        out.append(m_raw);
        return;
    }
    // The escapes were checked while scanning.
    for (size_t i = 0; i < m_raw.size();) {
        const char c = m_raw[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        const char e = m_raw[i + 1];
        if (e != 'u') {
            switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += e; break;
            }
            i += 2;
            continue;
        }
        char32_t unit = static_cast<char32_t>(Hex4(m_raw.data() + i + 2));
        i += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Here i is already at the second escape, which ScanString made sure of. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const auto low = static_cast<char32_t>(Hex4(m_raw.data() + i + 2));
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
        }
        AppendCodePoint(out, unit);
    }
}

std::string JsonTokenizer::String() const {
    std::string out;
    out.reserve(m_raw.size());
    AppendString(out);
    return out;
}

bool JsonTokenizer::ValueEquals(std::string_view text) const {
    if (!m_escaped) return m_raw == text;
    return String() == text;
}

std::optional<int64_t> JsonTokenizer::Int64() const {
    if (m_kind != JsonTokenKind::Number) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(m_raw.data(), m_raw.data() + m_raw.size(), value);
    // The whole text must be used up: 1.5 and 1e3 stop early and give nothing, as does
    // 9223372036854775808, which is out of range.
    if (error != std::errc() || end != m_raw.data() + m_raw.size()) return std::nullopt;
    return value;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
