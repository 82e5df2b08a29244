#pragma once
// The Korean analyzer's pack in <local data>/models/kiwi: the Kiwi library "libkiwi.so" at the
// root and its model files under "model".

#include "Core/Segmentation/AnalyzerModel.h"

namespace Lexiwand::Core::Segmentation::Korean {

class KiwiModel : public AnalyzerModel {
public:
    QString FolderName() const override { return QStringLiteral("kiwi"); }
    QString DownloadPath() const override { return QStringLiteral("/models/kiwi/kiwi-latest.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("kiwi-latest.zip"); }
    // Installed when the library and "model/cong.mdl" exist.
    bool IsInstalled() const override;

    QString LibraryPath() const { return FolderPath() + QStringLiteral("/libkiwi.so"); }
    QString ModelFolder() const { return FolderPath() + QStringLiteral("/model"); }

protected:
    // Extracts every file entry under its own path into `folder` (so "model/…" lands in the model
    // folder), then opens Kiwi once on the result with the configured digest and closes it again.
    // Throws InvalidData "The archive holds no libkiwi.so." when the library is not at the
    // archive's root (nothing is written), InvalidData for an entry that would leave the folder,
    // and the opening failure of Kiwi when the library or model does not work.
    void Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const override;
};

}  // namespace Lexiwand::Core::Segmentation::Korean
