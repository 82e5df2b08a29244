#pragma once
// Turns a user's archive (".7z", ".zip", ".rar", also a multi-volume RAR set) into installed
// dictionaries: finds the volumes, unpacks into a scratch folder, finds every folder the engine can
// read, copies each into "content" under an identifier of its own and has the engine open it.
//
// Threads: ImportFromArchiveAsync continues on the awaiting thread's context between steps and
// calls the start and failure callbacks there; extraction, folder walks, probes, size sums and
// copies run on pool threads. Extraction progress is reported from the pool thread (the sink posts
// it where it belongs). One import at a time per content folder.
// Failures: the whole import ends with IncompleteArchiveSetException, UnreadableArchiveException,
// NoDictionariesInArchiveException, or a Platform::IoError for disk errors, the escape guard and
// the size caps; the scratch folder is always removed. A failure of one dictionary is reported
// and passed to the failure callback; the others go on.

#include "Core/Dictionaries/Engine/ScanProgress.h"
#include "Core/Dictionaries/Import/ImportedDictionaryResult.h"
#include "Platform/Tasks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries {
class DictionaryEngineService;
}

namespace Lexiwand::Core::Dictionaries::Import {

class CustomDictionaryImportService {
public:
    struct Callbacks {
        std::function<void(const QString& identifier, const QString& folderName)> Started;
        std::function<void(const QString& identifier, const QString& message)> Failed;
        Engine::ProgressCallback ExtractionProgress;
        std::function<Engine::ProgressCallback(const QString& identifier)> IndexingProgress;
        // Whether `identifier` belongs to a dictionary imported from somewhere other than `source`
        // (the archive's file name and the folder's path inside it): such an identifier is not
        // reused, the folder gets a numbered one instead. Absent: nothing is taken.
        std::function<bool(const QString& identifier, const QString& source)> IsTaken;
    };
    struct FoundFolder {
        QString Path;
        QString Name;
        friend bool operator==(const FoundFolder&, const FoundFolder&) = default;
    };

    // engine: the service whose content folder receives the dictionaries. temporaryFolder: where the
    // scratch folder goes (empty: the program's temporary folder).
    explicit CustomDictionaryImportService(std::shared_ptr<DictionaryEngineService> engine, QString temporaryFolder = {});

    // ".7z", ".zip", ".rar".
    static const QStringList& FileTypes();

    // The results in the order the folders were found; empty when every dictionary failed.
    Platform::Task<std::vector<ImportedDictionaryResult>> ImportFromArchiveAsync(QString archivePath,
                                                                                 Callbacks callbacks = {});

    // The archive's file name without its last extension, every character that is not a letter,
    // mark, digit, "_" or "-" replaced by "_" (my dict.part1.rar → my_dict_part1).
    static QString BaseNameOf(const QString& fileName);
    // "custom_" + the name made safe and trimmed of "_" ("dict" when nothing is left), short
    // enough to be a file name.
    static QString SanitizeFolderName(const QString& name);
    // Every folder at or below root that the engine can read: the root as rootName, the others by
    // their own name, parents before children.
    static std::vector<FoundFolder> FindDictionaryFolders(const QString& root, const QString& rootName);
    // Copies the files and folders of source into destination (created, files overwritten); links
    // are not followed.
    static void CopyDirectory(const QString& source, const QString& destination);
    // Removes the folder, retrying after 150 ms, 400 ms and 1 s while it cannot be removed.
    static Platform::Task<void> DeleteDirectoryWithRetryAsync(QString path);
    // The sum of the file sizes below folder, in MB rounded to 2 decimals (halves to even).
    static double FolderSizeMB(const QString& folder);
    static double BytesToMB(qint64 bytes);

private:
    Platform::Task<bool> InstallFolderAsync(const FoundFolder& folder, const QString& identifier, const QString& source,
                                            bool movable,
                                            const QString& archiveName, double archiveSizeMB,
                                            const Callbacks& callbacks,
                                            std::vector<ImportedDictionaryResult>& results);

    std::shared_ptr<DictionaryEngineService> m_engine;
    QString m_temporaryFolder;
};

}  // namespace Lexiwand::Core::Dictionaries::Import
