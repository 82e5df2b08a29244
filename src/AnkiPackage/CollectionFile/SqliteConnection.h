#pragma once
// One SQLite connection on a database file, closed on destruction. Used by one thread at a time.

#include "AnkiPackage/CollectionFile/SqliteStatement.h"

#include <QString>

#include <memory>
#include <string>

namespace Lexiwand::AnkiPackage::CollectionFile {

class SqliteConnection {
public:
    // Opens (creating when missing) the database at path for reading and writing. Throws SqliteError.
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one or more statements that return nothing. Throws SqliteError.
    void Execute(const std::string& sql);
    std::unique_ptr<SqliteStatement> Prepare(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
