#pragma once
// One entry of a model archive, as listed when the archive is opened.

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Segmentation {

enum class ModelArchiveEntryType { File, Directory, Link, Other };

struct ModelArchiveEntry {
    int Index = 0;  // position in the archive's listing
    QString Path;   // the entry's path inside the archive, "/"-separated
    int64_t Size = 0;
    ModelArchiveEntryType Type = ModelArchiveEntryType::File;

    // The last component of Path ("system_core.dic" for "sub/system_core.dic").
    QString FileName() const {
        QString path = Path;
        while (path.endsWith(u'/')) path.chop(1);
        return path.mid(path.lastIndexOf(u'/') + 1);
    }
};

}  // namespace Lexiwand::Core::Segmentation
