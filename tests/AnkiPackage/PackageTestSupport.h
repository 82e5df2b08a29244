#pragma once
// Reading back what the Anki package writer produced, independently of the writer's own code.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace Lexiwand::Testing {

// Every row of a query on an SQLite file; integers come back as qint64, text as QString.
QList<QVariantList> Query(const QString& databasePath, const QString& sql);

struct ZipEntry {
    QString name;
    QByteArray data;
    qint64 modified = 0;  // Unix seconds
};
// The entries of a ZIP archive in their order; empty when it is no readable ZIP archive.
std::vector<ZipEntry> ReadZip(const QString& path);
QStringList EntryNames(const std::vector<ZipEntry>& entries);

struct ProcessResult {
    int exitCode = -1;
    QString output;  // standard output and standard error
};
ProcessResult RunProcess(const QString& program, const QStringList& arguments, int timeoutMs = 120000);

// Runs tests/AnkiPackage/check_anki_package.py on a package with optional extra arguments.
ProcessResult RunChecker(const QString& packagePath, const QStringList& arguments = {});

// Files in a folder (names only), for "nothing left behind" checks.
QStringList FilesIn(const QString& folder);

}  // namespace Lexiwand::Testing
