#pragma once
// The gateway answers the dictionary list and its online dictionaries read (plain values).

#include "Utils/Gateway/CatalogDictionaryEntry.h"

#include <QString>

#include <cstdint>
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

// The translation of one paragraph of a screen.
class ParagraphTranslateResponse {
public:
    QString Translation;
};

// One line of a streamed screen translation: the translation of the paragraph at Index of the
// request's list.
class ScreenTranslateItem {
public:
    int32_t Index = 0;
    QString Translation;
};

}  // namespace Lexiwand::Utils::Gateway
