#pragma once
// A byte-pair-encoding tokenizer read from a Hugging Face "tokenizer.json" of the kind the
// translation model ships: a BPE model with merges (byte fallback optional), a Replace normalizer
// (" " becomes "▁"), at most a Split pre-tokenizer on a plain string, and added tokens matched in
// the raw text. Immutable after loading: every const method is safe on any thread.
//
// Special added tokens ("<bos>", "<end_of_turn>", ...) are matched only in template pieces; in
// text from outside they stay text, so a screen that shows "<end_of_turn>" cannot end the prompt.
// Non-special added tokens are matched everywhere, as the reference implementation does.
// The post-processor is not applied: the prompt template carries its own "<bos>".

#include "Utils/TranslateGemma/TranslateGemmaPrompt.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Lexiwand::Utils::TranslateGemma {

class BpeTokenizer {
public:
    // Throws FileNotFound, or InvalidData naming what is malformed or not supported.
    static std::shared_ptr<const BpeTokenizer> Load(const QString& tokenizerJsonPath);

    // Text from outside: special tokens are not matched.
    std::vector<int32_t> Encode(const QString& text) const;
    // A prompt: the pieces are tokenized as one string, except that a special token is matched
    // only where all of it lies in template pieces.
    std::vector<int32_t> Encode(std::span<const PromptPiece> pieces) const;
    // Special tokens are left out; byte tokens are joined into UTF-8 text.
    QString Decode(std::span<const int32_t> ids) const;

    // -1 when the token is not in the vocabulary.
    int32_t TokenId(std::string_view token) const;
    size_t VocabularySize() const { return m_tokens.size(); }

private:
    struct Merge {
        int32_t Rank;
        int32_t Result;
    };
    struct AddedToken {
        std::string Content;
        int32_t Id;
        bool Special;
    };
    struct TrieNode {
        std::unordered_map<unsigned char, int32_t> Next;
        int32_t Token = -1;  // index into m_added, -1 when no token ends here
    };
    // A run of text (to be normalised and merged) or one added token.
    struct Segment {
        std::string Text;
        int32_t TokenId = -1;
    };

    BpeTokenizer() = default;
    void AddAddedToken(AddedToken token);
    void SplitAddedTokens(std::string_view text, const std::vector<bool>& isTemplate, std::vector<Segment>& out) const;
    void EncodeSegment(std::string_view text, std::vector<int32_t>& out) const;
    void EncodeWord(std::string_view word, std::vector<int32_t>& out) const;
    int32_t Lookup(std::string_view piece) const;

    std::string m_arena;                // the vocabulary's texts; reserved once, never grows after
    std::deque<std::string> m_strings;  // added tokens' texts
    std::unordered_map<std::string_view, int32_t> m_vocab;
    std::vector<std::string_view> m_tokens;  // id -> text
    std::vector<bool> m_special;              // id -> special added token
    std::unordered_map<uint64_t, Merge> m_merges;
    std::vector<AddedToken> m_added;
    std::vector<TrieNode> m_trie;
    std::vector<std::pair<std::string, std::string>> m_normalizer;  // literal replacements, in order
    std::string m_splitOn;                                          // split after this literal; empty: none
    std::string m_decodeFrom = "\xE2\x96\x81";                      // "▁" back to " "
    std::string m_decodeTo = " ";
    int32_t m_byteTokens[256] = {};
    bool m_byteFallback = false;
    bool m_fuseUnknown = false;
    int32_t m_unknown = -1;
};

}  // namespace Lexiwand::Utils::TranslateGemma
