/*
 * Writes small collections into a temporary folder and checks the resulting SQLite file row by
 * row, or the converted model before it becomes a file. The fixture holds a collection with one
 * note type driven by a manual clock; a test adds decks and notes, writes, then reads the file
 * back with plain SQL through Query. The last test skips the collection and drives the schema and
 * insert layer directly, to pin down what a failed insert leaves behind.
 */
#include "AnkiPackage/CollectionFile/CollectionFileHandler.h"
#include "AnkiPackage/CollectionFile/DatabaseReader.h"
#include "AnkiPackage/CollectionFile/InternalConverter.h"
#include "AnkiPackage/CollectionFile/SqliteRepository.h"
#include "PackageTestSupport.h"
#include "Platform/Exceptions.h"
#include "Sql/SqliteException.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Lexiwand;
using namespace Lexiwand::AnkiPackage;
using namespace Lexiwand::AnkiPackage::CollectionFile;
using Testing::Query;

namespace {

constexpr qint64 kStartSeconds = 1767225600;  // the manual clock's start

// Where int64_t is long, passing it straight to QVariant is ambiguous between its integer
// constructors; naming qint64 settles it and matches the type Query returns.
QVariant Int(int64_t value) { return QVariant::fromValue<qint64>(value); }

// Each test gets its own folder, clock and collection, so rows and file names from one test can't
// reach another.
class CollectionDatabaseTest : public ::testing::Test {
protected:
    // Note type 7 has two card types, ordinals 0 and 1, so a note created without a choice of
    // ordinals gives two cards. The tests below count on the id 7 and on both ordinals.
    CollectionDatabaseTest() {
        collection.AddNoteType(AnkiNoteType(
            7, QStringLiteral("Vocabulary"),
            {AnkiCardType{QStringLiteral("Forward"), 0, QStringLiteral("{{Front}}"), QStringLiteral("{{Back}}")},
             AnkiCardType{QStringLiteral("Reverse"), 1, QStringLiteral("{{Back}}"), QStringLiteral("{{Front}}")}},
            {QStringLiteral("Front"), QStringLiteral("Back")}));
    }
    QString Write() { return CollectionFileHandler::WriteCollectionFile(path, collection); }

