/*
 * Compares the JSON stored in the collection's text columns, and the package's media map, with
 * exact expected text. Key order, number format and escape style are therefore part of what is
 * tested, not just the parsed values. The fixture's names contain characters that need escaping,
 * and its note types are added in an order that differs from their numeric order. Most
 * expectations are raw string literals, in which a backslash sequence is the JSON text itself.
 */
#include "AnkiPackage/AnkiFileWriter.h"
#include "AnkiPackage/CollectionFile/JsonColumns.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::AnkiPackage;
using CollectionFile::JsonColumns;

namespace {

// Comparing serialized text rather than JSON values is what makes key order and escapes count.
std::string Text(const nlohmann::ordered_json& value) { return JsonColumns::Serialize(value); }

// A shared collection with two note types and one extra deck; the tests only read it.
class JsonColumnsTest : public ::testing::Test {
protected:
    JsonColumnsTest() {
        // Id 7 is added before id 3, so output sorted by id would be told apart from output in
        // insertion order.
        collection.AddNoteType(AnkiNoteType(
            7, QStringLiteral("Vocabulary"),
            {AnkiCardType{QStringLiteral("Forward"), 0, QStringLiteral("{{Front}}"), QStringLiteral("{{FrontSide}}<hr id=answer>{{Back}}")},
             AnkiCardType{QStringLiteral("Reverse"), 1, QStringLiteral("{{Back}}"), QStringLiteral("{{Front}}")}},
            {QStringLiteral("Front"), QStringLiteral("R\u00fcckseite \u732b")}, QStringLiteral(".card { color: black; }")));
        collection.AddNoteType(AnkiNoteType(3, QStringLiteral("Plain"),
                                            {AnkiCardType{QStringLiteral("Card 1"), 0, QStringLiteral("{{Text}}"), QStringLiteral("")}},
                                            {QStringLiteral("Text")}));
        // The ampersand and the apostrophe are both characters the serializer writes as escapes.
        collection.CreateDeck(QStringLiteral("Words & 'phrases'"));
    }
    // The clock must be declared before the collection that is constructed with it. It also
    // supplies the new deck's id, seen in the Decks test.
    Platform::ManualClock clock;
    AnkiCollection collection{clock};
};

TEST_F(JsonColumnsTest, Configuration) {
    // The first entry's key is the note type id, 7, and comes back as curModel.
    EXPECT_EQ(Text(JsonColumns::Configuration(collection.NoteTypes().At(0).first)),
              R"({"sortBackwards":false,"curDeck":1,"dueCounts":true,"sortType":"noteFld","curModel":7,"timeLim":0,)"
              R"("newSpread":0,"collapseTime":1200,"estTimes":true,"addToCur":true,"nextPos":1,"dayLearnFirst":false,)"
              R"("schedVer":2,"creationOffset":-480,"activeDecks":[1],"newBury":false,"lastUnburied":0,"activeCols":null})");
}

TEST_F(JsonColumnsTest, ModelsInInsertionOrder) {
    // In these raw literals a double backslash is JSON's escape for one backslash, and \n is the
    // two characters of JSON's line break escape, not a line break.
    const std::string latex =
        R"("latexPost":"\\end{document}","latexPre":"\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n)"
        R"(\\usepackage[utf8]{inputenc}\n\\usepackage{amssymb,amsmath}\n\\pagestyle{empty}\n)"
        R"(\\setlength{\\parindent}{0in}\n\\begin{document}\n","latexsvg":false,"sortf":0,"tags":null,)";
    // The shared tails begin after "ord" and end with the object's closing brace, so the text
    // below only adds the parts that differ.
    const std::string field = R"("rtl":false,"sticky":false,"font":"Arial","size":20,"description":"","media":null})";
    const std::string templateTail = R"("bqfmt":"","bfont":"","bsize":0})";
    EXPECT_EQ(Text(JsonColumns::Models(collection)),
              R"({"7":{"id":7,"name":"Vocabulary","mod":0,"css":".card { color: black; }","did":null,"type":0,"usn":0,"vers":null,)" +
                  latex +
                  R"("tmpls":[{"name":"Forward","ord":0,"did":null,"afmt":"{{FrontSide}}\u003Chr id=answer\u003E{{Back}}","bafmt":"","qfmt":"{{Front}}",)" +
                  templateTail + R"(,{"name":"Reverse","ord":1,"did":null,"afmt":"{{Front}}","bafmt":"","qfmt":"{{Back}}",)" +
                  templateTail + R"(],"flds":[{"name":"Front","ord":0,)" + field +
                  R"(,{"name":"R\u00fcckseite \u732b","ord":1,)" + field + R"(],"req":[[0,"any",[0]]]},)" +
                  R"("3":{"id":3,"name":"Plain","mod":0,"css":"","did":null,"type":0,"usn":0,"vers":null,)" + latex +
                  R"("tmpls":[{"name":"Card 1","ord":0,"did":null,"afmt":"","bafmt":"","qfmt":"{{Text}}",)" + templateTail +
                  R"(],"flds":[{"name":"Text","ord":0,)" + field + R"(],"req":[[0,"any",[0]]]}})");
    // Escapes read back unchanged.
    const auto parsed = nlohmann::ordered_json::parse(Text(JsonColumns::Models(collection)));
    // Parsing turns the escapes back into the original UTF-8, so they change the stored text but
    // not the name.
    EXPECT_EQ(parsed["7"]["flds"][1]["name"].get<std::string>(), QStringLiteral("R\u00fcckseite \u732b").toStdString());
}

