#pragma once
// Normalizes text the way the Sudachi analyzer does before its lattice is built: replacements from
// "rewrite.def", lower case and NFKC, collapsed runs of prolonged-sound marks, and kana readings in
// brackets after kanji dropped. Immutable after construction; safe on any thread.

#include "Core/Segmentation/Japanese/Sudachi/CharacterCategory.h"
#include "Core/Segmentation/Japanese/Sudachi/InputText.h"

#include <QString>
#include <QStringView>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class SudachiNormalizer {
public:
    // `rewriteDef` is the text of "rewrite.def": single code points exempt from NFKC, and
    // replacements "key value" (longest key wins).
    SudachiNormalizer(CharacterCategory categories, const QString& rewriteDef);

    InputText Build(const QString& text) const;
    const CharacterCategory& Categories() const { return m_categories; }

    // The code points of a UTF-16 string; an unpaired surrogate becomes U+FFFD.
    static std::vector<int32_t> ToRunes(QStringView text);

private:
    struct Replacement {
        std::vector<int32_t> Key;
        std::vector<int32_t> Value;
    };
    // Normalized code points and, in step, the source index each came from.
    struct Emitted {
        std::vector<int32_t> CodePoints;
        std::vector<int32_t> Sources;
        void Append(int32_t codePoint, int32_t source) {
            CodePoints.push_back(codePoint);
            Sources.push_back(source);
        }
    };

    static std::vector<int32_t> DecodeRunes(QStringView text, std::vector<int32_t>* offsets);
    void Rewrite(const std::vector<int32_t>& source, Emitted& out) const;
    void LowerAndNfkc(int32_t codePoint, int32_t index, Emitted& out) const;
    void LowerAndNfkcByIcu(int32_t codePoint, int32_t index, Emitted& out) const;
    static void CollapseProlongedSoundMarks(Emitted& text);
    void DropYomigana(Emitted& text) const;
    void FillPositions(InputText& input) const;

    CharacterCategory m_categories;
    std::unordered_set<int32_t> m_ignoreNormalize;
    std::unordered_map<int32_t, std::vector<Replacement>> m_replacements;
    std::vector<bool> m_replacedBmp;  // BMP code points that begin a replacement key
    // The one code point LowerAndNfkc makes of each BMP code point it changes into one; -1 otherwise.
    std::vector<int32_t> m_singleBmp;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
