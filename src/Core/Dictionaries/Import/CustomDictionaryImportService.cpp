/*
 * Carries an archive through unpacking, folder search and installation, with
 * ImportFromArchiveAsync as the driver and InstallFolderAsync run once per folder found. The
 * archive goes into a uniquely named scratch folder, the engine's Looks probe picks the folders,
 * and these are installed one after another, so the names already handed out and the results list
 * need no locking. Errors before the install loop end the import, while a failed copy, indexing or
 * metadata read drops one folder and lets the loop go on. Removal of the scratch folder is
 * attempted after success and failure alike, before an error is rethrown.
 */
#include "Core/Dictionaries/Import/CustomDictionaryImportService.h"

#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Import/NoDictionariesInArchiveException.h"
#include "Helpers/Archives/ArchiveExtractor.h"
#include "Helpers/Archives/ArchiveVolumes.h"
#include "Helpers/Numeric.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <algorithm>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <chrono>

namespace Lexiwand::Core::Dictionaries::Import {

using Platform::Task;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;

namespace {

// Anything but a letter, nonspacing mark, decimal digit, connector punctuation or "-".
const QRegularExpression& SafeIdentifierRegex() {
    // Matches one character at a time, so a run of unsafe characters becomes an equally long run
    // of "_": "a (b)" turns into "a__b_".
    static const QRegularExpression regex(QStringLiteral("[^\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\-]"));
    return regex;
}

// Identifiers are folder names: kept well below NAME_MAX (255 bytes) so that a "_2" suffix and the
// engine's own files beside them still fit.
constexpr qsizetype kMaxIdentifierBytes = 200;

// Cuts to a byte budget without splitting a character. With maxBytes 5, three Cyrillic letters of
// 2 bytes each give two letters: the third would bring the total from 4 to 6.
QString TruncateUtf8(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes) return text;
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is measured and appended as one unit; half a pair has no valid UTF-8
        // form.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = text.mid(i, length).toUtf8().size();
        // Stops at the first character that does not fit instead of trying shorter ones after it,
        // so the result stays a prefix of the text.
        if (bytes + size > maxBytes) break;
        result += text.mid(i, length);
        bytes += size;
        i += length;
    }
    return result;
}

// A tag of nothing but blanks counts as missing; any other tag is returned as it came, blanks
// around it included.
QString OrUnd(const QString& tag) { return tag.trimmed().isEmpty() ? QStringLiteral("und") : tag; }

void ReportDictionaryFailure(const QString& identifier, const QString& folderName, const QString& archiveName,
                             const QString& stage, const std::exception_ptr& error) {
    CrashReports::CaptureException(error, [&](CrashScope& scope) {
        scope.SetTag(QStringLiteral("dictionary_import_stage"), stage);
        scope.SetExtra(QStringLiteral("dictionary_identifier"), identifier);
        scope.SetExtra(QStringLiteral("dictionary_folder"), folderName);
        scope.SetExtra(QStringLiteral("archive_name"), archiveName);
    });
}

}  // namespace

NoDictionariesInArchiveException::NoDictionariesInArchiveException()
    : Platform::Exception([] {
          // The base class takes the message in its constructor, so the text is looked up in a
          // lambda that runs before the base is built.
          QString text = Platform::AppHandles::ResourceLoader().GetString(
              QStringLiteral("DictionaryInfo_ErrorNoDictionariesFoundInArchive"));
          // An empty lookup result must not become an empty message, hence the English fallback.
          return text.isEmpty() ? QStringLiteral("No dictionaries were found in this archive.") : text;
      }()) {}

CustomDictionaryImportService::CustomDictionaryImportService(std::shared_ptr<DictionaryEngineService> engine,
                                                             QString temporaryFolder)
    : m_engine(std::move(engine)),
      m_temporaryFolder(temporaryFolder.isEmpty() ? Helpers::PackageHelper::TemporaryFolderPath()
                                                  : std::move(temporaryFolder)) {}

const QStringList& CustomDictionaryImportService::FileTypes() {
    static const QStringList types{QStringLiteral(".7z"), QStringLiteral(".zip"), QStringLiteral(".rar")};
    return types;
}

