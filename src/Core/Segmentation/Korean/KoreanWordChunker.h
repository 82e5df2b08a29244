#pragma once
// Groups Kiwi's morphemes into learner's words and describes each word: its dictionary form (a
// verb stem plus 다, a noun without its particles), lookup candidates and the grammar its endings
// show. Tags are those of Kiwi's tag set (NNG, JKS, VV, EP, EF, XSV, VCP, NNB, SN, VX, EC, …),
// possibly with a sub-tag after a hyphen (VV-R). Pure functions; safe on any thread.

#include "Core/Segmentation/Korean/KiwiMorpheme.h"
#include "Core/Segmentation/Korean/KoreanWord.h"
#include "Core/Segmentation/Korean/KoreanWordKind.h"

#include <QString>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Korean {

class KoreanWordChunker {
public:
    using Morphemes = std::vector<KiwiMorpheme>;

    // The words of `text`, in order, from its morphemes in order. A gap between two morphemes (a
    // space) always ends a word.
    static std::vector<KoreanWord> Chunk(const QString& text, const Morphemes& morphemes);
    // Whether `next` joins the word whose last morpheme so far is `previous`.
    static bool Attaches(const KiwiMorpheme& next, const KiwiMorpheme& previous);
    // The word of morphemes[first..last] (inclusive).
    static KoreanWord Build(const QString& text, const Morphemes& morphemes, int first, int last, KoreanWordKind kind);
    // The grammar feature one ending or auxiliary shows, or none.
    static std::optional<OCR::Models::GrammarFeature> FeatureOf(const KiwiMorpheme& morpheme);

    // The tag equals `tag` or is `tag` followed by a hyphen and a sub-tag (ordinal).
    static bool Is(const KiwiMorpheme& morpheme, QStringView tag);
    static bool IsNounLike(const KiwiMorpheme& morpheme);  // N…, XR
    static bool IsVerbLike(const KiwiMorpheme& morpheme);  // V…, XSV, XSA
    static bool IsFunction(const KiwiMorpheme& morpheme);  // J…, E…, XSN
    static bool IsSymbol(const KiwiMorpheme& morpheme);    // S… but not SL, SH, SN

private:
    static bool IsAny(const KiwiMorpheme& morpheme, std::initializer_list<QStringView> tags);
    // The lookup candidates of a content or number word from its stem (the morphemes before the
    // first particle or ending); adds Copula to `grammar` for a noun with a copula.
    static QStringList Candidates(const Morphemes& stem, std::vector<OCR::Models::GrammarFeature>& grammar);
};

}  // namespace Lexiwand::Core::Segmentation::Korean
