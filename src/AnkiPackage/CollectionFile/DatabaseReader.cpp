#include "AnkiPackage/CollectionFile/DatabaseReader.h"

namespace Lexiwand::AnkiPackage::CollectionFile {

namespace {

const char* const kColTable = R"(CREATE TABLE IF NOT EXISTS [col] (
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

const char* const kNotesTable = R"(CREATE TABLE IF NOT EXISTS [notes] (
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

const char* const kCardsTable = R"(CREATE TABLE IF NOT EXISTS [cards] (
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

const char* const kRevLogTable = R"(CREATE TABLE IF NOT EXISTS [revlog] (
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

const char* const kGravesTable = R"(CREATE TABLE IF NOT EXISTS [graves] (
    [usn] integer not null,
    [oid] integer not null,
    [type] integer not null
);)";

const char* const kIndexes = R"(CREATE INDEX ix_cards_nid ON cards (nid);
CREATE INDEX ix_cards_sched ON cards (did, queue, due);
CREATE INDEX ix_cards_usn ON cards (usn);
CREATE INDEX ix_notes_csum ON notes (csum);
CREATE INDEX ix_notes_usn ON notes (usn);
CREATE INDEX ix_revlog_cid ON revlog (cid);
CREATE INDEX ix_revlog_usn ON revlog (usn);)";

std::vector<SqlValue> ValuesOf(const ColRow& r) {
    return {r.id, r.crt, r.mod, r.scm, r.ver, r.dty, r.usn, r.ls, r.conf, r.models, r.decks, r.dconf, r.tags};
}

std::vector<SqlValue> ValuesOf(const NoteRow& r) {
    return {r.id, r.guid, r.mid, r.mod, r.usn, r.tags, r.flds, r.sfld, r.csum, r.flags, r.data};
}

std::vector<SqlValue> ValuesOf(const CardRow& r) {
    return {r.id,     r.nid,  r.did,    r.ord,  r.mod,  r.usn,  r.type,  r.queue, r.due,
            r.ivl,    r.factor, r.reps, r.lapses, r.left, r.odue, r.odid, r.flags, r.data};
}

}  // namespace

const std::vector<std::string>& DatabaseReader::SchemaScripts() {
    static const std::vector<std::string> scripts{kColTable, kNotesTable, kCardsTable, kRevLogTable, kGravesTable, kIndexes};
    return scripts;
}

const TableDefinition& DatabaseReader::ColTable() {
    static const TableDefinition table{"[col]",
                                       {"[id]", "[crt]", "[mod]", "[scm]", "[ver]", "[dty]", "[usn]", "[ls]", "[conf]",
                                        "[models]", "[decks]", "[dconf]", "[tags]"}};
    return table;
}

const TableDefinition& DatabaseReader::NotesTable() {
    static const TableDefinition table{"[notes]",
                                       {"[id]", "[guid]", "[mid]", "[mod]", "[usn]", "[tags]", "[flds]", "[sfld]",
                                        "[csum]", "[flags]", "[data]"}};
    return table;
}

const TableDefinition& DatabaseReader::CardsTable() {
    static const TableDefinition table{"[cards]",
                                       {"[id]", "[nid]", "[did]", "[ord]", "[mod]", "[usn]", "[type]", "[queue]", "[due]",
                                        "[ivl]", "[factor]", "[reps]", "[lapses]", "[left]", "[odue]", "[odid]",
                                        "[flags]", "[data]"}};
    return table;
}

void DatabaseReader::CreateAndPopulateDatabaseTables(const QString& path, const DatabaseExtract& extract) {
    SqliteConnection connection(path);
    for (const std::string& script : SchemaScripts()) connection.Execute(script);
    const auto values = [](const auto& row) { return ValuesOf(row); };
    SqliteRepository::Add(connection, ColTable(), std::vector<ColRow>{extract.col}, values);
    SqliteRepository::Add(connection, NotesTable(), extract.notes, values);
    SqliteRepository::Add(connection, CardsTable(), extract.cards, values);
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