QString CustomDictionaryImportService::BaseNameOf(const QString& fileName) {
    QString base = QFileInfo(fileName).fileName();
    // A dot in first place is not taken for the start of an extension: ".zip" keeps its text and
    // ends as "_zip", not as an empty name.
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0) base.truncate(dot);
    // Replacing comes before cutting because it changes the byte count: a 3-byte symbol becomes a
    // 1-byte "_".
    return TruncateUtf8(base.replace(SafeIdentifierRegex(), QStringLiteral("_")), kMaxIdentifierBytes);
}

QString CustomDictionaryImportService::SanitizeFolderName(const QString& name) {
    QString safe = QString(name).replace(SafeIdentifierRegex(), QStringLiteral("_"));
    // Trims "_" from both ends by moving two indexes inwards; those in the middle stay. "[My]
    // dict!" is "_My__dict_" at this point and ends as "custom_My__dict". A name of nothing but
    // "_" leaves start equal to end, so the text is empty.
    qsizetype start = 0, end = safe.size();
    while (start < end && safe.at(start) == u'_') ++start;
    while (end > start && safe.at(end - 1) == u'_') --end;
    safe = safe.mid(start, end - start);
    if (safe.isEmpty()) safe = QStringLiteral("dict");
    // The 7 is the length of "custom_", so prefix and name together stay within
    // kMaxIdentifierBytes. A number against duplicates is added later by the import loop, on top
    // of this limit.
    return QStringLiteral("custom_") + TruncateUtf8(safe, kMaxIdentifierBytes - 7);
}

std::vector<CustomDictionaryImportService::FoundFolder> CustomDictionaryImportService::FindDictionaryFolders(
    const QString& root, const QString& rootName) {
    std::vector<FoundFolder> found;
    // The iterator yields what lies below root but not root itself, so root is probed separately.
    // It is listed under rootName because its own name is that of the scratch folder.
    if (Engine::DictionaryEngine::Looks(root)) found.push_back({root, rootName});
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink()) continue;
        // The walk goes on below a match, so a dictionary folder inside another one is found too;
        // the import loop relies on seeing both when it decides what may be moved.
        if (Engine::DictionaryEngine::Looks(path)) found.push_back({path, it.fileName()});
    }
    return found;
}

