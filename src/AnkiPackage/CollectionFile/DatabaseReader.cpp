/*
 * Creates the collection database and fills it in one call: open the file, create tables and
 * indexes, then insert the col row, the notes and the cards. Three lists have to agree for a
 * table: the columns of its INSERT, the numbered placeholders, and the values that ValuesOf
 * returns for its row type. Values are matched by position, so a new column means changing all
 * three together with the CREATE TABLE text and the row struct.
 */
#include "AnkiPackage/CollectionFile/DatabaseReader.h"

#include "Sql/SqlLiteral.h"
#include "Sql/SqliteCommand.h"

namespace Lexiwand::AnkiPackage::CollectionFile {

namespace {

constexpr Sql::SqlLiteral kColTable = R"(CREATE TABLE IF NOT EXISTS [col] (
    [id] integer primary key,
    [crt] integer not null,
    [mod] integer not null,
    [scm] integer not null,
    [ver] integer not null,
    [dty] integer not null,
    [usn] integer not null,
    [ls] integer not null,
    [conf] text not null,
    [models] text not null,
    [decks] text not null,
    [dconf] text not null,
    [tags] text not null
);)";

// SQLite's integer affinity on sfld converts text that looks like a whole number, so a sort field
// "42" is stored as the integer 42, while "cat" stays text.
constexpr Sql::SqlLiteral kNotesTable = R"(CREATE TABLE IF NOT EXISTS [notes] (
    [id] integer primary key,
    [guid] text not null,
    [mid] integer not null,
    [mod] integer not null,
    [usn] integer not null,
    [tags] text not null,
    [flds] text not null,
    [sfld] integer not null,
    [csum] integer not null,
    [flags] integer not null,
    [data] text not null
);)";

constexpr Sql::SqlLiteral kCardsTable = R"(CREATE TABLE IF NOT EXISTS [cards] (
    [id] integer primary key,
    [nid] integer not null,
    [did] integer not null,
    [ord] integer not null,
    [mod] integer not null,
    [usn] integer not null,
    [type] integer not null,
    [queue] integer not null,
    [due] integer not null,
    [ivl] integer not null,
    [factor] integer not null,
    [reps] integer not null,
    [lapses] integer not null,
    [left] integer not null,
    [odue] integer not null,
    [odid] integer not null,
    [flags] integer not null,
    [data] text not null
);)";

constexpr Sql::SqlLiteral kRevLogTable = R"(CREATE TABLE IF NOT EXISTS [revlog] (
    [id] integer primary key,
    [cid] integer not null,
    [usn] integer not null,
    [ease] integer not null,
    [ivl] integer not null,
    [lastIvl] integer not null,
    [factor] integer not null,
    [time] integer not null,
    [type] integer not null
);)";

constexpr Sql::SqlLiteral kGravesTable = R"(CREATE TABLE IF NOT EXISTS [graves] (
    [usn] integer not null,
    [oid] integer not null,
    [type] integer not null
);)";

// Unlike the tables, the indexes are created without IF NOT EXISTS, so running the schema a second
// time on the same file fails. This is why the file must start out empty or missing.
constexpr Sql::SqlLiteral kIndexes = R"(CREATE INDEX ix_cards_nid ON cards (nid);
CREATE INDEX ix_cards_sched ON cards (did, queue, due);
CREATE INDEX ix_cards_usn ON cards (usn);
CREATE INDEX ix_notes_csum ON notes (csum);
CREATE INDEX ix_notes_usn ON notes (usn);
CREATE INDEX ix_revlog_cid ON revlog (cid);
CREATE INDEX ix_revlog_usn ON revlog (usn);)";

SqlValue I(int64_t value) { return SqlValue::FromInt64(value); }

std::vector<SqlValue> ValuesOf(const ColRow& r) {
    // The text members convert to SqlValue by themselves, while the integers go through I(), which
    // names the 64-bit conversion. The order is that of @p0 to @p12.
    return {I(r.id), I(r.crt), I(r.mod), I(r.scm), I(r.ver), I(r.dty), I(r.usn), I(r.ls),
            r.conf,  r.models, r.decks, r.dconf, r.tags};
}

