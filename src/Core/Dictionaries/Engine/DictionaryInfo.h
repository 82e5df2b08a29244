#pragma once
// The description of an opened dictionary, fixed when its reader is constructed.

#include <QString>

#include <cstdint>

namespace Lexiwand::Core::Dictionaries::Engine {

class DictionaryInfo {
public:
    QString Name;           // from the dictionary, or the dictionary key when the format has none
    int32_t WordCount = 0;  // headwords as the reader counts them
    QString LangFrom;       // source language code, "" when unknown
    QString LangTo;         // target language code, "" when unknown
    QString Description;    // free text, "" when none
    QString Format;         // format identifier, e.g. "stardict-h", "cc-cedict"

    friend bool operator==(const DictionaryInfo&, const DictionaryInfo&) = default;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
