/*
 * Writes small StarDict dictionaries into a temporary folder, opens them with StarDictReader and
 * compares the rendered HTML of lookups with exact strings. Most checks go through the fixture's
 * Lookup, which joins the reader to ArticleHtmlRenderer, so a change in either can fail them. The
 * dictionary files must be complete before a reader is constructed, since the constructor already
 * reads them and reports missing ones. Several tests therefore write a valid dictionary first,
 * then patch, compress, link or delete its files and open it again. The last test follows the
 * index cache from one open to the next.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/StarDictIndexCache.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;

// The literal's bytes, embedded zero bytes included.
template <size_t N>
QByteArray Bytes(const char (&text)[N]) {
    // N counts the terminating zero the compiler adds, so it is left off. Zero bytes written in
    // the literal stay, whereas a QByteArray made from a plain char pointer would stop at the
    // first.
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// GoogleTest makes a new fixture object for each test, so each starts with an empty m_dir and
// folder names cannot clash between tests.
class StarDictReaderTest : public ::testing::Test {
protected:
    // Gives the path only; the folder is not created here.
    QString Folder(const QString& name) { return QDir(m_dir.path()).filePath(name); }
    // "(nothing)" means the reader returned no article. That differs from an article whose fields
    // were all dropped, which still renders its headword.
    std::string Lookup(const StarDictReader& reader, const QString& word) {
        const auto article = reader.GetArticle(word);
        return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
    }
    QTemporaryDir m_dir;
};

TEST_F(StarDictReaderTest, FieldTypesBecomeSections) {
    // A lowercase type byte starts text that runs to a zero byte. The uppercase W in "text"
    // instead has a four-byte big-endian size, here 3, and then "bin". A reader that looked for a
    // zero there would stop inside the size and lose its place.
    const QString folder = Folder(QStringLiteral("types"));
    // Without sametypesequence every field starts with its type byte.
    WriteStarDict(folder, QStringLiteral("mixed"),
                  {
                      {"html", Bytes("h<img src=\"img/a.png\"><a href=\"bword://xml\">x</a>\0")},
                      {"xml", Bytes("x<k>xml</k> <tr>t</tr>\0")},
                      {"text", Bytes("gline1\n  line2\r\n\n\0mmeaning\0W\0\0\0\3bin\0")},
                      {"empty", Bytes("g\0t\0")},
                      {"cut", Bytes("gno terminator")},
                  },
                  {"bookname=Mixed (en-cs)", "wordcount=5", "author=Me", "website=https://e.org",
                   "description=First\\nSecond\\tTabbed"});
    const StarDictReader reader(folder, QStringLiteral("k"), {});
    // The languages come from "(en-cs)" in the bookname. Author and website are put before the
    // description after a blank line, and the two-character sequences \n and \t in the .ifo text
    // become a real line break and tab.
    EXPECT_EQ(reader.Info(), (DictionaryInfo{QStringLiteral("Mixed (en-cs)"), 5, QStringLiteral("en"), QStringLiteral("cs"),
                                             QStringLiteral("Author: Me\nWebsite: https://e.org\n\nFirst\nSecond\tTabbed"),
                                             QStringLiteral("stardict")}));
    EXPECT_EQ(Lookup(reader, QStringLiteral("HTML")),
              "<h3 class=\"sdct_headwords\">html</h3><div class=\"sdct_h\"><img src=\"lexiwand://file/k/img/a.png\">"
              "<a href=\"lexiwand://lookup/xml\">x</a></div>");
    EXPECT_EQ(Lookup(reader, QStringLiteral("xml")),
              "<h3 class=\"sdct_headwords\">xml</h3><div class=\"sdct_x\"><span class=\"xdxf_k\">xml</span> "
              "<span class=\"xdxf_tr_old\">t</span></div>");
    // Leading spaces become &nbsp; so that the indent survives in HTML, while the carriage return
    // and the blank line at the end disappear. The W field leaves no section.
    EXPECT_EQ(Lookup(reader, QStringLiteral("text")),
              "<h3 class=\"sdct_headwords\">text</h3><div class=\"sdct_g\"><div>line1</div><div>&nbsp;&nbsp;line2</div>"
              "</div><div class=\"sdct_m\"><div>meaning</div></div>");
    // Empty fields leave no section, but the word is still found.
    EXPECT_EQ(Lookup(reader, QStringLiteral("empty")), "<h3 class=\"sdct_headwords\">empty</h3>");
    // Without a zero byte the end of a typed field is unknown, so the field is dropped rather than
    // read to the end of the entry.
    EXPECT_EQ(Lookup(reader, QStringLiteral("cut")), "<h3 class=\"sdct_headwords\">cut</h3>");
    EXPECT_EQ(Lookup(reader, QStringLiteral("missing")), "(nothing)");
}

TEST_F(StarDictReaderTest, SameTypeSequencesAndOffsets) {
    const QString tm = Folder(QStringLiteral("tm"));
    // With sametypesequence the types come from the .ifo and the data has no type bytes. The t
    // field ends at its zero, while the last field, m, has no terminator and runs to the end of
    // the entry: "mea\nning".
    WriteStarDict(tm, QStringLiteral("tm"), {{"w", Bytes("tra\0mea\nning")}}, {"sametypesequence=tm"});
    const StarDictReader tmReader(tm, QStringLiteral("k"), {});
    // A sequence of two types leaves the plain name; a sequence of one, as in the dictionaries
    // below, is appended to it.
    EXPECT_EQ(tmReader.Info().Format, QStringLiteral("stardict"));
    EXPECT_EQ(Lookup(tmReader, QStringLiteral("w")),
              "<h3 class=\"sdct_headwords\">w</h3><div class=\"sdct_t\"><div>tra</div></div>"
              "<div class=\"sdct_m\"><div>mea</div><div>ning</div></div>");

    const QString h = Folder(QStringLiteral("h"));
    // The last argument must agree with idxoffsetbits=64, as offsets are then eight bytes wide in
    // the index. The word count has spaces and a plus sign around it, and must still be read as 2.
    WriteStarDict(h, QStringLiteral("h"), {{"a", "<i>x</i>"}, {"b", "<b>y</b>"}},
                  {"sametypesequence=h", "idxoffsetbits=64", "wordcount= +2 "}, {}, true);
    const StarDictReader hReader(h, QStringLiteral("k"), {});
    EXPECT_EQ(hReader.Info().Format, QStringLiteral("stardict-h"));
    EXPECT_EQ(hReader.Info().WordCount, 2);
    EXPECT_EQ(hReader.Info().Name, QStringLiteral("k"));  // no bookname
    // "b" is the telling entry: its data starts at offset 8, after "<i>x</i>", while that of "a"
    // starts at 0, which a wrongly read offset could give as well.
    EXPECT_EQ(Lookup(hReader, QStringLiteral("b")), "<h3 class=\"sdct_headwords\">b</h3><div class=\"sdct_h\"><b>y</b></div>");

    // A 4-byte offset of 0xFFFFFFF0 is a large positive position: beyond the data, so no fields.
    const QString far = Folder(QStringLiteral("far"));
    WriteStarDict(far, QStringLiteral("far"), {{"z", "m"}}, {"sametypesequence=m"});
    QByteArray idx = ReadFile(far + QStringLiteral("/far.idx"));
    // An index record is the word, a zero byte, a four-byte offset and a four-byte size. "z" and
    // its zero take bytes 0 and 1, so the offset starts at byte 2.
    idx.replace(2, 4, QByteArray("\xFF\xFF\xFF\xF0", 4));
    // The added record has its word and zero but one byte of the eight that should follow. It must
    // be left out without harming the record before it.
    WriteFile(far + QStringLiteral("/far.idx"), idx + QByteArray("partial\0\1", 9));  // a cut record at the end
    const StarDictReader farReader(far, QStringLiteral("k"), {});
    EXPECT_EQ(farReader.Info().Format, QStringLiteral("stardict-m"));
    // The word is still indexed, so the result is a bare headword and not "(nothing)".
    EXPECT_EQ(Lookup(farReader, QStringLiteral("z")), "<h3 class=\"sdct_headwords\">z</h3>");
    EXPECT_EQ(Lookup(farReader, QStringLiteral("partial")), "(nothing)");
}

TEST_F(StarDictReaderTest, SynonymsShareTheDataOfTheirTarget) {
    const QString folder = Folder(QStringLiteral("syn"));
    // A synonym names its target by position in the index: 0 is "colour". Position 2 is one past
    // the last of the two entries.
    WriteStarDict(folder, QStringLiteral("s"), {{"colour", "hue"}, {"color", "tint"}}, {"sametypesequence=m", "wordcount=2", "synwordcount=2"},
                  {{"Color", 0}, {"beyond", 2}});
    const StarDictReader reader(folder, QStringLiteral("k"), {});
    // The sum of wordcount and synwordcount from the .ifo. The synonym without a target is
    // included, although it cannot be looked up.
    EXPECT_EQ(reader.Info().WordCount, 4);
    // Case folding brings together the entry "color" and the synonym "Color", which have different
    // data. The synonym is headed with its own spelling, not with its target "colour".
    EXPECT_EQ(Lookup(reader, QStringLiteral("color")),
              "<h3 class=\"sdct_headwords\">color</h3><div class=\"sdct_m\"><div>tint</div></div>"
              "<h3 class=\"sdct_headwords\">Color</h3><div class=\"sdct_m\"><div>hue</div></div>");
    EXPECT_EQ(Lookup(reader, QStringLiteral("beyond")), "(nothing)");
}

TEST_F(StarDictReaderTest, CompressedCompanionsAndMissingFiles) {
    const QString folder = Folder(QStringLiteral("gz"));
    WriteStarDict(folder, QStringLiteral("d"), {{"a", "alpha"}}, {"sametypesequence=m"});
    // The compressed copies are made from the plain files, so this has to come before the
    // removals, which leave the reader nothing but the .gz and .dz.
    WriteFile(folder + QStringLiteral("/d.idx.gz"), Gzip(ReadFile(folder + QStringLiteral("/d.idx"))));
    WriteFile(folder + QStringLiteral("/d.dict.dz"), Dictzip(ReadFile(folder + QStringLiteral("/d.dict"))));
    QFile::remove(folder + QStringLiteral("/d.idx"));
    QFile::remove(folder + QStringLiteral("/d.dict"));
    EXPECT_EQ(Lookup(StarDictReader(folder, QStringLiteral("k"), {}), QStringLiteral("a")),
              "<h3 class=\"sdct_headwords\">a</h3><div class=\"sdct_m\"><div>alpha</div></div>");

    // Companion names are taken literally, not as wildcard patterns.
    const QString brackets = Folder(QStringLiteral("brackets"));
    // Read as a wildcard, "a[1]" would match "a1" and miss the real file. The empty other.idx is
    // there to be picked by a reader that takes whichever index it finds.
    WriteStarDict(brackets, QStringLiteral("a[1]"), {{"a", "alpha"}}, {"sametypesequence=m"});
    WriteFile(brackets + QStringLiteral("/other.idx"), "");
    EXPECT_TRUE(StarDictReader(brackets, QStringLiteral("k"), {}).GetArticle(u"a"));

    // Opens the folder and returns the error text with the temporary path replaced by F, so that
    // the expected strings can be constant. An exception other than FileNotFound is not caught and
    // fails the test.
    const auto message = [&](const QString& f) {
        try {
            StarDictReader(f, QStringLiteral("k"), {});
        } catch (const Lexiwand::Platform::FileNotFound& e) {
            return QString(e.Message()).replace(f, QStringLiteral("F"));
        }
        return QStringLiteral("no failure");
    };
    // The files go one at a time and stay gone, which also fixes the order of the checks: with
    // both .idx and .dict missing, the .dict is the one reported, and a missing .ifo comes before
    // either.
    QFile::remove(folder + QStringLiteral("/d.idx.gz"));
    EXPECT_EQ(message(folder), QStringLiteral("No .idx file next to 'F/d.ifo'."));
    QFile::remove(folder + QStringLiteral("/d.dict.dz"));
    EXPECT_EQ(message(folder), QStringLiteral("No .dict file next to 'F/d.ifo'."));
    QFile::remove(folder + QStringLiteral("/d.ifo"));
    EXPECT_EQ(message(folder), QStringLiteral("No .ifo file in 'F'."));
}

TEST_F(StarDictReaderTest, ResourcesComeFromTheFolderOrResAndNeverFromOutside) {
    const QString folder = Folder(QStringLiteral("res"));
    WriteStarDict(folder, QStringLiteral("r"), {{"a", "x"}}, {"sametypesequence=h"});
    WriteFile(folder + QStringLiteral("/img/a.png"), "PNG1");
    WriteFile(folder + QStringLiteral("/res/snd/b.mp3"), "MP3");
    // A real file beside the dictionary folder, so the refusals below cannot be put down to a file
    // that does not exist.
    WriteFile(Folder(QStringLiteral("secret.png")), "SECRET");
    QFile::link(Folder(QStringLiteral("secret.png")), folder + QStringLiteral("/res/link.png"));
    const StarDictReader reader(folder, QStringLiteral("k"), {});

    const auto found = reader.GetResource(QStringLiteral("img/a.png"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Data, QByteArray("PNG1"));
    EXPECT_EQ(found->MimeType, QStringLiteral("image/png"));
    // Names are tried under res/ as well, without the caller writing that part.
    const auto fromRes = reader.GetResource(QStringLiteral("snd/b.mp3"));
    ASSERT_TRUE(fromRes);
    EXPECT_EQ(fromRes->MimeType, QStringLiteral("audio/mpeg"));
    // Besides the paths and the link that lead out, the list has a name that differs only in case,
    // a directory, and the empty name, which would be the folder itself. Each gives no resource.
    for (const char* refused : {"../secret.png", "img/../../secret.png", "link.png", "/etc/passwd", "IMG/A.PNG", "img", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(reader.GetResource(QString::fromLatin1(refused)));
    }
}
TEST_F(StarDictReaderTest, ResourcesNeverLeaveTheDictionaryFolderThroughLinks) {
    const QString folder = Folder(QStringLiteral("linked"));
    WriteStarDict(folder, QStringLiteral("r"), {{"a", "x"}}, {"sametypesequence=h"});
    WriteFile(Folder(QStringLiteral("outside/secret.txt")), "SECRET");
    WriteFile(folder + QStringLiteral("/inside.txt"), "INSIDE");
    // Here res itself is the link, so a plain name such as "secret.txt" would be found through it.
    // Creation is asserted because without the link the refusals below would prove nothing.
    ASSERT_TRUE(QFile::link(Folder(QStringLiteral("outside")), folder + QStringLiteral("/res")));
    // The dictionary folder itself may be reached through a link.
    ASSERT_TRUE(QFile::link(folder, Folder(QStringLiteral("alias"))));
    // Opened through the alias, so real paths have to be compared with the folder's own real path.
    // Compared with the alias as written, even inside.txt would seem to lie outside.
    const StarDictReader reader(Folder(QStringLiteral("alias")), QStringLiteral("k"), {});
    // The last name leaves the folder, comes back into it by its real name and then follows the
    // link.
    for (const char* refused : {"secret.txt", "../outside/secret.txt", "res/secret.txt", "../linked/res/secret.txt"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(reader.GetResource(QString::fromLatin1(refused)));
    }
    // The counterpart of the refusals: an ordinary file must still be served through the alias.
    const auto inside = reader.GetResource(QStringLiteral("inside.txt"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->Data, QByteArray("INSIDE"));
}

TEST_F(StarDictReaderTest, IndexCacheIsReusedUntilTheSourceChanges) {
    const QString folder = Folder(QStringLiteral("cached"));
    WriteStarDict(folder, QStringLiteral("c"), {{"a", "alpha"}, {"b", "beta"}}, {"sametypesequence=m"}, {{"bee", 1}});
    const QString cache = StarDictIndexCache::PathFor(folder + QStringLiteral("/c.idx"));
    // "bee" is a synonym of entry 1 and is looked up as "BEE", so the cache has to keep synonyms,
    // their targets and case folding to give this result.
    const std::string bee = "<h3 class=\"sdct_headwords\">bee</h3><div class=\"sdct_m\"><div>beta</div></div>";
    {
        const StarDictReader built(folder, QStringLiteral("k"), {});
        // The first open finds no cache, builds the index from the source and leaves the cache
        // file checked below.
        EXPECT_FALSE(built.LoadedFromCache());
        EXPECT_EQ(Lookup(built, QStringLiteral("BEE")), bee);
    }
    ASSERT_TRUE(QFile::exists(cache));
    {
        const StarDictReader loaded(folder, QStringLiteral("k"), {});
        EXPECT_TRUE(loaded.LoadedFromCache());
        EXPECT_EQ(Lookup(loaded, QStringLiteral("BEE")), bee);
        // Two words and one synonym.
        EXPECT_EQ(loaded.Index().Count(), 3);
        // The cache is mapped: removed and written anew by another open, it still serves this one.
        ASSERT_TRUE(QFile::remove(cache));
        // With the file gone this open has to build again, and it writes a new cache under the
        // same path while the older reader is still in use.
        EXPECT_FALSE(StarDictReader(folder, QStringLiteral("k"), {}).LoadedFromCache());
        EXPECT_EQ(Lookup(loaded, QStringLiteral("BEE")), bee);
        EXPECT_EQ(Lookup(loaded, QStringLiteral("a")), "<h3 class=\"sdct_headwords\">a</h3><div class=\"sdct_m\"><div>alpha</div></div>");
    }

    // Another source: the stale cache is rebuilt.
    WriteStarDict(folder, QStringLiteral("c"), {{"x", "xi"}}, {"sametypesequence=m"});
    {
        const StarDictReader rebuilt(folder, QStringLiteral("k"), {});
        EXPECT_FALSE(rebuilt.LoadedFromCache());
        // A stale index would still find "a" here.
        EXPECT_EQ(Lookup(rebuilt, QStringLiteral("a")), "(nothing)");
        EXPECT_EQ(Lookup(rebuilt, QStringLiteral("x")), "<h3 class=\"sdct_headwords\">x</h3><div class=\"sdct_m\"><div>xi</div></div>");
    }
    EXPECT_TRUE(StarDictReader(folder, QStringLiteral("k"), {}).LoadedFromCache());

    // Damaged caches are rebuilt, whatever the damage.
    const QByteArray good = ReadFile(cache);
    // The third form replaces four bytes and keeps the 12 after them, so the file has its old
    // length and a check of the size alone would accept it.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"cut short", good.left(good.size() - 3)},
        {"other magic", "XXXX" + good.mid(4)},
        {"entry arrays of another length", good.left(good.size() - 16) + QByteArray("\x02\0\0\0", 4) + good.right(12)},
        {"empty", QByteArray()},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        WriteFile(cache, d.bytes);
        const StarDictReader reader(folder, QStringLiteral("k"), {});
        // Reading "x" is not enough, as a damaged cache might still answer. The flag shows that
        // the index came from the source again.
        EXPECT_FALSE(reader.LoadedFromCache());
        EXPECT_EQ(reader.Index().Count(), 1);
        EXPECT_TRUE(reader.GetArticle(u"x"));
    }
}
}  // namespace
