#pragma once
// The crops of card screenshots that exports made, kept in <local data>/anki_crops as
// "<screenshot name without extension>_<anything>.jpg". Blocking file operations.

#include <QString>

namespace Lexiwand::Core::SavedWords::Models {

class ScreencropExportCache {
public:
    static QString FolderPath();
    // Deletes the cached crops of one screenshot. Throws IoError when one cannot be deleted.
    static void Delete(const QString& screenshotFileName);
    // Deletes the folder with everything in it. Throws IoError when that fails.
    static void DeleteAll();
};

}  // namespace Lexiwand::Core::SavedWords::Models
