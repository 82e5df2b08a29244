// Slob: every compression, sections per distinct target, link rewriting, resources, the word
// count and description, and damaged or hostile files, over slobs written by the test.

#include "Core/Dictionaries/Engine/SlobReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;
namespace Platform = Lexiwand::Platform;

// Expected opening of the Html in each content section, with kEnd as its close. The comparisons
// are exact, so a change of one space in the reader's text must be repeated here.
const QString kScript = QStringLiteral(
    "<script type=\"text/x-mathjax-config\">MathJax.Hub.Config({ SVG: { scale: 170, linebreaks: { automatic:true } }, "
    "\"HTML-CSS\": { scale: 210, linebreaks: { automatic:true } }, CommonHTML: { scale: 210, linebreaks: { automatic:true } } "
    "});</script>");
const QString kEnd = QStringLiteral("<br style=\"clear:both;\" />");

// Builds the slob the tests share. An item is its bin number and content, and a reference is key,
// bin and item within that bin: {"pomme verte", 1, 1} is the second item of bin 1, "green apple".
// "beyond" asks for item 9 of a bin that has three.
QByteArray FruitSlob(const QString& compression) {
    // The label tag comes twice so that the test can tell which one wins: the later, "Fruits". The
    // explicit length 6 keeps the two zero bytes after "test", which the description must drop.
    return Slob(compression, {{"label", "Fruit (en-fr)"}, {"created.by", QByteArray("test\0\0", 6)}, {"label", "Fruits (en-fr)"}},
                {{0, R"(<a href="pomme%20verte#sens">p</a><img src="~/img/a.png"><a href="http://x/">w</a>)"},
                 {0, "PNG"},
                 {1, "p{color:red}"},
                 {1, "green apple"},
                 {1, "tilde"}},
                {{"apple", 0, 0},
                 {"Apple", 0, 0},
                 {"~/img/a.png", 0, 1},
                 {"~/css/style.css", 1, 0},
                 {"pomme verte", 1, 1},
                 {"pomme verte", 0, 0},
                 {"~", 1, 2},
                 {"beyond", 1, 9}});
}

class SlobTest : public ::testing::Test {
protected:
    // Writes the bytes as fruit.slob and opens them under the key "fruit", which then appears in
    // the rewritten file links. Each call overwrites the same file, so use one reader before
    // opening the next.
    std::unique_ptr<SlobReader> Open(const QByteArray& bytes) {
        WriteFile(m_dir.filePath(QStringLiteral("fruit.slob")), bytes);
        return std::make_unique<SlobReader>(m_dir.path(), QStringLiteral("fruit"), ProgressCallback{});
    }
    QTemporaryDir m_dir;
};

TEST_F(SlobTest, EveryCompressionAnswersAlike) {
    // The null QString stands for an uncompressed slob.
    for (const QString& compression : {QString(), QStringLiteral("zlib"), QStringLiteral("bz2"), QStringLiteral("lzma2")}) {
        SCOPED_TRACE(compression.toStdString());
        const auto reader = Open(FruitSlob(compression));
        const DictionaryInfo& info = reader->Info();
        EXPECT_EQ(info.Name, QStringLiteral("Fruits (en-fr)"));
        EXPECT_EQ(info.LangFrom, QStringLiteral("en"));
        // Eight references less the two that start with "~/" leave six. Keys are counted per
        // reference, so "apple" and "Apple" count as two and so does the repeated "pomme verte".
        EXPECT_EQ(info.WordCount, 6);  // "~" counts, "~/…" resources do not
        EXPECT_EQ(info.Description, QStringLiteral("created.by: test\nlabel: Fruits (en-fr)"));
        EXPECT_EQ(info.Format, QStringLiteral("slob"));

        // Two keys with one target: one pair of sections.
        const auto apple = reader->GetArticle(u"APPLE");
        // The lookup folds case, so "APPLE" meets both "apple" and "Apple". Both point to bin 0,
        // item 0, and the repeated target is shown once. A target gives two sections: one with
        // Blocks, then one with the content as Html.
        ASSERT_TRUE(apple);
        ASSERT_EQ(apple->Sections.size(), 2u);
        EXPECT_EQ(apple->Sections[0].Class, QStringLiteral("slobdict"));
        ASSERT_TRUE(apple->Sections[0].Blocks);
        EXPECT_EQ(apple->Sections[0].Blocks->size(), 1u);
        // The three kinds of link: a relative one becomes a lookup, keeps its %20 and loses the
        // "#sens" fragment; a "~/" path becomes a file link with the reader's key; an http address
        // stays as it is.
        EXPECT_EQ(*apple->Sections[1].Html,
                  kScript +
                      QStringLiteral(R"(<a href="lexiwand://lookup/pomme%20verte">p</a><img src="lexiwand://file/fruit/~/img/a.png">)"
                                     R"(<a href="http://x/">w</a>)") +
                      kEnd);
        // One key with two targets: two pairs, in key order.
        const auto pomme = reader->GetArticle(u"pomme verte");
        ASSERT_TRUE(pomme);
        // The reference to bin 1 was written before the one to bin 0, so "green apple" must be in
        // the first pair, at index 1.
        ASSERT_EQ(pomme->Sections.size(), 4u);
        EXPECT_EQ(*pomme->Sections[1].Html, kScript + QStringLiteral("green apple") + kEnd);
        // An item beyond its bin's items: an empty content section.
        EXPECT_EQ(reader->GetArticle(u"beyond")->Sections.at(1).Html, kScript + kEnd);
        EXPECT_FALSE(reader->GetArticle(u"pear"));

        // Stored as "~/css/style.css": resource names are found regardless of case too.
        const auto css = reader->GetResource(QStringLiteral("~/css/Style.css"));
        ASSERT_TRUE(css);
        EXPECT_EQ(css->Data, "p{color:red}");
        EXPECT_EQ(css->MimeType, QStringLiteral("text/css"));
        EXPECT_EQ(reader->GetResource(QStringLiteral("~/img/a.png"))->MimeType, QStringLiteral("image/png"));
        EXPECT_FALSE(reader->GetResource(QStringLiteral("~/img/b.png")));
    }
}

TEST_F(SlobTest, RefusesWhatItCannotRead) {
    // An unknown compression opens and fails the lookup by name.
    const auto reader = Open(FruitSlob(QStringLiteral("lzo")));
    // EXPECT_THROW cannot look at the message, hence the try block. FAIL() returns from the test
    // when nothing is thrown, and an exception of another type passes the handler and fails the
    // test as well.
    try {
        reader->GetArticle(u"apple");
        FAIL() << "no error";
    } catch (const Platform::NotSupported& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A slob compressed with 'lzo' cannot be read."));
    }
    try {
        // Here the constructor itself throws, unlike the unknown compression above, which is
        // reported at the first lookup.
        Open("not a slob at all");
        FAIL() << "no error";
    } catch (const Platform::InvalidData& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not a slob file: the magic bytes do not match."));
    }
    // A folder without k.slob is a missing file, not invalid data.
    QTemporaryDir empty;
    EXPECT_THROW(SlobReader(empty.path(), QStringLiteral("k"), {}), Platform::FileNotFound);
}

TEST_F(SlobTest, ForgedSizesFailBeforeAllocating) {
    // LZMA2 chunk headers that claim 2 MiB each and hold nothing: 300 GB in under 1 MB.
    QByteArray claims;
    // The length must be given: built from the bare literal, the QByteArray would end at the first
    // zero byte and hold three bytes instead of six. The loop makes 900,000 bytes of input.
    for (int i = 0; i < 150'000; ++i) claims += QByteArray("\xFF\xFF\xFF\x00\x00\x00", 6);
    EXPECT_THROW(SlobReader::Decompress(QStringLiteral("lzma2"), claims), Platform::InvalidData);
    // A zlib stream that stops early.
    EXPECT_THROW(SlobReader::Decompress(QStringLiteral("zlib"), QByteArray("\x78\x9c\x01\x02", 4)), Platform::InvalidData);

    // A reference count far beyond the list, and a bin count beyond the file.
    const QByteArray good = FruitSlob(QString());
    // Finds the reference count by its value: the 8 is the number of references in FruitSlob, as a
    // big-endian 32-bit number. Adding a reference there means changing the pattern here,
    // otherwise indexOf gives -1 and the assertion below stops the test.
    const qsizetype referencesAt = good.indexOf(QByteArray("\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00", 12));
    ASSERT_GT(referencesAt, 0);
    QByteArray manyReferences = good;
    // Overwrites just the four count bytes, so the file keeps its length but claims 4,294,967,280
    // references.
    manyReferences.replace(referencesAt, 4, QByteArray("\xFF\xFF\xFF\xF0", 4));
    EXPECT_THROW(Open(manyReferences), Platform::InvalidData);
}

}  // namespace
