#pragma once
// One segment of a text: UTF-16 offsets of its first code unit and just past its last.

#include <QString>
#include <cstdint>
#include <vector>

namespace Lexiwand::Core::Segmentation::Chinese {

struct Token {
    int32_t Begin = 0;
    int32_t End = 0;

    bool operator==(const Token&) const = default;
    // "Token { Begin = 0, End = 2 }"
    QString ToString() const {
        return QStringLiteral("Token { Begin = %1, End = %2 }").arg(Begin).arg(End);
    }
};

// Turns the word lengths that the cutting stages produce, in text order, into tokens.
class TokenSink {
public:
    TokenSink(std::vector<Token>& tokens, int32_t offset) : m_tokens(tokens), m_offset(offset) {}
    void Add(int32_t length) {
        m_tokens.push_back(Token{m_offset, m_offset + length});
        m_offset += length;
    }
    int32_t Offset() const { return m_offset; }

private:
    std::vector<Token>& m_tokens;
    int32_t m_offset;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