    // Declaration order matters here: path is built from folder, and collection is constructed
    // with clock, so each must come after the member it uses.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("collection.anki21"));
    Platform::ManualClock clock;
    AnkiCollection collection{clock};
};

TEST_F(CollectionDatabaseTest, EmptyCollectionHasSchemaAndColRowOnly) {
    EXPECT_EQ(Write(), path);
    // Sorting by type and name puts the indexes before the tables and makes the list independent
    // of creation order. The comparison is exact, so an additional table or index fails the test
    // as well.
    EXPECT_EQ(Query(path, QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY type, name")),
              (QList<QVariantList>{
                  {QStringLiteral("index"), QStringLiteral("ix_cards_nid")},
                  {QStringLiteral("index"), QStringLiteral("ix_cards_sched")},
                  {QStringLiteral("index"), QStringLiteral("ix_cards_usn")},
                  {QStringLiteral("index"), QStringLiteral("ix_notes_csum")},
                  {QStringLiteral("index"), QStringLiteral("ix_notes_usn")},
                  {QStringLiteral("index"), QStringLiteral("ix_revlog_cid")},
                  {QStringLiteral("index"), QStringLiteral("ix_revlog_usn")},
                  {QStringLiteral("table"), QStringLiteral("cards")},
                  {QStringLiteral("table"), QStringLiteral("col")},
                  {QStringLiteral("table"), QStringLiteral("graves")},
                  {QStringLiteral("table"), QStringLiteral("notes")},
                  {QStringLiteral("table"), QStringLiteral("revlog")},
              }));
    const auto col = Query(path, QStringLiteral("SELECT id, crt, mod, scm, ver, dty, usn, ls, tags FROM col"));
    EXPECT_EQ(col, (QList<QVariantList>{{1, 0, 0, 0, 11, 0, 0, 0, QStringLiteral("{}")}}));
    const auto json = Query(path, QStringLiteral("SELECT conf, models, decks, dconf FROM col"));
    ASSERT_EQ(json.size(), 1);
    // The first note type's id becomes the current model. The comma in the pattern keeps an id
    // such as 70 from matching.
    EXPECT_TRUE(json[0][0].toString().contains(QStringLiteral("\"curModel\":7,")));
    // The JSON maps are keyed by id as a string, and the same id is repeated as a number inside
    // the object.
    EXPECT_TRUE(json[0][1].toString().startsWith(QStringLiteral("{\"7\":{\"id\":7,")));
    EXPECT_TRUE(json[0][2].toString().startsWith(QStringLiteral("{\"1\":{\"id\":1,")));
    EXPECT_TRUE(json[0][3].toString().startsWith(QStringLiteral("{\"1\":{\"id\":1,")));
    for (const char* table : {"notes", "cards", "revlog", "graves"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Query(path, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), (QList<QVariantList>{{0}}));
    }
}

// Covers three ways to choose cards: no ordinals given, an ordinal the note type lacks, and a
// single valid ordinal. The notes sit in two decks, so the deck id of each card is checked too.
TEST_F(CollectionDatabaseTest, NotesAndCardsRows) {
    const int64_t words = collection.CreateDeck(QStringLiteral("Words"));
    collection.CreateNote(QStringLiteral("g-cat"), 100, words, 7, {QStringLiteral("<b>cat</b>"), QStringLiteral("Katze")});
    // Note type 7 has no ordinal 9, so this note gets no card, and a note without cards is not
    // written: id 200 is absent from both results below.
    collection.CreateNote(QStringLiteral("g-none"), 200, words, 7, {QStringLiteral("none")}, {9});
    // Ordinal 1 alone gives just the reverse card, in deck 1.
    collection.CreateNote(QStringLiteral("g-12"), 300, 1, 7, {QStringLiteral("12")}, {1});
    // The notes already exist when the clock moves, so a modification time of start + 2 shows that
    // the time is taken at writing. The 2500 ms are cut to 2 whole seconds, not rounded to 3.
    clock.Advance(std::chrono::milliseconds(2500));
    Write();

    // Fields are joined by the character 0x1F with their markup kept, while the sort field and the
    // checksum use the stripped text, "cat" for "<b>cat</b>". In the expected literal, \x1f ends
    // before the K because K is no hexadecimal digit; a following letter from a to f would be
    // taken into the escape.
    EXPECT_EQ(Query(path, QStringLiteral("SELECT id, guid, mid, mod, usn, tags, flds, sfld, typeof(sfld), csum, flags, data "
                                         "FROM notes ORDER BY id")),
              (QList<QVariantList>{
                  {100, QStringLiteral("g-cat"), 7, Int(kStartSeconds + 2), 0, QString(), QStringLiteral("<b>cat</b>\x1fKatze"),
                   QStringLiteral("cat"), QStringLiteral("text"), Int(InternalConverter::FieldChecksum(QStringLiteral("cat"))), 0,
                   QString()},
                  // A sort field that reads as a whole number is stored as one (the column is declared integer).
                  {300, QStringLiteral("g-12"), 7, Int(kStartSeconds + 2), 0, QString(), QStringLiteral("12"), 12,
                   QStringLiteral("integer"), Int(InternalConverter::FieldChecksum(QStringLiteral("12"))), 0, QString()},
              }));
    const auto cards = Query(path, QStringLiteral("SELECT nid, did, ord, mod, usn, type, queue, due, ivl, factor, reps, "
                                                  "lapses, left, odue, odid, flags, data FROM cards ORDER BY nid, ord"));
    // Thirteen zeros for mod to flags and the empty data column. With nid, did and ord in front,
    // that makes the 17 selected columns. Unlike the notes, the cards keep a modification time of
    // 0.
    const QVariantList zeros{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, QString()};
    EXPECT_EQ(cards, (QList<QVariantList>{QVariantList{100, Int(words), 0} + zeros, QVariantList{100, Int(words), 1} + zeros,
                                          QVariantList{300, 1, 1} + zeros}));
}

// Checks the order in the converted model, which a sorted SQL query would hide.
TEST_F(CollectionDatabaseTest, DefaultDeckCardsComeFirstAndEachNoteOnce) {
    const int64_t words = collection.CreateDeck(QStringLiteral("Words"));
    collection.CreateNote(QStringLiteral("a"), 1, words, 7, {QStringLiteral("a")});
    collection.CreateNote(QStringLiteral("b"), 2, 1, 7, {QStringLiteral("b")}, {1});
    const Collection model = InternalConverter::ConvertAnkiCollectionToCollection(collection);
    std::vector<std::pair<int64_t, int64_t>> order;
    for (const Card& card : model.Cards) order.emplace_back(card.NoteId, card.Ordinal);
    // Note 2 was created last but sits in deck 1, so its one card, ordinal 1, leads. Note 1
    // follows with ordinals 0 and 1.
    EXPECT_EQ(order, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}, {1, 0}, {1, 1}}));
    ASSERT_EQ(model.Notes.size(), 2u);
    // Notes follow the order in which their cards first appear, and note 1 is listed once although
    // it has two cards.
    EXPECT_EQ(model.Notes[0].Id, 2);
    EXPECT_EQ(model.Notes[1].Id, 1);
}

