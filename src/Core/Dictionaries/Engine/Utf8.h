#pragma once
// UTF-8 decoding and encoding that never fail, shared by the headword index and the readers.

#include <QString>

#include <cstdint>
#include <span>
#include <string>

namespace Lexiwand::Core::Dictionaries::Engine::Utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from the front of `bytes` (which must not be empty) and returns it with
// the number of bytes consumed. An ill-formed sequence gives U+FFFD and consumes its maximal
// invalid subpart (at least one byte), as the Unicode standard recommends.
struct Decoded {
    char32_t codePoint;
    int length;
};
Decoded DecodeOne(const unsigned char* bytes, size_t available);

// Appends the UTF-8 form of `text` to `out`; a lone surrogate becomes U+FFFD.
void AppendEncoded(QStringView text, std::string& out);

// Decodes UTF-8 with ill-formed sequences as U+FFFD.
QString Decode(std::span<const char> bytes);

// The simple, culture-independent lower-case mapping of one code point.
char32_t FoldCase(char32_t c);

}  // namespace Lexiwand::Core::Dictionaries::Engine::Utf8
