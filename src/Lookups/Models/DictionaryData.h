#pragma once
// The answer of one dictionary to one lookup (Dictionary::GetDataAsync). A dictionary that finds
// nothing answers no object at all (a null DictionaryDataPtr), never an empty one, so a card tells
// "nothing found" from an answer by the pointer alone.
//
// Answers are immutable once returned and shared (the online dictionaries hand the same object to
// every lookup answered from their cache): read them on any thread, never change them. The online
// kinds are TranslatorData and LexinookData; tell them apart with dynamic_cast or SourceKind.

#include "Core/Dictionaries/Engine/Article.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Lexiwand::Lookups::Models {

class DictionaryData {
public:
    virtual ~DictionaryData() = default;

    // "Translator", "Lexinook", or the offline dictionary's own identifier.
    QString DictionaryIdentifier;
    // The online answer as text; nothing for offline results.
    std::optional<QString> Text;
    // The offline dictionary's article (at least one section); nothing for online answers.
    std::optional<Core::Dictionaries::Engine::Article> Article;
    // 0 offline article, 1 online answer.
    int32_t SourceKind = 0;
};

using DictionaryDataPtr = std::shared_ptr<const DictionaryData>;

}  // namespace Lexiwand::Lookups::Models
