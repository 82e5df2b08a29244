#pragma once
// What the dictionary list stores about a dictionary the user imported from an archive.

#include <QString>

#include <cstdint>
#include <optional>

namespace Lexiwand::Core::Dictionaries {

class CustomDictionaryMetadata {
public:
    QString Identifier;  // its folder name under "content"
    std::optional<QString> Name;
    std::optional<QString> Description;
    std::optional<QString> LangFromTag;  // "und" when unknown
    std::optional<QString> LangToTag;
    int32_t WordCount = 0;
    double ArchiveSizeMB = 0;
    double TotalSizeMB = 0;
    // Where it came from: the archive's file name and the folder's path inside it ("dict.zip/dict");
    // absent for imports made before this was recorded.
    std::optional<QString> Source;

    friend bool operator==(const CustomDictionaryMetadata&, const CustomDictionaryMetadata&) = default;
};

}  // namespace Lexiwand::Core::Dictionaries
