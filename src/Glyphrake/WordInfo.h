#pragma once
// Where the characters of one recognised line sit: the model time step ("column") of every
// character and how the characters group into words. Characters are UTF-16 code units.

#include <cstdint>
#include <string>
#include <vector>

namespace Glyphrake {

enum class WordType { EastAsian = 0, EnNum = 1, Hangul = 2 };

struct WordInfo {
    std::vector<std::vector<std::u16string>> WordChars;  // per word, its one-character texts
    std::vector<std::vector<int32_t>> WordColumns;       // per word, the time step of each character
    std::vector<WordType> WordTypes;                     // per word
    std::vector<float> CharScores;                       // per emitted character, in emission order
    float ContentColumns = 0;                            // time steps covered by the crop's own pixels

    bool Empty() const { return WordChars.empty(); }
};

}  // namespace Glyphrake
