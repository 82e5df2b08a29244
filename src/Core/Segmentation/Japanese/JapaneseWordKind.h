#pragma once

#include <cstdint>

namespace Lexiwand::Core::Segmentation::Japanese {

enum class JapaneseWordKind : int32_t {
    Content = 0,   // nouns, verbs, adjectives with their endings and suffixes, prefixed words
    Function = 1,  // a particle, or auxiliaries that did not attach to a word
    Number = 2,    // a numeral, with its counter when one follows
    Symbol = 3,    // a symbol, punctuation or white space; not worth a lookup
};

}  // namespace Lexiwand::Core::Segmentation::Japanese
