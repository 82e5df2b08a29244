#pragma once
// Turns the per-time-step class indices and probabilities of the recognition model into text, a
// score and, on request, where every character sits (WordInfo). Index 0 is the CTC blank.
// Immutable after construction; Decode is safe on any thread.

#include "Glyphrake/WordInfo.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Glyphrake {

class CTCLabelDecoder {
public:
    using TextScore = std::pair<std::u16string, float>;

    // `characters`: index 0 "blank", then the character list, then " ".
    explicit CTCLabelDecoder(std::vector<std::u16string> characters);

    // `indices` and `probabilities` are [batch, steps] row-major. A character is emitted at a step
    // whose index is not the blank and differs from the previous step's. Right-to-left texts come back
    // reversed by user-perceived characters, their word lists too. `ratios` (width / height of each
    // item, may be null) and `maxRatio` give each item's ContentColumns. Throws ModelError for an index
    // outside the character list.
    std::pair<std::vector<TextScore>, std::vector<WordInfo>> Decode(const int64_t* indices, const float* probabilities,
                                                                    int64_t batch, int64_t steps, bool wordData,
                                                                    const std::vector<float>* ratios,
                                                                    float maxRatio) const;

    // Words of `text` (before any reversal): characters split at white space, where the script type
    // changes, and where the steps between characters jump beyond 2.5 × their median (5 to 20).
    // `stepFlags` marks the steps that emitted a character.
    static WordInfo GetWordInfo(std::u16string_view text, const std::vector<bool>& stepFlags);

    const std::vector<std::u16string>& Characters() const { return m_characters; }

private:
    std::vector<std::u16string> m_characters;
};

}  // namespace Glyphrake
