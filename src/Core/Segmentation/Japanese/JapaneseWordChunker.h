#pragma once
// Groups the mode-C morphemes of one text into learner's words: a verb with its auxiliaries and
// endings, a noun with its suffixes, a prefixed word, a numeral with its counter, and single
// particles and symbols. Each word gets a hiragana reading, lookup candidates and the grammar its
// endings express. Stateless; safe on any thread.

#include "Core/Segmentation/Japanese/JapaneseWord.h"
#include "Core/Segmentation/Japanese/Sudachi/Morpheme.h"
#include "OCR/Models/GrammarFeature.h"

#include <QString>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese {

class JapaneseWordChunker {
public:
    using Morphemes = std::vector<Sudachi::Morpheme>;
    using Feature = OCR::Models::GrammarFeature;

    // Words in text order covering every morpheme. Morphemes must carry six part-of-speech levels.
    static std::vector<JapaneseWord> Chunk(const QString& text, const Morphemes& morphemes);
    // The same, moving the morphemes into the words.
    static std::vector<JapaneseWord> Chunk(const QString& text, Morphemes&& morphemes);

    // Whether morpheme j belongs to the word that started at morpheme i.
    static bool Attaches(const Morphemes& morphemes, int i, int j);
    // The word made of morphemes [i, j).
    static JapaneseWord Build(const QString& text, const Morphemes& morphemes, int i, int j, JapaneseWordKind kind);
    // The grammar feature a morpheme adds after `previous`, if any.
    static std::optional<Feature> FeatureOf(const Sudachi::Morpheme& morpheme, const Sudachi::Morpheme& previous);
    // The feature of a conjugation form (level 6): imperative, volitional, conditional.
    static std::optional<Feature> FeatureOfForm(const QString& form);
    // Appends unless none or equal to the last feature.
    static void AddFeature(std::vector<Feature>& features, std::optional<Feature> feature);
    // Rewrites the first Negative, Conditional, Becoming, Negative (なければならない) into Obligation.
    static void CollapseObligation(std::vector<Feature>& features);

private:
    // Build without the word's Morphemes.
    static JapaneseWord Describe(const QString& text, const Morphemes& morphemes, int i, int j, JapaneseWordKind kind);
    // `readingSource`: what word.Reading was made of when it is one morpheme's reading, else null.
    static void FillContent(const QString& text, const Morphemes& morphemes, int i, int j, const QString& readingSource,
                            JapaneseWord& word);
};

}  // namespace Lexiwand::Core::Segmentation::Japanese
