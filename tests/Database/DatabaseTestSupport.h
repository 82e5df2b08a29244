/*
 * Gives database tests a temporary folder, the locations a controller needs inside it, and readers
 * for files, ZIP archives and query results. DatabaseFixture installs a RecordingSink before each
 * test and detaches it afterwards, so a test can look at what was reported while it ran. Locations
 * and Path place everything under the fixture's folder except the shipped scripts, which are read
 * where they are installed.
 */
#pragma once
// A word database in a private folder, and ways to look inside it and its backup archive.

#include "Database/DatabaseController.h"
#include "Platform/CrashReporting.h"
#include "Sql/SqliteCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <map>
#include <memory>

namespace Lexiwand::Database::Testing {

// A file that cannot be opened gives the same empty array as an empty file, so check for existence
// where the difference matters.
inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces existing content. ASSERT_TRUE needs a void function,
// and its failure leaves this function but not the calling test.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every entry of a ZIP archive: name → content.
inline std::map<QString, QByteArray> ReadZip(const QString& path) {
    std::map<QString, QByteArray> entries;
    std::unique_ptr<archive, decltype(&archive_read_free)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    // Reads in blocks of 65536 bytes. An archive that cannot be opened gives an empty map, which
    // callers notice by its size.
    if (archive_read_open_filename(zip.get(), QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK) return entries;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
        QByteArray content;
        char buffer[1 << 14];
        // archive_read_data returns 0 at the end of an entry and a negative value on an error;
        // both end the loop.
        for (la_ssize_t n; (n = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0;) content.append(buffer, n);
        entries[QString::fromUtf8(archive_entry_pathname(entry))] = content;
    }
    return entries;
}

// The first column of every row, as text.
inline QStringList Column(Sql::SqliteConnection& connection, Sql::SqlText query) {
    Sql::SqliteCommand command(connection, std::move(query));
    Sql::SqliteDataReader reader = command.ExecuteReader();
    QStringList values;
    while (reader.Read()) values << (reader.IsDBNull(0) ? QStringLiteral("NULL") : reader.GetString(0));
    return values;
}

// Ids start with a timestamp of fixed length, so text order is also the order in time.
inline QStringList History(Sql::SqliteConnection& connection) {
    return Column(connection, "SELECT MigrationId FROM __EFMigrationsHistory ORDER BY MigrationId;");
}

// Captures what crash reporting receives while alive.
struct RecordingSink : Platform::ICrashSink {
    // Filled together with messages: the same index in both lists belongs to the same report.
    QStringList sources;
    QStringList messages;
    void CaptureException(const std::exception_ptr& error, const QString& source, bool) override {
        sources << source;
        messages << Platform::MessageOf(error);
    }
    void CaptureMessage(const QString&, Platform::ReportLevel) override {}
};

class DatabaseFixture : public ::testing::Test {
protected:
    // The sink is shared by the whole process, so TearDown has to detach it or later tests would
    // go on reporting into it.
    void SetUp() override { Platform::CrashReporting::SetSink(m_sink); }
    void TearDown() override { Platform::CrashReporting::SetSink(nullptr); }

    // The shipped scripts, or `migrations` when given.
    DatabaseLocations Locations(const QString& migrations = {}) const {
        // Repeated calls are harmless, since mkpath succeeds on a folder that exists.
        QDir(m_root.path()).mkpath(QStringLiteral("local"));
        QDir(m_root.path()).mkpath(QStringLiteral("temp"));
        return {Path(QStringLiteral("local/words.db")),
                migrations.isEmpty() ? DatabaseLocations::Default().MigrationsFolder : migrations,
                Path(QStringLiteral("local")), Path(QStringLiteral("temp"))};
    }
    QString Path(const QString& relative) const { return m_root.filePath(relative); }
    QString ArchivePath() const { return Path(QStringLiteral("local/words_before_2.0.zip")); }

    // QTemporaryDir deletes the folder with its content when the fixture is destroyed.
    QTemporaryDir m_root;
    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
};

}  // namespace Lexiwand::Database::Testing
