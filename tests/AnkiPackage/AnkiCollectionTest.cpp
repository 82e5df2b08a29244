/*
 * Checks how a collection hands out ids, refuses bad input and links notes, cards, decks and media
 * in memory. A manual clock makes time stand still, so ids taken from it are exact numbers and
 * collisions within one millisecond can be provoked. The tests build on a fixture that already
 * holds note type 7, and use deck 1, which a collection has from the start. Refusals are checked
 * through the exception and through sizes that show nothing was added.
 */
#include "AnkiPackage/AnkiCollection.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Lexiwand;
using namespace Lexiwand::AnkiPackage;

namespace {

// 2026-01-01T00:00:00Z, the manual clock's start, in Unix milliseconds.
constexpr int64_t kStartMs = 1767225600000;

// The whole message must match. An exception of another type is not caught here; it leaves the
// helper and GoogleTest fails the test.
void ExpectArgumentError(const std::function<void()>& call, const QString& message) {
    try {
        call();
        ADD_FAILURE() << "no failure, expected: " << message.toStdString();
    } catch (const Platform::ArgumentError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

// Two card types with ordinals 0 and 1 over two fields, so a note made without a list of ordinals
// yields two cards, and a third field is one too many.
AnkiNoteType TwoCardNoteType(int64_t id = 7) {
    return AnkiNoteType(id, QStringLiteral("Forward and reverse"),
                        {AnkiCardType{QStringLiteral("Forward"), 0, QStringLiteral("{{Front}}"), QStringLiteral("{{Back}}")},
                         AnkiCardType{QStringLiteral("Reverse"), 1, QStringLiteral("{{Back}}"), QStringLiteral("{{Front}}")}},
                        {QStringLiteral("Front"), QStringLiteral("Back")});
}

class AnkiCollectionTest : public ::testing::Test {
protected:
    // Runs after collection is constructed, which in turn needs clock, so clock must stay declared
    // first.
    AnkiCollectionTest() { collection.AddNoteType(TwoCardNoteType()); }
    Platform::ManualClock clock;
    AnkiCollection collection{clock};
};

TEST_F(AnkiCollectionTest, NewCollectionHasOnlyTheDefaultDeck) {
    AnkiCollection fresh(clock);
    ASSERT_EQ(fresh.Decks().Size(), 1u);
    EXPECT_EQ(fresh.Decks().At(0).second, (AnkiDeck{1, QStringLiteral("Default"), {}}));
    ASSERT_NE(fresh.TryGetDeckByName(QStringLiteral("Default")), nullptr);
    EXPECT_EQ(fresh.TryGetDeckByName(QStringLiteral("Default"))->Id, 1);
    // The lookup by name is case-sensitive.
    EXPECT_EQ(fresh.TryGetDeckByName(QStringLiteral("default")), nullptr);
    EXPECT_TRUE(fresh.NoteTypes().IsEmpty() && fresh.Notes().IsEmpty() && fresh.Cards().IsEmpty() && fresh.Media().IsEmpty());
}

TEST_F(AnkiCollectionTest, DeckIdsComeFromTheClockAndNamesStayUnique) {
    EXPECT_EQ(collection.CreateDeck(QStringLiteral("Words")), kStartMs);
    // The clock has not moved and kStartMs is taken, so the id goes up by one; a second later the
    // clock is ahead of both ids and is used as it is.
    EXPECT_EQ(collection.CreateDeck(QStringLiteral("Phrases")), kStartMs + 1);
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(collection.CreateDeck(QStringLiteral("Later")), kStartMs + 1000);

    ExpectArgumentError([&] { collection.CreateDeck(QStringLiteral("Default")); },
                        QStringLiteral("The collection already has a deck with the name Default"));
    ExpectArgumentError([&] { collection.CreateDeck(QStringLiteral("Words")); },
                        QStringLiteral("The collection already has a deck with the name Words"));
    // The default deck and the three created ones; the two refused names added nothing.
    EXPECT_EQ(collection.Decks().Size(), 4u);
}

TEST_F(AnkiCollectionTest, NoteTypeRules) {
    ExpectArgumentError([&] { collection.AddNoteType(TwoCardNoteType()); },
                        QStringLiteral("The collection already has a note type with id 7"));
    ExpectArgumentError([] { AnkiNoteType(8, QStringLiteral("Empty"), {}, {QStringLiteral("Front")}); },
                        QStringLiteral("AnkiNoteType needs at least one AnkiCardType"));
    EXPECT_EQ(collection.NoteTypes().Size(), 1u);
}

TEST_F(AnkiCollectionTest, OrdinalsChooseTheCardTypes) {
    const int64_t deck = collection.CreateDeck(QStringLiteral("Words"));
    // No ordinals means a card for both types, {0} picks the first, and {5} matches none: 2 + 1 +
    // 0 = 3 cards. The second and third notes also leave the Back field out, which is allowed.
    collection.CreateNote(QStringLiteral("g1"), 100, deck, 7, {QStringLiteral("cat"), QStringLiteral("Katze")});
    collection.CreateNote(QStringLiteral("g2"), 200, deck, 7, {QStringLiteral("dog")}, {0});
    collection.CreateNote(QStringLiteral("g3"), 300, deck, 7, {QStringLiteral("cow")}, {5});

    // The deck itself has id kStartMs, and the first card gets the same number: decks and cards do
    // not compete for ids.
    const AnkiDeck& words = *collection.Decks().Find(deck);
    ASSERT_EQ(words.Cards.size(), 3u);
    // Cards made in the same millisecond get consecutive ids.
    EXPECT_EQ(words.Cards[0], (AnkiCard{kStartMs, *collection.Notes().Find(100), 0}));
    EXPECT_EQ(words.Cards[1], (AnkiCard{kStartMs + 1, *collection.Notes().Find(100), 1}));
    EXPECT_EQ(words.Cards[2].Note.Id, 200);
    EXPECT_EQ(words.Cards[2].NoteCardTypeOrdinal, 0);
    EXPECT_EQ(collection.Cards().Size(), 3u);
    // Stored, but without cards.
    EXPECT_NE(collection.Notes().Find(300), nullptr);
    EXPECT_TRUE(collection.Decks().Find(1)->Cards.empty());
}

// The first note keeps 100, the second finds it taken and gets 101, and the third passes over both
// to 102.
TEST_F(AnkiCollectionTest, NoteIdCollisionMovesUp) {
    collection.CreateNote(QStringLiteral("a"), 100, 1, 7, {QStringLiteral("one")});
    collection.CreateNote(QStringLiteral("b"), 100, 1, 7, {QStringLiteral("two")});
    collection.CreateNote(QStringLiteral("c"), 100, 1, 7, {QStringLiteral("three")});
    EXPECT_EQ(collection.Notes().Find(101)->Guid, QStringLiteral("b"));
    EXPECT_EQ(collection.Notes().Find(102)->Guid, QStringLiteral("c"));
    // The cards refer to the id the note got.
    EXPECT_EQ(collection.Decks().Find(1)->Cards.back().Note.Id, 102);
}

TEST_F(AnkiCollectionTest, FailedCreateNoteChangesNothing) {
    collection.CreateNote(QStringLiteral("full"), 1, 1, 7, {QStringLiteral("a"), QStringLiteral("b")});
    // A note may have fewer fields than its type. Both notes get two cards, so the sizes to
    // preserve are 2 and 4.
    collection.CreateNote(QStringLiteral("short"), 2, 1, 7, {QStringLiteral("a")});
    const size_t notes = collection.Notes().Size(), cards = collection.Cards().Size();

    ExpectArgumentError([&] { collection.CreateNote(QStringLiteral("x"), 3, 42, 7, {QStringLiteral("a")}); },
                        QStringLiteral("Unknown deck id '42' in this collection"));
    ExpectArgumentError([&] { collection.CreateNote(QStringLiteral("x"), 3, 1, 9, {QStringLiteral("a")}); },
                        QStringLiteral("Unknown note type '9' in this collection"));
    ExpectArgumentError(
        [&] { collection.CreateNote(QStringLiteral("x"), 3, 1, 7, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}); },
        QStringLiteral("Cannot create a note with more fields (3) than the note type (2)"));
    EXPECT_EQ(collection.Notes().Size(), notes);
    EXPECT_EQ(collection.Cards().Size(), cards);
    // The cards so far were made in deck 1, so its list must match the collection's total; a card
    // added to one but not the other would show here.
    EXPECT_EQ(collection.Decks().Find(1)->Cards.size(), cards);
}

TEST_F(AnkiCollectionTest, MediaIsRegisteredOncePerExactName) {
    collection.AddMedia(QStringLiteral("a.jpg"), QStringLiteral("/first/a.jpg"));
    // Ignored without an error, and it uses up no id: b.mp3 still gets 1. A.jpg differs in case
    // and counts as another name.
    collection.AddMedia(QStringLiteral("a.jpg"), QStringLiteral("/second/a.jpg"));
    collection.AddMedia(QStringLiteral("b.mp3"), QStringLiteral("/b.mp3"));
    collection.AddMedia(QStringLiteral("A.jpg"), QStringLiteral("/A.jpg"));
    ASSERT_EQ(collection.Media().Size(), 3u);
    EXPECT_EQ(*collection.Media().Find(QStringLiteral("a.jpg")),
              (MediaResource{0, QStringLiteral("a.jpg"), QStringLiteral("/first/a.jpg")}));
    EXPECT_EQ(collection.Media().Find(QStringLiteral("b.mp3"))->Id, 1);
    EXPECT_EQ(collection.Media().Find(QStringLiteral("A.jpg"))->Id, 2);
}

TEST_F(AnkiCollectionTest, UnsafeMediaNamesAreRefused) {
    // Empty, the two directory names, both kinds of path separator, and control characters
    // including U+007F.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b.jpg"),
                                QStringLiteral("..\\b.jpg"), QStringLiteral("a\nb.jpg"), QStringLiteral("a\u007fb.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(collection.AddMedia(name, QStringLiteral("/x")), Platform::ArgumentError);
    }
    // Dots inside or in front of a name, spaces and non-ASCII letters are accepted, and several
    // names may share one path.
    for (const QString& name : {QStringLiteral("a..b.jpg"), QStringLiteral("\u732b 1.jpg"), QStringLiteral(".hidden")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NO_THROW(collection.AddMedia(name, QStringLiteral("/x")));
    }
    EXPECT_EQ(collection.Media().Size(), 3u);
}

}  // namespace