// Copies the files of one level, then calls itself for each subfolder. The first error throws and
// leaves what was copied so far in place.
void CustomDictionaryImportService::CopyDirectory(const QString& source, const QString& destination) {
    if (!QDir().mkpath(destination)) throw Platform::IoError(QStringLiteral("Cannot create ") + destination);
    const QDir from(source);
    for (const QFileInfo& file : from.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString target = destination + u'/' + file.fileName();
        // QFile::copy refuses to overwrite, so an older file has to go first. The result is not
        // checked here: if the file is still there, the copy below fails and throws.
        QFile::remove(target);
        QFile in(file.absoluteFilePath());
        if (!in.copy(target))
            throw Platform::IoError(QStringLiteral("Cannot copy %1 to %2: %3").arg(file.absoluteFilePath(), target, in.errorString()));
    }
    for (const QFileInfo& folder : from.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        CopyDirectory(folder.absoluteFilePath(), destination + u'/' + folder.fileName());
}

// The path is taken by value so that the coroutine owns it across its suspensions.
Task<void> CustomDictionaryImportService::DeleteDirectoryWithRetryAsync(QString path) {
    using namespace std::chrono_literals;
    // Three waits mean up to four attempts, with 1.55 s of waiting in total before giving up.
    const std::chrono::milliseconds delays[] = {150ms, 400ms, 1000ms};
    for (int attempt = 0;; ++attempt) {
        const bool removed = co_await Platform::RunOnPool([path] { return QDir(path).removeRecursively(); });
        if (removed && !QFileInfo::exists(path)) co_return;
        // Tested before the wait, which also keeps the index into delays at 0 to 2.
        if (attempt == 3) throw Platform::IoError(QStringLiteral("Cannot delete the folder ") + path);
        co_await Platform::Delay(delays[attempt]);
    }
}

// One MB is 1024 * 1024 bytes here: 1,572,864 bytes give 1.5, and 1,179,648 bytes are exactly
// 1.125, which the rounding to even turns into 1.12.
double CustomDictionaryImportService::BytesToMB(qint64 bytes) {
    return Helpers::RoundHalfToEven(double(bytes) / 1'048'576.0, 2);
}

// Adds up whole bytes and converts once at the end, so many small files do not each lose their
// share to rounding.
double CustomDictionaryImportService::FolderSizeMB(const QString& folder) {
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return BytesToMB(bytes);
}

Task<std::vector<ImportedDictionaryResult>> CustomDictionaryImportService::ImportFromArchiveAsync(QString archivePath,
                                                                                                  Callbacks callbacks) {
    const QStringList volumes = Helpers::Archives::ArchiveVolumes::Resolve(archivePath);
    const QString archiveName = QFileInfo(archivePath).fileName();
    const QString baseName = BaseNameOf(archiveName);
    // The random part gives two imports of equally named archives separate folders. The name stays
    // below 255 bytes: at most 200 for baseName plus 16 for the rest.
    const QString scratch = m_temporaryFolder + QStringLiteral("/import_") + baseName + u'_' +
                            QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (!QDir().mkpath(scratch)) throw Platform::IoError(QStringLiteral("Cannot create ") + scratch);

    std::vector<ImportedDictionaryResult> results;
    std::exception_ptr failure;
    // A catch block cannot contain co_await, so the error is stored, the scratch folder is removed
    // with an await after the block, and the error is rethrown last.
    try {
        struct Found {
            std::vector<FoundFolder> Folders;
            double ArchiveSizeMB = 0;
        };
        // The lambda captures copies of what it needs, because it runs on a pool thread; the
        // callback for extraction progress is called from there as well.
        const Found found = co_await Platform::RunOnPool([volumes, scratch, baseName, progress = callbacks.ExtractionProgress] {
            // Completeness is checked before unpacking, so a set with a missing volume fails
            // before files are written to the scratch folder.
            Helpers::Archives::ArchiveVolumes::EnsureComplete(volumes);
            Helpers::Archives::ArchiveExtractor::Extract(volumes, scratch, progress);
            Found result{FindDictionaryFolders(scratch, baseName)};
            qint64 bytes = 0;
            // Sums the archive volumes themselves, not the unpacked files; each dictionary of the
            // archive is later given this same total.
            for (const QString& volume : volumes) bytes += QFileInfo(volume).size();
            result.ArchiveSizeMB = BytesToMB(bytes);
            return result;
        });
        if (found.Folders.empty()) throw NoDictionariesInArchiveException();

        // Two folders with the same name, of one archive or of unrelated ones ("dict" is common),
        // get identifiers of their own instead of one silently replacing the other; the same folder
        // of the same archive imported again replaces its earlier copy.
        QSet<QString> used;
        for (const FoundFolder& folder : found.Folders) {
            // The path is taken relative to the scratch folder to keep its random name out of the
            // source. The same archive imported again therefore yields the same text, which
            // IsTaken needs to recognise it.
            const QString source = archiveName + u'/' + QDir(scratch).relativeFilePath(folder.Path);
            const QString base = SanitizeFolderName(folder.Name);
            QString identifier = base;
            // Tries "custom_dict", "custom_dict_2", "custom_dict_3" and so on until a name is free
            // both in this import and for IsTaken. Names are compared case-folded, since "Dict"
            // and "dict" would be one folder on a file system that ignores case.
            for (int n = 2; used.contains(identifier.toCaseFolded()) ||
                            (callbacks.IsTaken && callbacks.IsTaken(identifier, source));
                 ++n)
                identifier = base + u'_' + QString::number(n);
            used.insert(identifier.toCaseFolded());
            // A folder that holds no other found folder may be moved instead of copied.
            const bool movable = std::none_of(found.Folders.begin(), found.Folders.end(), [&](const FoundFolder& other) {
                // The added "/" keeps a sibling such as "a/dict2" from counting as a child of
                // "a/dict". Parents are installed first, so moving one would carry its nested
                // dictionary away before that one's turn.
                return other.Path.startsWith(folder.Path + u'/');
            });
            // The returned bool is not needed: a folder that failed has been reported by then and
            // added nothing to results.
            co_await InstallFolderAsync(folder, identifier, source, movable, archiveName, found.ArchiveSizeMB, callbacks,
                                        results);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await Platform::RunOnPool([scratch] { QDir(scratch).removeRecursively(); });
    } catch (...) {
        // a scratch folder left behind is swept at the next start (DictionaryDownloads)
    }
    if (failure) std::rethrow_exception(failure);
    co_return results;
}

// Works in three stages: files into place, opening in the engine, reading back the description. A
// failure in one of them goes through fail and returns false, and a result is added after all
// three have succeeded. The reference parameters stay valid because the caller awaits this task at
// once.
Task<bool> CustomDictionaryImportService::InstallFolderAsync(const FoundFolder& folder, const QString& identifier,
                                                            const QString& source, bool movable,
                                                            const QString& archiveName, double archiveSizeMB,
                                                            const Callbacks& callbacks,
                                                            std::vector<ImportedDictionaryResult>& results) {
    if (callbacks.Started) callbacks.Started(identifier, folder.Name);
    auto fail = [&](const QString& stage, const std::exception_ptr& error) {
        ReportDictionaryFailure(identifier, folder.Name, archiveName, stage, error);
        if (callbacks.Failed) callbacks.Failed(identifier, DictionaryEngineService::DescribeLoadFailure(error));
    };
    const QString destination = m_engine->ContentFolder() + u'/' + identifier;

    std::exception_ptr error;
    try {
        if (co_await Platform::RunOnPool([destination] { return QFileInfo::exists(destination); })) {
            // The engine closes the dictionary before its folder is deleted, so that it is not
            // left working with files that disappear.
            co_await m_engine->CloseAsync(identifier);
            co_await DeleteDirectoryWithRetryAsync(destination);
        }
        // The scratch folder is thrown away afterwards: on one file system a rename puts the files
        // in place at once; across file systems (or when it fails) they are copied. The content
        // folder is made first: before a profile's first dictionary there is none, and a rename
        // into a missing folder fails.
        co_await Platform::RunOnPool([source = folder.Path, destination, movable] {
            const QString content = QFileInfo(destination).absolutePath();
            if (!QDir().mkpath(content)) throw Platform::IoError(QStringLiteral("Cannot create ") + content);
            // A folder that is not movable skips the rename through the short circuit and is
            // copied, which leaves its nested folders in scratch for their own turn.
            if (!movable || !QDir().rename(source, destination)) CopyDirectory(source, destination);
        });
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        fail(QStringLiteral("copying files into place"), error);
        co_return false;
    }

    try {
        // IndexingProgress is a factory: it is asked once per identifier for the callback that
        // receives this dictionary's progress. Without it the engine gets an empty callback.
        co_await m_engine->OpenAsync(identifier, callbacks.IndexingProgress ? callbacks.IndexingProgress(identifier)
                                                                            : Engine::ProgressCallback{});
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        fail(QStringLiteral("indexing"), error);
        co_return false;
    }

    std::optional<EngineDictionary> described;
    // Name, languages and word count come from the engine's own list, so this search has to follow
    // a successful OpenAsync.
    for (const EngineDictionary& dictionary : m_engine->Describe())
        if (dictionary.Identifier == identifier) described = dictionary;
    if (!described) {
        // The exception is built without being thrown, so that this case takes the same reporting
        // path as caught errors.
        fail(QStringLiteral("reading metadata"),
             std::make_exception_ptr(Platform::InvalidOperation(
                 QStringLiteral("The engine reported no dictionary named '") + identifier + QStringLiteral("' after opening it."))));
        co_return false;
    }

    CustomDictionaryMetadata metadata;
    metadata.Identifier = identifier;
    metadata.Name = described->Name;
    // A blank description is replaced by a generated one; 1200 words give "User-imported
    // dictionary (1200 words)".
    metadata.Description = described->Description.trimmed().isEmpty()
                               ? QStringLiteral("User-imported dictionary (%1 words)").arg(described->WordCount)
                               : described->Description;
    metadata.LangFromTag = OrUnd(described->LangFrom);
    metadata.LangToTag = OrUnd(described->LangTo);
    metadata.WordCount = described->WordCount;
    metadata.ArchiveSizeMB = archiveSizeMB;
    metadata.Source = source;
    // Measured where the files now are: a moved scratch folder is gone.
    metadata.TotalSizeMB = co_await Platform::RunOnPool([destination] { return FolderSizeMB(destination); });
    results.push_back({std::move(metadata), described->WordCount});
    co_return true;
}

}  // namespace Lexiwand::Core::Dictionaries::Import