TEST_F(CollectionDatabaseTest, UnconvertibleCollectionsFailBeforeWriting) {
    AnkiCollection noNoteTypes(clock);
    EXPECT_THROW(CollectionFileHandler::WriteCollectionFile(path, noNoteTypes), Platform::InvalidOperation);
    // A note with an empty field list is the second kind of collection that can't be converted.
    collection.CreateNote(QStringLiteral("empty"), 1, 1, 7, {});
    EXPECT_THROW(Write(), Platform::InvalidOperation);
    // Holds after both failures: conversion throws before the database file is created, so no
    // partial file is left at path.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Each Add call is its own unit: a failure undoes the rows of that call and leaves those of
// earlier calls in place.
TEST_F(CollectionDatabaseTest, FailedInsertRollsBackItsTableOnly) {
    {
        Sql::SqliteConnection connection = DatabaseReader::OpenDatabase(path);
        DatabaseReader::CreateSchema(connection);
        const TableDefinition graves{"INSERT INTO [graves] ([usn],[oid],[type]) VALUES (@p0,@p1,@p2)"};
        // Add asks the callback for each row by index, here a single row, and the values fill @p0,
        // @p1 and @p2 in order: usn 0, oid 5, type 0.
        SqliteRepository::Add(connection, graves, 1, [](size_t) { return std::vector<SqlValue>{0, 5, 0}; });
        // The third row breaks "not null": the first two go too.
        EXPECT_THROW(SqliteRepository::Add(connection, graves, 3,
                                           [](size_t i) {
                                               // A default SqlValue binds as NULL. Rows 0 and 1 are
                                               // valid and go in first, so the failure at row 2 has
                                               // something to undo.
                                               return std::vector<SqlValue>{0, SqlValue::FromInt64(static_cast<int64_t>(i)),
                                                                            i == 2 ? SqlValue{} : SqlValue{0}};
                                           }),
                     Sql::SqliteException);
    }
    EXPECT_EQ(Query(path, QStringLiteral("SELECT usn, oid, type FROM graves")), (QList<QVariantList>{{0, 5, 0}}));
    // The connection is closed: nothing but the database is left in the folder.
    EXPECT_EQ(Testing::FilesIn(folder.path()), QStringList{QStringLiteral("collection.anki21")});
}

}  // namespace
