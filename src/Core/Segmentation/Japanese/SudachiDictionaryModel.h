#pragma once
// The Japanese analyzer's model: the Sudachi system dictionary "system.dic" (with its LEGAL and
// licence files) in <local data>/models/sudachi.

#include "Core/Segmentation/AnalyzerModel.h"

namespace Lexiwand::Core::Segmentation::Japanese {

class SudachiDictionaryModel : public AnalyzerModel {
public:
    QString FolderName() const override { return QStringLiteral("sudachi"); }
    QString DownloadPath() const override { return QStringLiteral("/models/sudachi/sudachi-dictionary-latest-core.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("sudachi-dictionary-latest-core.zip"); }
    // Installed when "system.dic" exists in the folder.
    bool IsInstalled() const override;
    QString DictionaryPath() const { return FolderPath() + QStringLiteral("/system.dic"); }

protected:
    // Extracts the first entry named "system_*.dic" (at any depth) as "system.dic" and every entry
    // named "LEGAL" or "LICENSE-2.0.txt" into `folder`, then opens the dictionary once to check it.
    // Throws InvalidData "The archive holds no system_*.dic dictionary." when there is none, and
    // the dictionary's own failure when it does not open.
    void Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const override;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese
