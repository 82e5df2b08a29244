// MDict: the RIPEMD-128 digest, the container's tables and limits, and the reader's articles,
// redirects, link rewriting and resources, over small files written by the test.

#include "Core/Dictionaries/Engine/MdictFile.h"
#include "Core/Dictionaries/Engine/MdictReader.h"
#include "Core/Dictionaries/Engine/RipeMd128.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;
namespace Platform = Lexiwand::Platform;

// Copies the code units as they lie in memory, two bytes each, which is UTF-16LE on a
// little-endian machine. A character beyond the BMP takes four bytes.
QByteArray Utf16(const QString& text) { return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2); }

// Writes the high half of each byte first, so 0xcd becomes "cd" as in the usual notation for
// digests.
std::string Hex(const std::array<uint8_t, 16>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : digest) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

TEST(RipeMd128Test, PublishedVectors) {
    // The lengths matter as much as the contents. At 56 bytes the padding and the length field no
    // longer fit into the first 64-byte block and need a second one. The million bytes fill
    // exactly 15625 blocks, so the padding gets a block of its own.
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "cdf26213a150dc3ecb610f18f6b38b46"},
        {"a", "86be7afa339d0fc7cfc785e72f578d33"},
        {"abc", "c14a12199c66e4ba84636b0f69144c77"},
        {"message digest", "9e327b3d6e523062afc1132d7df9d1b8"},
        {"abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "a1aa0689d0fafa2ddc22e88b49133a06"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "3f45ef194732c2dbb2c4a2c769795fa3"},
        {std::string(1000000, 'a'), "4a7f5723f954eba1216c9d8f6320431f"},
    };
    for (const auto& c : cases) {
        // Shortened, because the last input would put a million characters into each failure
        // message.
        SCOPED_TRACE(c.input.substr(0, 20));
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.input.data());
        EXPECT_EQ(Hex(RipeMd128::Hash({bytes, c.input.size()})), c.digest);
    }
}

class MdictTest : public ::testing::Test {
protected:
    // Returns the full path, so a file can be written and opened in one expression. Writing the
    // same name again replaces the earlier file.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(MdictTest, HeaderAttributesAndKeyEncodings) {
    MdictOptions options;
    // An attribute given twice keeps its last value, and the entities inside the value are
    // decoded.
    options.headerAttributes = QStringLiteral("Title=\"A &amp; B\" Title=\"Second &quot;x&quot;\" Encoding=\"UTF-16LE\"");
    options.utf16 = true;
    const MdictFile file(Write(QStringLiteral("a.mdx"), Mdict({{Utf16(QStringLiteral("𩷶")), "fish"}, {Utf16(QStringLiteral("été")), "summer"}}, options)), {});
    EXPECT_EQ(file.Header().value(QStringLiteral("Title")), QStringLiteral("Second \"x\""));
    EXPECT_EQ(file.TextEncoding(), MdictFile::Encoding::Utf16);  // no version attribute: read as 2
    // The stored key is lower case, so the search must fold case for accented letters as well as
    // for ASCII. Find returns positions in the key table, and Record takes such a position.
    ASSERT_EQ(file.Keys().Find(u"ÉTÉ").size(), 1u);
    EXPECT_EQ(file.Record(file.Keys().Find(u"𩷶").front()), "fish");

    // A resource file has UTF-16 keys whatever its header says; a Chinese code page is not UTF-16.
    MdictOptions utf16;
    utf16.utf16 = true;
    utf16.headerAttributes = QStringLiteral("Encoding=\"UTF-8\"");
    // The extension is in capitals on purpose: it must still mark the file as a resource file,
    // which is what overrides the UTF-8 named in the header.
    const MdictFile mdd(Write(QStringLiteral("r.MDD"), Mdict({{Utf16(QStringLiteral("\\a.png")), "png"}}, utf16)), {});
    EXPECT_EQ(mdd.Keys().Word(0), QStringLiteral("\\a.png"));
    options = {};
    options.headerAttributes = QStringLiteral("Encoding=\"GBK\"");
    const MdictFile gbk(Write(QStringLiteral("g.mdx"), Mdict({{"\xA6\xA3", "\xA6\xA3"}}, options)), {});
    EXPECT_EQ(gbk.Keys().Word(0), QStringLiteral("Γ"));
    // Record returns the stored bytes, and DecodeText turns them into text with the file's
    // encoding. The two bytes A6 A3 are one Greek letter in GBK.
    EXPECT_EQ(gbk.DecodeText(gbk.Record(0)), QStringLiteral("Γ"));
}

TEST_F(MdictTest, RecordsEndAtTheNextKeyAndTheBlockEnd) {
    MdictOptions options;
    options.recordMethod = 0;
    // The head promises more entries than the block holds: the last record still ends at the total.
    options.entryCount = 10;
    const MdictFile file(Write(QStringLiteral("a.mdx"), Mdict({{"a", "one"}, {"b", ""}, {"c", "three"}}, options)), {});
    // The table must hold the three keys that are really there, not the ten that were promised.
    ASSERT_EQ(file.Keys().Count(), 3);
    EXPECT_EQ(file.Record(0), "one");
    // An empty record starts where the next key's record starts. It must come out empty rather
    // than run on into "three".
    EXPECT_EQ(file.Record(1), "");
    EXPECT_EQ(file.Record(2), "three");
    // A position after the last key gives an empty record instead of an exception.
    EXPECT_EQ(file.Record(3), "");
    options.entryCount = 2;  // fewer: the extra keys are ignored
    EXPECT_EQ(MdictFile(Write(QStringLiteral("b.mdx"), Mdict({{"a", "1"}, {"b", "2"}, {"c", "3"}}, options)), {}).Keys().Count(), 2);
}

TEST_F(MdictTest, RefusesWhatItCannotRead) {
    // Returns the type and message of the failure as one string, or "none" if there was none. The
    // first record is read as well, because some damage only shows once a record block is
    // unpacked.
    const auto openError = [&](const QByteArray& bytes) -> std::string {
        try {
            MdictFile file(Write(QStringLiteral("x.mdx"), bytes), {});
            file.Record(0);
        } catch (const Platform::Exception& e) {
            // The type is part of the result, so a test can tell an unsupported file from a
            // damaged or shortened one. The first match in this order decides.
            const char* kind = dynamic_cast<const Platform::NotSupported*>(&e)  ? "NotSupported"
                               : dynamic_cast<const Platform::InvalidData*>(&e) ? "InvalidData"
                               : dynamic_cast<const Platform::EndOfStream*>(&e) ? "EndOfStream"
                                                                                 : "other";
            return kind + (": " + e.Message().toStdString());
        }
        return "none";
    };
    MdictOptions v3;
    v3.headerAttributes = QStringLiteral("RequiredEngineVersion=\"3.0\"");
    EXPECT_NE(openError(Mdict({{"a", "1"}}, v3)).find("'x.mdx' is an MDict 3.0 file, and only version 2 is supported."), std::string::npos);
    MdictOptions lzo;
    lzo.recordMethod = 1;
    EXPECT_EQ(openError(Mdict({{"a", "1"}}, lzo)), "NotSupported: This MDict dictionary packs its blocks with method 1, which is not supported.");
    MdictOptions keyed;
    // The header alone announces the encryption here. The content is written as usual, so the
    // refusal must come from the attribute.
    keyed.headerAttributes = QStringLiteral("Encrypted=\"3\"");
    EXPECT_NE(openError(Mdict({{"a", "1"}}, keyed)).find("registration key"), std::string::npos);

    // Forged sizes end in an error before anything is allocated from them.
    MdictOptions manyEntries;
    // Claims 2^40 entries for a file that holds one. A table reserved from this number would need
    // terabytes.
    manyEntries.entryCount = uint64_t(1) << 40;
    EXPECT_NE(openError(Mdict({{"a", "1"}}, manyEntries)).find("InvalidData"), std::string::npos);
    MdictOptions hugeBlock;
    // Announces 300 GiB for the unpacked size of a tiny block.
    hugeBlock.recordExpandedSize = uint64_t(300) << 30;
    EXPECT_NE(openError(Mdict({{"a", "1"}}, hugeBlock)).find("InvalidData"), std::string::npos);
    // Deflate expands by a factor of about 1032 at most, so a block of a few bytes can never yield
    // 200 MiB. The size has to be compared with the packed length, not only with a fixed limit.
    hugeBlock.recordExpandedSize = 200 << 20;  // under the cap, but far beyond what deflate can give
    EXPECT_NE(openError(Mdict({{"a", "1"}}, hugeBlock)).find("InvalidData"), std::string::npos);
    QByteArray truncated = Mdict({{"a", "1"}});
    // Without the last three bytes the record data ends early, which is reported as EndOfStream
    // and not as InvalidData.
    truncated.chop(3);
    EXPECT_NE(openError(truncated).find("EndOfStream"), std::string::npos);
}

TEST(MdictLinksTest, SoundLinks) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {R"(<a href="sound://a b.mp3">x</a>)",
         R"(<script type="text/javascript"></script><a href="lexiwand://audio/my%20dict/a b.mp3">x</a>)"},
        {R"(<A class=s HREF = 'SOUND://snd\o"k.spx'>)",
         R"(<script type="text/javascript"></script><A class=s HREF = "lexiwand://audio/my%20dict/snd\o&quot;k.spx">)"},
        {R"(<a href="http://x/sound://y">)", R"(<a href="http://x/sound://y">)"},
        {R"(<img src="sound://x.mp3">)", R"(<img src="sound://x.mp3">)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(MdictReader::LinkArticle(QString::fromUtf8(c.html), QStringLiteral("my dict")), QString::fromUtf8(c.expected));
    }
}

TEST(MdictLinksTest, StyleSheetUrls) {
    // Relative addresses get the dictionary's prefix. Quotes are kept, since a name with a space
    // needs them, while blanks around the quoted name are dropped. Addresses with a data: scheme,
    // those that begin with two slashes and bare fragments do not point into the dictionary and
    // stay unchanged.
    const struct {
        const char* css;
        const char* expected;
    } cases[] = {
        {"a{background:url(img/a.png)}", "a{background:url(lexiwand://file/k/img/a.png)}"},
        {"a{background:URL( 'b c.png' )}", "a{background:url('lexiwand://file/k/b c.png')}"},
        {R"(@font-face{src:url("f.woff")})", R"(@font-face{src:url("lexiwand://file/k/f.woff")})"},
        {"a{background:url(data:image/png;base64,AAA=)}", "a{background:url(data:image/png;base64,AAA=)}"},
        {"a{background:url(//cdn/x.png)}", "a{background:url(//cdn/x.png)}"},
        {"a{filter:url(#f)}", "a{filter:url(#f)}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(MdictReader::LinkStyleSheet(QString::fromUtf8(c.css), QStringLiteral("k")), QString::fromUtf8(c.expected));
    }
}

// Adds an open reader over a complete dictionary folder. The reader belongs to the derived class
// and is destroyed before the base class removes the folder.
class MdictReaderTest : public MdictTest {
protected:
    void SetUp() override {
        MdictOptions options;
        // The title has blanks at both ends and a line break inside, to show that white space is
        // collapsed. Its (en-fr) ending supplies the languages.
        options.headerAttributes = QStringLiteral("Title=\"  Fruit\n  words (en-fr) \" Description=\"About &lt;fruit&gt;\"");
        Write(QStringLiteral("fruit.mdx"),
              Mdict({{"apple", R"(<img src="img/a.png"><a href="entry://pomme#x">pomme</a><a href="sound://apple.mp3">)"},
                     {"pomme", "@@@LINK=apple\r\n\0"},
                     {"Apple", "second"},
                     {"loop", "@@@LINK=pomme"},
                     {"ghost", "@@@LINK=nothing"},
                     {"empty", ""}},
                    options));
        MdictOptions utf16;
        utf16.utf16 = true;
        // Resource keys start with a backslash and use backslashes as separators, so requests
        // written with slashes have to be converted before the search.
        Write(QStringLiteral("res.mdd"), Mdict({{Utf16(QStringLiteral("\\css\\style.css")), "p{background:url(../img/a.png)}"},
                                                {Utf16(QStringLiteral("\\img\\a.png")), "PNG from mdd"}},
                                               utf16));
        QDir(m_dir.path()).mkpath(QStringLiteral("img"));
        Write(QStringLiteral("img/b.png"), "PNG from folder");
        // The same path exists in the resource file, with other content, so the answer shows which
        // source is asked first.
        Write(QStringLiteral("img/a.png"), "shadowed by the mdd");
        // Comes last, because the reader finds and opens its files on construction.
        m_reader = std::make_unique<MdictReader>(m_dir.path(), QStringLiteral("fruit"), ProgressCallback{});
    }
    std::unique_ptr<MdictReader> m_reader;
};

TEST_F(MdictReaderTest, InfoFromTheHeader) {
    const DictionaryInfo& info = m_reader->Info();
    EXPECT_EQ(info.Name, QStringLiteral("Fruit words (en-fr)"));
    EXPECT_EQ(info.LangFrom, QStringLiteral("en"));
    EXPECT_EQ(info.LangTo, QStringLiteral("fr"));
    EXPECT_EQ(info.Description, QStringLiteral("About <fruit>"));
    // Counts the keys, so redirects and the empty record are included although some of them have
    // no article.
    EXPECT_EQ(info.WordCount, 6);
    EXPECT_EQ(info.Format, QStringLiteral("mdict"));

    QTemporaryDir other;
    MdictOptions untitled;
    // An empty title counts as none, and the name then comes from the file name.
    untitled.headerAttributes = QStringLiteral("Title=\"\"");
    WriteFile(other.filePath(QStringLiteral("Le Petit.mdx")), Mdict({{"a", "b"}}, untitled));
    EXPECT_EQ(MdictReader(other.path(), QStringLiteral("k"), {}).Info().Name, QStringLiteral("Le Petit"));
}

TEST_F(MdictReaderTest, ArticlesAndRedirects) {
    const auto apple = m_reader->GetArticle(u"APPLE");
    ASSERT_TRUE(apple);
    ASSERT_EQ(apple->Sections.size(), 2u);  // both keys, in key order
    EXPECT_EQ(apple->Sections[0].Class, QStringLiteral("mdict"));
    // The entry link loses its #x fragment, since the lookup address carries only the word. The
    // image and sound addresses carry the dictionary key. The empty script element is put right
    // before the sound link.
    EXPECT_EQ(*apple->Sections[0].Html,
              QStringLiteral(R"(<img src="lexiwand://file/fruit/img/a.png"><a href="lexiwand://lookup/pomme">pomme</a>)"
                             R"(<script type="text/javascript"></script><a href="lexiwand://audio/fruit/apple.mp3">)"));
    EXPECT_EQ(*apple->Sections[1].Html, QStringLiteral("second"));

    const auto pomme = m_reader->GetArticle(u"pomme");
    ASSERT_TRUE(pomme);
    // A redirect yields the target's content with its links already rewritten, not the raw record.
    EXPECT_EQ(pomme->Sections.at(0).Html, apple->Sections[0].Html);
    // Just one redirect is followed: "loop" leads to "pomme", which is itself a redirect, so it
    // ends without an article. A missing target, an empty record and an unknown word give no
    // article either.
    for (const char16_t* none : {u"loop", u"ghost", u"empty", u"nothing"}) {
        SCOPED_TRACE(QString::fromUtf16(none).toStdString());
        EXPECT_FALSE(m_reader->GetArticle(none));
    }
}

TEST_F(MdictReaderTest, ResourcesFromMddThenFolder) {
    // Slashes or backslashes, a leading separator or none, and any letter case must reach the one
    // stored key.
    for (const QString& path : {QStringLiteral("css/Style.css"), QStringLiteral("/css/style.css"), QStringLiteral("\\css\\STYLE.css")}) {
        SCOPED_TRACE(path.toStdString());
        const auto css = m_reader->GetResource(path);
        ASSERT_TRUE(css);
        EXPECT_EQ(css->MimeType, QStringLiteral("text/css"));
        // Style sheets have their addresses rewritten when they are served. The ../ is kept as
        // written, so resolving it is left to whoever loads the address.
        EXPECT_EQ(css->Data, "p{background:url(lexiwand://file/fruit/../img/a.png)}");
    }
    EXPECT_EQ(m_reader->GetResource(QStringLiteral("img/a.png"))->Data, "PNG from mdd");
    // The backslash must work as a separator for files in the folder too, and not only for keys in
    // the resource file.
    const auto folder = m_reader->GetResource(QStringLiteral("img\\b.png"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->Data, "PNG from folder");
    EXPECT_EQ(folder->MimeType, QStringLiteral("image/png"));
    EXPECT_FALSE(m_reader->GetResource(QStringLiteral("img/none.png")));
    QTemporaryDir outside;
    WriteFile(outside.filePath(QStringLiteral("secret.png")), "secret");
    // Both temporary folders lie side by side, so this path leads to a file that really exists.
    // Getting nothing therefore shows that the path was refused for leaving the dictionary folder,
    // and not merely that no file was found.
    EXPECT_FALSE(m_reader->GetResource(QStringLiteral("../") + QDir(outside.path()).dirName() + QStringLiteral("/secret.png")));
    EXPECT_FALSE(m_reader->GetResource(QStringLiteral("..\\..\\etc\\passwd")));
}

}  // namespace
