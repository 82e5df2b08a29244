#pragma once
// Cuts Japanese text into morphemes the way the Sudachi analyzer does in mode C (longest units):
// normalize, build the lattice of dictionary and unknown words, take the least-cost path, join
// numerals and katakana pieces, and make morphemes with their spans in the source text.
//
// Built once per opening of the Japanese analyzer; keeps no state between calls, but is not meant
// for concurrent calls (the analyzer service serialises them). The dictionary must outlive it.

#include "Core/Segmentation/Japanese/Sudachi/FrequentConnectionCosts.h"
#include "Core/Segmentation/Japanese/Sudachi/InputText.h"
#include "Core/Segmentation/Japanese/Sudachi/Lattice.h"
#include "Core/Segmentation/Japanese/Sudachi/MecabOovProvider.h"
#include "Core/Segmentation/Japanese/Sudachi/Morpheme.h"
#include "Core/Segmentation/Japanese/Sudachi/PathNode.h"
#include "Core/Segmentation/Japanese/Sudachi/PathRewriter.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiNormalizer.h"

#include <QString>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class SudachiDictionary;

class SudachiTokenizer {
public:
    // The unknown node used where nothing else starts.
    static constexpr uint16_t kDefaultOovId = 5968;
    static constexpr int16_t kDefaultOovCost = 3857;

    // Parses the definition texts and resolves the parts of speech the tokenizer needs. Throws
    // InvalidData when a definition text is bad (see CharacterCategory, MecabOovProvider), when a
    // needed part of speech is missing ("The dictionary has no part of speech '…'."), or when the
    // connection matrix has no row or column for the default or an unk.def connection id.
    SudachiTokenizer(const SudachiDictionary& dictionary, const QString& charDef, const QString& unkDef,
                     const QString& rewriteDef);

    // The morphemes of `text` in text order (mode C); empty when the text normalizes to nothing.
    // Throws InvalidData for a damaged dictionary record.
    std::vector<Morpheme> Tokenize(const QString& text) const;

    // The stages, for callers that look inside.
    const SudachiNormalizer& Normalizer() const { return m_normalizer; }
    Lattice BuildLattice(const InputText& input) const;
    PathNode ToPathNode(const InputText& input, const LatticeNode& node) const;
    // The six strings of a part of speech the dictionary must have; throws InvalidData otherwise.
    uint16_t RequirePos(const PartOfSpeech& pos) const;

private:
    void CheckConnectionIds() const;
    // GetWordInfo(wordId) without splits, through a per-thread table of recently decoded records.
    WordInfo RecentWordInfo(uint32_t wordId) const;
    Morpheme ToMorpheme(const InputText& input, PathNode&& node) const;

    const SudachiDictionary& m_dictionary;
    SudachiNormalizer m_normalizer;
    MecabOovProvider m_oovProvider;
    uint16_t m_symbolPosId;
    uint16_t m_commonNounPosId;
    uint16_t m_numeralPosId;
    PathRewriter m_rewriter;
    FrequentConnectionCosts m_frequentCosts;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
