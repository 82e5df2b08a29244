#pragma once
// The language analysis of one recognised word, made by a word analyzer. Immutable once built.
// List members are shared, never copied, when a record is copied; equality compares them by
// identity (the same list instance), everything else by value.

#include "OCR/Models/GrammarFeature.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Lexiwand::OCR::Models {

using StringListPtr = std::shared_ptr<const QStringList>;
using GrammarListPtr = std::shared_ptr<const std::vector<GrammarFeature>>;

// The shared empty lists that default-built records hold.
const StringListPtr& EmptyStringList();
const GrammarListPtr& EmptyGrammarList();

struct WordAnalysis {
    QString Language;               // "ja", "zh" or "ko"
    QString Surface;                // the word as written
    QString Reading;                // kana or tone-marked pinyin; "" when none
    QString DictionaryForm;         // the lemma to look up
    QString DictionaryFormReading;  // "" when none
    StringListPtr LookupCandidates = EmptyStringList();  // further forms, best first
    GrammarListPtr Grammar = EmptyGrammarList();
    bool IsLookupWorthy = true;

    // The lemma differs from the surface form (ordinal comparison).
    bool IsConjugated() const { return DictionaryForm != Surface; }

    bool operator==(const WordAnalysis& other) const;
    // "WordAnalysis { Language = ja, … }", members in declaration order, derived ones included.
    QString ToString() const;
};

size_t qHash(const WordAnalysis& analysis, size_t seed = 0);

}  // namespace Lexiwand::OCR::Models
