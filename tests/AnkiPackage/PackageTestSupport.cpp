/*
 * Helpers that look at finished packages from outside: SQLite and libarchive are called directly,
 * and external programs are run as child processes. The readers report failure through an empty
 * result instead of an exception, so a test sees a mismatch with its expected rows or entries.
 * RunProcess is the common base for external tools and folds a failed start, a timeout and a crash
 * into exit code -1.
 */
#include "PackageTestSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>

namespace Lexiwand::Testing {

// A file that can't be opened and a statement that can't be prepared both give an empty list, the
// same as a query without rows. Only the first statement in sql is run.
QList<QVariantList> Query(const QString& databasePath, const QString& sql) {
    QList<QVariantList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER: row << QVariant::fromValue<qint64>(sqlite3_column_int64(statement, i)); break;
                    case SQLITE_NULL: row << QVariant(); break;
                    // Floating-point and blob columns also come back as text; SQLite does the
                    // conversion.
                    default:
                        row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                        break;
                }
            }
            rows << row;
        }
    }
    // The statement must go before the connection, since sqlite3_close refuses to close while one
    // is open. Finalizing a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// All or nothing: an error in any header or entry discards the entries read so far, so a damaged
// archive can't pass as a shorter one.
std::vector<ZipEntry> ReadZip(const QString& path) {
    std::vector<ZipEntry> entries;
    archive* a = archive_read_new();
    // Only the seekable ZIP reader is enabled. It works from the central directory at the end of
    // the file, and other archive formats are rejected.
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
        archive_read_free(a);
        return entries;
    }
    archive_entry* entry = nullptr;
    int result;
    while ((result = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        ZipEntry read{QString::fromUtf8(archive_entry_pathname_utf8(entry)), {}, archive_entry_mtime(entry)};
        char buffer[65536];
        la_ssize_t count;
        while ((count = archive_read_data(a, buffer, sizeof buffer)) > 0) read.data.append(buffer, count);
        // Zero marks the end of an entry's data; a negative count is a read error.
        if (count < 0) {
            entries.clear();
            break;
        }
        entries.push_back(std::move(read));
    }
    // Only a clean end of archive keeps the entries; a header that comes back with even a warning
    // ends the loop and lands here.
    if (result != ARCHIVE_EOF) entries.clear();
    archive_read_free(a);
    return entries;
}

QStringList EntryNames(const std::vector<ZipEntry>& entries) {
    QStringList names;
    for (const ZipEntry& entry : entries) names << entry.name;
    return names;
}

ProcessResult RunProcess(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessResult result;
    // Also false when the program could not be started. exitCode then keeps its initial -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    // After a crash exitCode() has no meaning, so -1 stands in for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

ProcessResult RunChecker(const QString& packagePath, const QStringList& arguments) {
    return RunProcess(QStringLiteral("/usr/bin/python3"),
                      QStringList{SourcePath(QStringLiteral("tests/AnkiPackage/check_anki_package.py")), packagePath} +
                          arguments);
}

QStringList FilesIn(const QString& folder) {
    // Hidden and system files are listed too, so a leftover dot file shows up. Sorting by name
    // allows comparison with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace Lexiwand::Testing
