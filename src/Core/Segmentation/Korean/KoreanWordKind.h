#pragma once
// What kind of word a Korean word is, from its first morpheme.

namespace Lexiwand::Core::Segmentation::Korean {

enum class KoreanWordKind {
    Content = 0,   // a noun, verb, adjective, adverb, prefixed word…
    Function = 1,  // starts with a particle, an ending or a noun suffix
    Number = 2,    // starts with a number (SN) or a numeral (NR)
    Symbol = 3,    // one symbol morpheme; not worth a lookup
};

}  // namespace Lexiwand::Core::Segmentation::Korean
