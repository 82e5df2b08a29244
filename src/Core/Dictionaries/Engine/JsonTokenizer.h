#pragma once
// A strict, forward-only JSON tokenizer over UTF-8 bytes (RFC 8259: no byte order mark, comments
// or trailing commas; ill-formed UTF-8 and lone surrogate escapes rejected; at most kMaxDepth
// enclosing containers). It reports each token's kind, depth, start offset and the bytes consumed
// after it, and unescapes strings on request.
//
// The input may arrive in pieces: over a piece that is not final, Read returns false when the next
// token is not complete yet; State() and BytesConsumed() then describe the last token boundary, and a
// new tokenizer over the bytes from there on (with more appended) resumes with that state.
// Offsets are absolute: the position of the first byte given is passed in as `base`.
//
// Errors throw InvalidData naming the offset. Not thread-safe; cheap to create.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Lexiwand::Core::Dictionaries::Engine {

enum class JsonTokenKind : uint8_t {
    None,
    StartObject,
    EndObject,
    StartArray,
    EndArray,
    PropertyName,
    String,
    Number,
    True,
    False,
    Null,
};

class JsonTokenizer {
public:
    static constexpr int kMaxDepth = 64;

    // What the tokenizer expects next; with the container stack, all it needs to resume.
    enum class Expect : uint8_t { RootValue, ValueOrEndArray, Value, NameOrEndObject, Name, Colon, CommaOrEnd, Done };
    struct State {
        uint64_t objects = 0;  // bit i set: the container at depth i is an object
        int32_t depth = 0;
        Expect expect = Expect::RootValue;
        bool operator==(const State&) const = default;
    };

    JsonTokenizer(std::span<const char> bytes, bool isFinal);
    JsonTokenizer(std::span<const char> bytes, bool isFinal, State state, int64_t base);

    // Reads the next token. False at the end of a complete document (trailing whitespace allowed)
    // or, over a piece that is not final, when the next token is not complete in it. Throws
    // InvalidData for anything that is not JSON, including input that ends early when final.
    bool Read();
    // After StartObject or StartArray: reads up to its matching end. False when the piece ends
    // first (not final); the tokenizer then stands after the last whole token inside.
    bool Skip();

    JsonTokenKind Kind() const { return m_kind; }
    // Enclosing containers of the current token (a root container and its end are at depth 0).
    int32_t Depth() const { return m_tokenDepth; }
    int64_t TokenStart() const { return m_base + m_tokenStart; }
    int64_t BytesConsumed() const { return m_base + m_pos; }
    // The state to resume with at BytesConsumed().
    const State& CurrentState() const { return m_state; }
    bool Finished() const { return m_state.expect == Expect::Done; }

    // The raw bytes of a string or name (between the quotes, escapes as written), number or literal.
    std::string_view RawValue() const { return m_raw; }
    bool HasEscapes() const { return m_escaped; }
    // The unescaped text of a string or property name.
    std::string String() const;
    void AppendString(std::string& out) const;
    // True when the current string or name unescapes to `text` (cheap when it has no escapes).
    bool ValueEquals(std::string_view text) const;
    // The current number as a 64-bit integer, or nothing when it has a fraction, an exponent or does
    // not fit.
    std::optional<int64_t> Int64() const;

private:
    enum class Scan { Done, NeedMore };
    void Fail(const char* what) const;
    void Fail(const char* what, int64_t at) const;
    void SkipWhitespace();
    Scan ScanString();
    Scan ScanNumber();
    Scan ScanLiteral(std::string_view word);
    void Push(bool object);
    void AfterValue();

    std::span<const char> m_bytes;
    bool m_final;
    State m_state;
    int64_t m_base;
    int64_t m_pos = 0;
    int64_t m_tokenStart = 0;
    int32_t m_tokenDepth = 0;
    JsonTokenKind m_kind = JsonTokenKind::None;
    std::string_view m_raw;
    bool m_escaped = false;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
