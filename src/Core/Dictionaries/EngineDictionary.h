#pragma once
// The description of one opened offline dictionary as the dictionary list shows it: its key and
// what its reader says about it.

#include "Core/Dictionaries/Engine/DictionaryInfo.h"

#include <QString>

namespace Lexiwand::Core::Dictionaries {

class EngineDictionary {
public:
    QString Identifier;  // the dictionary key
    QString Name;
    int32_t WordCount = 0;
    QString LangFrom;
    QString LangTo;
    QString Description;
    QString Format;

    static EngineDictionary From(const QString& key, const Engine::DictionaryInfo& info) {
        return {key, info.Name, info.WordCount, info.LangFrom, info.LangTo, info.Description, info.Format};
    }

    friend bool operator==(const EngineDictionary&, const EngineDictionary&) = default;
};

}  // namespace Lexiwand::Core::Dictionaries
