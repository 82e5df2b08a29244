#pragma once
// Rewrites the best lattice path before morphemes are made, as Sudachi's numeric-joining and
// katakana-joining plugins do: a numeral cut into several nodes becomes one node carrying its
// value as normalized form (一万二千 → 12000), and a katakana loanword cut into unknown or short
// pieces becomes one common noun. Neither step throws on any path; a run that does not parse as a
// number is left alone. Immutable; safe on any thread.

#include "Core/Segmentation/Japanese/Sudachi/InputText.h"
#include "Core/Segmentation/Japanese/Sudachi/PathNode.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class NumericParser;

class PathRewriter {
public:
    // Part-of-speech ids of joined numerals (名詞,数詞) and joined katakana words (名詞,普通名詞,一般).
    PathRewriter(uint16_t numeralPosId, uint16_t commonNounPosId)
        : m_numeralPosId(numeralPosId), m_commonNounPosId(commonNounPosId) {}

    // Both steps, in order: numerals, then katakana.
    void Rewrite(const InputText& input, std::vector<PathNode>& path) const {
        JoinNumerics(input, path);
        JoinKatakanaOovs(input, path);
    }

    void JoinNumerics(const InputText& input, std::vector<PathNode>& path) const;
    // Joins path[begin, end) when its first node is a numeral and the run is more than one node or
    // its value differs from the node's normalized form.
    void ConcatNumeric(std::vector<PathNode>& path, int begin, int end, NumericParser& parser) const;
    void JoinKatakanaOovs(const InputText& input, std::vector<PathNode>& path) const;
    // Whether every code point of the node is Katakana.
    static bool IsKatakana(const InputText& input, const PathNode& node);
    // Replaces path[begin, end) by one node; with `normalizedForm` for numerals, without for katakana.
    static void Concat(std::vector<PathNode>& path, int begin, int end, uint16_t posId,
                       const std::optional<QString>& normalizedForm);

private:
    uint16_t m_numeralPosId;
    uint16_t m_commonNounPosId;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
