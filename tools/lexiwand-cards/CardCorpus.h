#pragma once
// Saved cards built from real dictionary entries and real text, for the cards tool and the
// saved-words benchmark: Chinese words of CC-CEDICT met in Chinese manual pages, English entries of
// GCIDE with their quotations, French entries of the Littré and WordNet's LMF samples. Each card
// has a context with the word marked, a definition, a program and a creation time in the last two
// years; about one word in twenty is saved twice.

#include "Core/SavedWords/Models/Card.h"

#include <QString>

#include <vector>

namespace Lexiwand::Tools {

struct CardCorpusSources {
    QString TestData;    // LEXIWAND_TESTDATA: dictionaries/cedict, dictionaries/xmlittre, chinese/corpus.txt
    QString SharedData;  // ../shared/testdata: gcide, wordnet-lmf

    // From LEXIWAND_TESTDATA (default /var/cache/lexiwand/testdata) and its "shared" copy.
    static CardCorpusSources Default();
};

class CardCorpus {
public:
    // `count` cards (fewer when the sources hold fewer entries), always the same for the same
    // sources. Throws IoError when a source is missing.
    static std::vector<Core::SavedWords::Models::Card> Build(int count, const CardCorpusSources& sources);
};

}  // namespace Lexiwand::Tools
