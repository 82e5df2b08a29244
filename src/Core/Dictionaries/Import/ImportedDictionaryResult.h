#pragma once
// One dictionary that an archive import installed and opened: what the list stores about it and
// the engine's word count.

#include "Core/Dictionaries/CustomDictionaryMetadata.h"

#include <QString>

namespace Lexiwand::Core::Dictionaries::Import {

class ImportedDictionaryResult {
public:
    CustomDictionaryMetadata Metadata;
    int32_t WordCount = 0;

    QString ToString() const {
        return QStringLiteral("ImportedDictionaryResult { Metadata = %1, WordCount = %2 }")
            .arg(Metadata.Identifier)
            .arg(WordCount);
    }
    friend bool operator==(const ImportedDictionaryResult&, const ImportedDictionaryResult&) = default;
};

}  // namespace Lexiwand::Core::Dictionaries::Import
