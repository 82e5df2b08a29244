#pragma once
// Builds a collection database (Anki's collection schema 11) from its rows.

#include "AnkiPackage/CollectionFile/DatabaseMapper.h"
#include "AnkiPackage/CollectionFile/SqliteRepository.h"

#include <QString>

#include <string>
#include <vector>

namespace Lexiwand::AnkiPackage::CollectionFile {

class DatabaseReader {
public:
    // Opens the (empty or new) database file at path, creates the five tables and seven indexes and
    // inserts the col row, the notes and the cards, each table in one transaction. The connection
    // is closed when the call returns, also on failure. Throws Sql::SqliteException; tables
    // already filled stay in the file.
    static void CreateAndPopulateDatabaseTables(const QString& path, const DatabaseExtract& extract);

    // Opens (creating) the database file at path, in rollback-journal mode, without foreign keys.
    static Sql::SqliteConnection OpenDatabase(const QString& path);
    // Runs the schema scripts in order: col, notes, cards, revlog, graves, indexes.
    static void CreateSchema(Sql::SqliteConnection& connection);

    static const TableDefinition& ColTable();
    static const TableDefinition& NotesTable();
    static const TableDefinition& CardsTable();
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
