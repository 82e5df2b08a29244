#pragma once
// The gateway answers the dictionary list and its online dictionaries read (plain values).

#include "Utils/Gateway/CatalogDictionaryEntry.h"

#include <QString>

#include <vector>

namespace Lexiwand::Utils::Gateway {

// The vendor's dictionary catalogue.
class DictionaryCatalogResponse {
public:
    std::vector<CatalogDictionaryEntry> Dictionaries;
};

// The translation of a word's context.
class WordContextTranslateResponse {
public:
    QString TranslationHtml;  // the translated context, as HTML
};

}  // namespace Lexiwand::Utils::Gateway
