/*
 * Checks whether the Kiwi pack is on disk and unpacks a downloaded archive into a folder.
 * Unpacking ends with a trial opening, so a pack whose library or model does not open makes Unpack
 * throw after its files have been extracted.
 */
#include "Core/Segmentation/Korean/KiwiModel.h"

#include "Core/Segmentation/Korean/Kiwi.h"
#include "Core/Segmentation/Korean/KiwiLibraryConfig.h"
#include "Core/Segmentation/ModelArchive.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

namespace Lexiwand::Core::Segmentation::Korean {

// Tests only that the two paths exist; the digest and the other model files play no part here.
bool KiwiModel::IsInstalled() const {
    return QFileInfo::exists(LibraryPath()) && QFileInfo::exists(ModelFolder() + QStringLiteral("/cong.mdl"));
}

void KiwiModel::Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const {
    const auto& entries = archive.Entries();
    // Looking through the entry list before the first extraction means an archive without the
    // library leaves the folder untouched.
    const bool hasLibrary =
        std::any_of(entries.begin(), entries.end(), [](const ModelArchiveEntry& entry) { return entry.Path == u"libkiwi.so"; });
    if (!hasLibrary) throw Platform::InvalidData(QStringLiteral("The archive holds no libkiwi.so."));

    for (const ModelArchiveEntry& entry : entries) {
        if (entry.Type == ModelArchiveEntryType::Directory || entry.Path.endsWith(u'/')) continue;
        Extract(archive, entry, folder, entry.Path, token);
    }
    // The paths come from `folder`, not from LibraryPath(), because the files under test are the
    // ones just extracted there.
    Kiwi check(folder + QStringLiteral("/libkiwi.so"), folder + QStringLiteral("/model"), KiwiLibraryConfig::Load().LibrarySha256);
    check.Dispose();
}

}  // namespace Lexiwand::Core::Segmentation::Korean
