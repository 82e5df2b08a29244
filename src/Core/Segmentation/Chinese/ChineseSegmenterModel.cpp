/*
 * Defines which files make up the Chinese pack, tells whether they are present and takes them out
 * of the downloaded archive. IsInstalled looks only at presence, so Unpack has to prove the
 * content by loading the files before the base class moves the folder into place.
 */
#include "Core/Segmentation/Chinese/ChineseSegmenterModel.h"

#include "Core/Segmentation/Chinese/ChineseSegmenter.h"
#include "Core/Segmentation/ModelArchive.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <algorithm>

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
// A folder entry has no file name of its own, whatever its path ends with.
bool IsFileNamed(const ModelArchiveEntry& entry, const QString& name) {
    return entry.Type != ModelArchiveEntryType::Directory && entry.FileName() == name;
}
}  // namespace

const QStringList& ChineseSegmenterModel::RequiredFiles() {
    // One shared list, so the begin and end that IsInstalled takes from two separate calls belong
    // to the same container.
    static const QStringList files{QStringLiteral("dict.txt"), QStringLiteral("hmm.txt"), QStringLiteral("pinyin.txt")};
    return files;
}

bool ChineseSegmenterModel::IsInstalled() const {
    const QString folder = FolderPath();
    return std::all_of(RequiredFiles().begin(), RequiredFiles().end(),
                       [&](const QString& name) { return QFileInfo(folder + u'/' + name).isFile(); });
}

void ChineseSegmenterModel::Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const {
    const auto& entries = archive.Entries();
    for (const QString& name : RequiredFiles()) {
        // The first matching entry in archive order is used, and it is written under its bare name
        // because Load looks for the files directly in the folder.
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const ModelArchiveEntry& e) { return IsFileNamed(e, name); });
        if (entry == entries.end()) throw Platform::InvalidData(QStringLiteral("The archive holds no %1.").arg(name));
        Extract(archive, *entry, folder, name, token);
    }
    // The version and licence files are optional: a pack without them still installs.
    for (const ModelArchiveEntry& entry : entries) {
        if (entry.Type == ModelArchiveEntryType::Directory) continue;
        const QString name = entry.FileName();
        if (name == u"VERSION" || (name.size() >= 7 && name.startsWith(QStringLiteral("LICENSE"))))
            Extract(archive, entry, folder, name, token);
    }
    // The loaded segmenter is thrown away; the call is there for its exceptions, which make the
    // unpacking fail on a malformed file.
    ChineseSegmenter::Load(folder);
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
