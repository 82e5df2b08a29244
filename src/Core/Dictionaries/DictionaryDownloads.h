#pragma once
// The files catalogue installs and archive imports keep in the temporary folder, and the start-up
// sweep of what an earlier run left there.
//
// A catalogue download is named after its address ("dl_" + 16 hex digits of the address's SHA-256
// + "_" + the archive's file name), so two addresses that end in the same file name never share a
// partial file, and a partial file is resumed only by a download of the same address.

#include <QDateTime>
#include <QSet>
#include <QString>

namespace Lexiwand::Core::Dictionaries {

class DictionaryDownloads {
public:
    // The name a download of `url` is kept under. Throws ArgumentError when the address's last
    // segment names no file.
    static QString FileNameFor(const QString& url);

    // Removes from `temporaryFolder` what no running work owns, i.e. what was last modified before
    // `before` (the process start): "import_*" scratch folders, finished "dl_*" archives (a finished
    // archive is unpacked in the run that fetched it), and the partial files of downloads whose name
    // is not in `wanted` (dictionaries removed or installed since). A partial file another process
    // holds locked is left alone. Never throws; what cannot be removed stays for the next start.
    static void SweepLeftovers(const QString& temporaryFolder, const QSet<QString>& wanted, const QDateTime& before);
};

}  // namespace Lexiwand::Core::Dictionaries
