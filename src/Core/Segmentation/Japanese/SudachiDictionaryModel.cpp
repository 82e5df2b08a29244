/*
 * Turns a downloaded archive into an installed dictionary: Unpack picks the dictionary entry,
 * writes it under the fixed name that IsInstalled looks for, adds the licence texts and finally
 * opens the result.
 */
#include "Core/Segmentation/Japanese/SudachiDictionaryModel.h"

#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Core/Segmentation/ModelArchive.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

namespace Lexiwand::Core::Segmentation::Japanese {

bool SudachiDictionaryModel::IsInstalled() const { return QFileInfo::exists(DictionaryPath()); }

void SudachiDictionaryModel::Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const {
    const auto& entries = archive.Entries();
    // Prefix and suffix are matched because the middle of the name may vary: "system_core.dic"
    // fits, while "system.dic" lacks the underscore.
    const auto dictionary = std::find_if(entries.begin(), entries.end(), [](const ModelArchiveEntry& entry) {
        const QString name = entry.FileName();
        return name.startsWith(QStringLiteral("system_")) && name.endsWith(QStringLiteral(".dic"));
    });
    if (dictionary == entries.end())
        throw Platform::InvalidData(QStringLiteral("The archive holds no system_*.dic dictionary."));

    const QString dictionaryPath = Extract(archive, *dictionary, folder, QStringLiteral("system.dic"), token);
    for (const ModelArchiveEntry& entry : entries) {
        const QString name = entry.FileName();
        if (name == u"LEGAL" || name == u"LICENSE-2.0.txt") Extract(archive, entry, folder, name, token);
    }
    // Constructed for the exceptions it may throw; the object itself is dropped at the closing
    // brace.
    Sudachi::SudachiDictionary check(dictionaryPath);
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
