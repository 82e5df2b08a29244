#pragma once
// The four JSON columns of the collection's col row in Anki's collection format: conf, models,
// decks and dconf. Members keep Anki's order and are all written, absent values as null.

#include "AnkiPackage/AnkiCollection.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Lexiwand::AnkiPackage::CollectionFile {

class JsonColumns {
public:
    // conf: the collection configuration with `currentModelId` as the current note type.
    static nlohmann::ordered_json Configuration(int64_t currentModelId);
    // models: note type id -> note type, in insertion order.
    static nlohmann::ordered_json Models(const AnkiCollection& collection);
    // decks: deck id -> deck, in insertion order; every deck uses the options group 1.
    static nlohmann::ordered_json Decks(const AnkiCollection& collection);
    // dconf: the single options group 1.
    static nlohmann::ordered_json DecksConfiguration();

    // Compact UTF-8 JSON text; non-ASCII characters and the HTML-significant characters
    // < > & ' + ` inside strings are written as \u escapes.
    static std::string Serialize(const nlohmann::ordered_json& value);

    // A 32-bit float as the shortest decimal that reads back to the same float, without a ".0"
    // for whole numbers (1.3f gives 1.3, 10.0f gives 10).
    static nlohmann::ordered_json Float32(float value);
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
