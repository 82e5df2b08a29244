/*
 * Checks the two readers of plain-text dictionaries, CedictReader and WebsterReader, by comparing
 * rendered lookups with exact HTML. The CEDICT tests write their source into a temporary folder.
 * The Webster entry tests share one reader over a sample file kept with the tests, while the shape
 * tests call the static headword check directly or write a short text of their own. Both readers
 * decide from the form of a line whether it is an entry, so many cases are lines that come close
 * and must be left out.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/WebsterReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;

// A template, so that both readers can use it: it needs no more than a GetArticle that takes a
// QString. Words are given as UTF-8, and "(nothing)" stands for no article.
template <typename Reader>
std::string Lookup(const Reader& reader, const char* word) {
    const auto article = reader.GetArticle(QString::fromUtf8(word));
    return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
}

// A line is traditional form, simplified form, reading in brackets and glosses between slashes.
// The sample includes equal forms, an empty gloss, a third field before the bracket, a double
// space, a second date line without a date, and a last line without a line end.
const char kCedict[] =
    "# CC-CEDICT\n"
    "#! date=2019-05-27T20:06:35Z\n"
    "中國 中国 [Zhong1 guo2] /China/Middle Kingdom/\n"
    "好 好 [hao3] /good/well//\n"
    "三 個 字 [san1 ge4 zi4] /three fields/\n"
    "雙  空 [shuang1] /two spaces/\n"
    "#! date=\n"
    "綠 绿 [lu:4] /green/";

TEST(CedictReaderTest, IndexesBothFormsAndShowsEachEntryOnce) {
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF line ends" : "LF line ends");
        QTemporaryDir dir;
        QByteArray text(kCedict);
        // Two carriage returns before each line feed, so removing a single one is not enough. Both
        // runs must give the same results.
        if (crlf) text.replace("\n", "\r\r\n");
        WriteFile(dir.filePath(QStringLiteral("cedict_ts.u8")), text);
        const CedictReader reader(dir.path(), QStringLiteral("k"), {});
        // The simplified form leads and the traditional one follows in full-width brackets,
        // whichever was looked up. Tone numbers become marks: "Zhong1 guo2" is shown as "Zhōng
        // guó".
        const std::string china =
            "<div class=\"jmdict_entry\"><h3 class=\"jmdict_headword\">中国（中國） <span class=\"jmdict_reading\">Zhōng guó</span>"
            "</h3><ol class=\"jmdict_senses\"><li>China</li><li>Middle Kingdom</li></ol></div>";
        EXPECT_EQ(Lookup(reader, "中国"), china);
        EXPECT_EQ(Lookup(reader, "中國"), china);
        // Both forms are the same, so there is no bracket and the entry is not listed twice. The
        // "//" at the end of its line adds no empty sense.
        EXPECT_EQ(Lookup(reader, "好"),
                  "<div class=\"jmdict_entry\"><h3 class=\"jmdict_headword\">好 <span class=\"jmdict_reading\">hǎo</span></h3>"
                  "<ol class=\"jmdict_senses\"><li>good</li><li>well</li></ol></div>");
        EXPECT_EQ(Lookup(reader, "個"), "(nothing)");  // indexed by its first two fields, but no entry shape
        EXPECT_EQ(Lookup(reader, "空"), "(nothing)");  // two spaces: not indexed
        // CEDICT writes ü as "u:", so "lu:4" needs two steps, to "lü" and then to "lǜ".
        EXPECT_EQ(Lookup(reader, "绿"),
                  "<div class=\"jmdict_entry\"><h3 class=\"jmdict_headword\">绿（綠） <span class=\"jmdict_reading\">lǜ</span></h3>"
                  "<ol class=\"jmdict_senses\"><li>green</li></ol></div>");
        // 中国, 中國, 好, 三, 個, 绿, 綠; the later empty date line leaves no release.
        EXPECT_EQ(reader.Info(), (DictionaryInfo{QStringLiteral("CC-CEDICT"), 7, QStringLiteral("zh"), QStringLiteral("en"),
                                                 QString(), QStringLiteral("cc-cedict")}));
    }
}

TEST(CedictReaderTest, ReleaseDateAndMissingSource) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("a.u8")), "# CC-CEDICT\n#! date=2019-05-27 \n");
    // The space after the date is trimmed. The file name differs from the one above, so it is not
    // tied to cedict_ts.
    EXPECT_EQ(CedictReader(dir.path(), QStringLiteral("k"), {}).Info().Description, QStringLiteral("Release 2019-05-27"));
    QTemporaryDir other;
    WriteFile(other.filePath(QStringLiteral("bom.u8")), "\xEF\xBB\xBF# CC-CEDICT\n");
    // The byte order mark stands before the "#", so the file does not begin with the CC-CEDICT
    // header. It is not taken as a source, and the folder counts as having none.
    EXPECT_THROW(CedictReader(other.path(), QStringLiteral("k"), {}), Lexiwand::Platform::FileNotFound);
}

// The sample is read once for the whole suite, and the tests share the reader, so they must not
// change it.
class WebsterReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_reader = new WebsterReader(Lexiwand::Testing::SourcePath(QStringLiteral("tests/data/Core/Dictionaries/webster")),
                                     QStringLiteral("k"), {});
    }
    // The suite owns the reader through a raw pointer; this runs after its last test.
    static void TearDownTestSuite() { delete s_reader; }
    static inline WebsterReader* s_reader = nullptr;
};

TEST_F(WebsterReaderTest, FindsEntriesByTheShapeOfTheirHeadwordLines) {
    struct Case {
        const char* word;
        std::string expected;
    };
    const std::string h = "<div class=\"webster_entry\"><h3 class=\"webster_headword\">";
    // "a" has two headword lines, and both entries are returned in file order. "abaft" has no body
    // and still gives an entry. The run of letters is 41 characters long, one more than a headword
    // may have. The capitals inside the COLOUR entry stay part of its definition, because they
    // follow a body line without a blank one.
    const Case cases[] = {
        {"a",
         h + "A</h3><p class=\"webster_grammar\">A (named a in the English, and most commonly ä in other languages).</p>"
             "<p class=\"webster_definition\">The first letter of the English and of many other alphabets.</p></div>" +
             h + "A</h3><p class=\"webster_grammar\">A, prep. Etym: [Abbrev. from an or on.]</p>"
                 "<p class=\"webster_definition\">In; on; at; by. [Obs.]</p></div>"},
        {"abacus",
         h + "ABACUS</h3><p class=\"webster_grammar\">Ab&quot;a*cus, n.; pl. E. Abaci. Etym: [L. abacus, fr. Gr. a reckoning "
             "board.]</p><p>1. A table or tray strewn with sand, anciently used for calculating.</p><p>2. A calculating table or "
             "frame.</p></div>"},
        {"colour",
         h + "COLOUR</h3><p class=\"webster_grammar\">Col&quot;or, n. Etym: [OF. color, L. color.]</p>"
             "<p class=\"webster_definition\">A property depending on the relations of light to the eye. THIS LINE FOLLOWS A "
             "BODY LINE AND IS NO HEADWORD</p><p class=\"webster_definition\"></p></div>"},
        {"abaft", h + "ABAFT</h3></div>"},
        {"zymosis",
         h + "ZYMOSIS</h3><p class=\"webster_grammar\">Zy*mo&quot;sis, n. Etym: [Gr. fermentation.]</p>"
             "<p class=\"webster_definition\">A fermentation.</p></div>"},
        {"this line follows a body line and is no headword", "(nothing)"},
        {"abcdefghijklmnopqrstuvwxyz abcdefghijklmn", "(nothing)"},
        {"not a headword before the start marker", "(nothing)"},
        {"license", "(nothing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Lookup(*s_reader, c.word), c.expected);
    }
    // These two are checked for presence alone; their spellings are counted separately in
    // WordCount below.
    EXPECT_TRUE(s_reader->GetArticle(u"color"));
    EXPECT_TRUE(s_reader->GetArticle(u"abafter"));
    EXPECT_EQ(s_reader->Info().WordCount, 8);  // A, A, ABACUS, COLOR, COLOUR, ABAFT, ABAFTER, ZYMOSIS
    EXPECT_EQ(s_reader->Info().Format, QStringLiteral("webster-text"));
}

TEST(WebsterReaderShapeTest, HeadwordShape) {
    // Spaces at either end do not matter, and apostrophe, hyphen, brackets, full stop, comma and
    // semicolon may stand among the capitals.
    EXPECT_TRUE(WebsterReader::HasHeadwordShape(u"  CAT'S-EYE (B.), X; Y. "));
    // It starts like the headword "A", but the lowercase letters rule it out.
    EXPECT_FALSE(WebsterReader::HasHeadwordShape(u"A (named a in the English)"));
    EXPECT_FALSE(WebsterReader::HasHeadwordShape(u"1 CAT"));
    // The limit from both sides: 41 characters are refused and 40 accepted.
    EXPECT_FALSE(WebsterReader::HasHeadwordShape(QString(41, u'A')));
    EXPECT_TRUE(WebsterReader::HasHeadwordShape(QString(40, u'A')));
}

TEST(WebsterReaderShapeTest, EndMarkerOptionalAndByteOrderMarkHonoured) {
    QTemporaryDir dir;
    // The text has a byte order mark, a preface before the start marker, no end marker and no
    // final line end. The entry must run to the end of the file, and "Defn: " turns its paragraph
    // into a definition and is not shown. Unlike CedictReader, this reader accepts the mark.
    QByteArray text = "\xEF\xBB\xBFpreface\r\n*** START OF THE PROJECT GUTENBERG EBOOK X ***\r\n\r\nCAT\r\nCat, n.\r\n\r\nDefn: An animal.";
    WriteFile(dir.filePath(QStringLiteral("w.txt")), text);
    const WebsterReader reader(dir.path(), QStringLiteral("k"), {});
    EXPECT_EQ(Lookup(reader, "cat"),
              "<div class=\"webster_entry\"><h3 class=\"webster_headword\">CAT</h3><p class=\"webster_grammar\">Cat, n.</p>"
              "<p class=\"webster_definition\">An animal.</p></div>");
}
}  // namespace
