#pragma once
// Writing the one-time backup archive of the word database and putting it in place without ever
// leaving a half-written or overwritten archive behind.

#include <QString>

namespace Lexiwand::Database {

class BackupArchive {
public:
    // Creates a new ZIP at `zipPath` (fails when the file exists) holding the file `sourcePath` as
    // the deflated entry `entryName`, and flushes it to disk. Throws IoError naming the files.
    static void Write(const QString& sourcePath, const QString& entryName, const QString& zipPath);
    // Moves the file `from` to `to`; fails when `to` exists. Across file systems the file is copied
    // to the sibling `to` + ".tmp", flushed to disk and renamed into place, then `from` is deleted.
    // Throws IoError naming the files.
    static void MoveWithoutReplacing(const QString& from, const QString& to);
};

}  // namespace Lexiwand::Database
