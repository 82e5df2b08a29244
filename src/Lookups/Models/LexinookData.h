#pragma once
// The vendor dictionary's answer: its structured entry, kept whole for the card's template.

#include "Lookups/Models/DictionaryData.h"
#include "Utils/Gateway/LexinookResponse.h"

namespace Lexiwand::Lookups::Models {

class LexinookData : public DictionaryData {
public:
    QString DefinitionLanguageTag;  // the definition language of the request
    Utils::Gateway::LexinookResponse LexinookResponse;
};

}  // namespace Lexiwand::Lookups::Models
