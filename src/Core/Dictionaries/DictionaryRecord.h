#pragma once
// One entry of the stored dictionary list ("dictionaries.json"): identity, the two flags and the
// metadata that rebuilds the model without the network.

#include "Core/Dictionaries/CustomDictionaryMetadata.h"
#include "Utils/Gateway/CatalogDictionaryEntry.h"

#include <QString>

#include <optional>

namespace Lexiwand::Core::Dictionaries {

class DictionaryRecord {
public:
    QString Identifier;
    bool IsEnabled = false;
    bool IsReady = false;
    std::optional<CustomDictionaryMetadata> Custom;               // user-imported dictionaries
    std::optional<Utils::Gateway::CatalogDictionaryEntry> Catalog;  // catalogue dictionaries

    friend bool operator==(const DictionaryRecord&, const DictionaryRecord&) = default;
};

}  // namespace Lexiwand::Core::Dictionaries