std::vector<SqlValue> ValuesOf(const NoteRow& r) {
    // Eleven values for @p0 to @p10. The text columns sit between the integers, so a shifted entry
    // would bind text to an integer column, which SQLite accepts without an error.
    return {I(r.id), r.guid, I(r.mid), I(r.mod), I(r.usn), r.tags, r.flds, r.sfld, I(r.csum), I(r.flags), r.data};
}

std::vector<SqlValue> ValuesOf(const CardRow& r) {
    // Eighteen values for @p0 to @p17, all integers but the last; a swapped pair would go
    // unnoticed by both compiler and database.
    return {I(r.id),    I(r.nid),    I(r.did),  I(r.ord),    I(r.mod),  I(r.usn),  I(r.type), I(r.queue), I(r.due),
            I(r.ivl),   I(r.factor), I(r.reps), I(r.lapses), I(r.left), I(r.odue), I(r.odid), I(r.flags), r.data};
}

}  // namespace

Sql::SqliteConnection DatabaseReader::OpenDatabase(const QString& path) {
    // A rollback journal: the file is archived as it is once closed.
    Sql::SqliteConnection connection({path, Sql::SqliteJournalMode::Delete, std::chrono::milliseconds(0), false});
    connection.Open();
    return connection;
}

void DatabaseReader::CreateSchema(Sql::SqliteConnection& connection) {
    // The indexes have to come last, because CREATE INDEX fails when its table does not exist yet.
    for (Sql::SqlLiteral script : {kColTable, kNotesTable, kCardsTable, kRevLogTable, kGravesTable, kIndexes})
        Sql::SqliteCommand(connection, script).ExecuteNonQuery();
}

const TableDefinition& DatabaseReader::ColTable() {
    // A local static is initialised once even when several threads arrive together, which matters
    // because packages may be written in parallel.
    static const TableDefinition table{"INSERT INTO [col] ([id],[crt],[mod],[scm],[ver],[dty],[usn],[ls],[conf],[models],"
                                       "[decks],[dconf],[tags]) VALUES (@p0,@p1,@p2,@p3,@p4,@p5,@p6,@p7,@p8,@p9,@p10,"
                                       "@p11,@p12)"};
    return table;
}

const TableDefinition& DatabaseReader::NotesTable() {
    static const TableDefinition table{"INSERT INTO [notes] ([id],[guid],[mid],[mod],[usn],[tags],[flds],[sfld],[csum],"
                                       "[flags],[data]) VALUES (@p0,@p1,@p2,@p3,@p4,@p5,@p6,@p7,@p8,@p9,@p10)"};
    return table;
}

const TableDefinition& DatabaseReader::CardsTable() {
    static const TableDefinition table{"INSERT INTO [cards] ([id],[nid],[did],[ord],[mod],[usn],[type],[queue],[due],"
                                       "[ivl],[factor],[reps],[lapses],[left],[odue],[odid],[flags],[data]) VALUES "
                                       "(@p0,@p1,@p2,@p3,@p4,@p5,@p6,@p7,@p8,@p9,@p10,@p11,@p12,@p13,@p14,@p15,@p16,"
                                       "@p17)"};
    return table;
}

void DatabaseReader::CreateAndPopulateDatabaseTables(const QString& path, const DatabaseExtract& extract) {
    // The connection is local to this call, so it is gone before the caller adds the file to the
    // archive.
    Sql::SqliteConnection connection = OpenDatabase(path);
    CreateSchema(connection);
    // ValuesOf is an overload set and cannot be passed as an argument by name; the generic lambda
    // lets the row type choose the overload at each Add.
    const auto values = [](const auto& row) { return ValuesOf(row); };
    // The single col row is wrapped in a vector so that it takes the same path as the notes and
    // cards.
    SqliteRepository::Add(connection, ColTable(), std::vector<ColRow>{extract.col}, values);
    SqliteRepository::Add(connection, NotesTable(), extract.notes, values);
    SqliteRepository::Add(connection, CardsTable(), extract.cards, values);
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
