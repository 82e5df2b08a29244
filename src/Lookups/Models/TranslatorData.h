#pragma once
// The online translator's answer: the word's context translated into the target language.

#include "Lookups/Models/DictionaryData.h"

namespace Lexiwand::Lookups::Models {

class TranslatorData : public DictionaryData {
public:
    QString TranslationHtml;         // as the gateway sent it; also the answer's Text
    QString TranslationLanguageTag;  // the target language of the request (reading direction)
};

}  // namespace Lexiwand::Lookups::Models