TEST_F(JsonColumnsTest, Decks) {
    const std::string tail =
        R"("usn":0,"newToday":[0,0],"revToday":[0,0],"lrnToday":[0,0],"timeToday":[0,0],"collapsed":false,)"
        R"("browserCollapsed":false,"desc":"","dyn":0,"conf":1,"extendNew":0,"extendRev":0})";
    // Deck 1 exists without being created by the fixture. The created deck's id is the manual
    // clock's start in milliseconds, 1767225600 * 1000. The tail closes each deck, and the final
    // brace closes the map.
    EXPECT_EQ(Text(JsonColumns::Decks(collection)),
              R"({"1":{"id":1,"mod":0,"name":"Default",)" + tail +
                  R"(,"1767225600000":{"id":1767225600000,"mod":0,"name":"Words \u0026 \u0027phrases\u0027",)" + tail + "}");
}

TEST_F(JsonColumnsTest, DeckConfiguration) {
    EXPECT_EQ(Text(JsonColumns::DecksConfiguration()),
              R"({"1":{"id":1,"mod":0,"name":"Default","usn":0,"autoplay":true,"replayq":true,"timer":0,"dyn":false,)"
              R"("maxTaken":0,"lapse":{"delays":[10],"leechAction":1,"leechFails":8,"minInt":1,"mult":0},)"
              R"("new":{"bury":false,"delays":[1,10],"initialFactor":2500,"ints":[1,4,0],"order":1,"perDay":20,"separate":0},)"
              R"("rev":{"bury":false,"ease4":1.3,"fuzz":0,"ivlFct":1,"maxIvl":36500,"minSpace":0,"perDay":200,"hardFactor":1.2}}})");
}

TEST(JsonConventionsTest, FloatsAndEscapes) {
    EXPECT_EQ(Text(JsonColumns::Float32(1.3f)), "1.3");
    EXPECT_EQ(Text(JsonColumns::Float32(10.0f)), "10");
    EXPECT_EQ(Text(JsonColumns::Float32(0.1f)), "0.1");
    EXPECT_EQ(Text(JsonColumns::Float32(-2.5f)), "-2.5");
    // Only characters inside strings are escaped; escapes already there are kept.
    EXPECT_EQ(Text(nlohmann::ordered_json{{"a<b", "x\"+`\\y"}, {"n", -1}}),
              R"({"a\u003Cb":"x\"\u002B\u0060\\y","n":-1})");
}

// Media files are numbered from 0 in the order they are added, and the map leads from that number,
// as a string, to the file name. The source path given to AddMedia does not appear in it.
TEST(JsonConventionsTest, MediaMap) {
    Platform::ManualClock clock;
    AnkiCollection collection(clock);
    EXPECT_EQ(AnkiFileWriter::ConvertToJson(collection.Media()), "{}");
    collection.AddMedia(QStringLiteral("a.jpg"), QStringLiteral("/a"));
    collection.AddMedia(QStringLiteral("\u732b's.mp3"), QStringLiteral("/b"));
    EXPECT_EQ(AnkiFileWriter::ConvertToJson(collection.Media()), R"({"0":"a.jpg","1":"\u732b\u0027s.mp3"})");
}

}  // namespace
