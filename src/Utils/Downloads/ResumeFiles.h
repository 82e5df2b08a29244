#pragma once
// Names of the files a resumable download leaves beside its target while it is incomplete.

#include <QString>

namespace Lexiwand::Utils::Downloads {

class ResumeFiles {
public:
    // The partly downloaded data: the target's full path + ".partial".
    static QString PartialPath(const QString& targetPath);
    // What the server said about the partial data (for resuming): PartialPath + ".meta".
    static QString MetaPath(const QString& targetPath);
};

}  // namespace Lexiwand::Utils::Downloads
