/*
 * Builds small DSL dictionaries in temporary folders and checks what the reader and its companions
 * make of them. The sample text is written in several encodings and line-end styles, and each copy
 * must give the same headwords and HTML. Other tests cover how the dictionary file is picked by
 * name, how entries are numbered over a reader's life, and how lookups from several threads
 * behave. A fixture adds a compressed dictionary with abbreviations, an annotation and a media
 * archive, to check which resources are served and which are refused.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/DslMediaArchive.h"
#include "Core/Dictionaries/Engine/DslReader.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <set>
#include <thread>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;
using Encoding = DslReader::Encoding;

// The mark is written only when asked for; without it the reader has to tell the encoding from the
// first bytes of the text.
QByteArray Encode(const QString& text, Encoding encoding, bool mark) {
    QStringEncoder encoder(encoding == Encoding::Utf8      ? QStringEncoder::Utf8
                           : encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE
                                                           : QStringEncoder::Utf16BE,
                           mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder.encode(text);
}

// A missing entry becomes an ordinary string, so it shows up as a difference in a comparison
// instead of a crash on an empty optional.
QString Html(const DslReader& reader, const QString& word) {
    const auto article = reader.GetArticle(word);
    return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")) : QStringLiteral("<none>");
}

// The function returns nothing because the ASSERT macros need that. A failed one leaves only this
// helper, and the calling test carries on.
void WriteZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& members) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : members) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0), ZIP_OK);
        zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// Headers anywhere, a headword group, braces and escapes in a headword, blank lines inside and
// after a body, a line too long for a headword, a "#" line inside a headword group, a late
// header and a last entry without body.
QString Sample() {
    // The lengths 101 and 100 sit on either side of the longest headword allowed. The line of 101
    // letters starts no entry and falls to the body before it, while the line of 100 opens an
    // entry of its own.
    return QStringLiteral(
               "#NAME \"Early name\"\n#INDEX_LANGUAGE \"English\"\n#CONTENTS_LANGUAGE\tRussian\n\n"
               "cat\nKatze\n\t[m1]a [b]pet[/b][/m]\n\n\t[m2][*]optional[/*][/m]\n\n\n"
               "{un}sorted\\{x\\}\n\tbraces\n") +
           QString(101, QLatin1Char('a')) + QStringLiteral("\n") + QString(100, QLatin1Char('b')) +
           QStringLiteral("\n\tlong headword\n"
                          "dog\n#late\n\tdog body\n#NAME \"Late name\"\nlast");
}

TEST(DslReaderTest, DetectsEncodingByMarkOrFirstBytes) {
    struct Case {
        const char* name;
        QByteArray head;
        Encoding expected;
        qsizetype start;
    };
    // Lengths are given wherever the bytes contain zeros, since a plain C string would end at the
    // first one. Without a mark, a zero in the second byte means little endian and a zero in the
    // first means big endian; zeros in both decide nothing and leave UTF-8.
    const Case cases[] = {
        {"utf-8 mark", QByteArray("\xEF\xBB\xBFx"), Encoding::Utf8, 3},
        {"utf-16le mark", QByteArray("\xFF\xFEx\0", 4), Encoding::Utf16LE, 2},
        {"utf-16be mark", QByteArray("\xFE\xFF\0x", 4), Encoding::Utf16BE, 2},
        {"utf-16le without mark", QByteArray("#\0N\0", 4), Encoding::Utf16LE, 0},
        {"utf-16be without mark", QByteArray("\0#\0N", 4), Encoding::Utf16BE, 0},
        {"two zero bytes", QByteArray("\0\0ab", 4), Encoding::Utf8, 0},
        {"one byte", QByteArray("a"), Encoding::Utf8, 0},
        {"empty", QByteArray(), Encoding::Utf8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start value is one no case expects, so the detector must set it even for empty
        // input.
        qsizetype start = -1;
        EXPECT_EQ(DslReader::DetectEncoding(c.head, start), c.expected);
        EXPECT_EQ(start, c.start);
    }
}

TEST(DslReaderTest, ReadsEntriesAlikeInEveryEncoding) {
    struct Case {
        const char* name;
        Encoding encoding;
        bool mark;
        bool crlf;
    };
    const Case cases[] = {
        {"utf-8 with mark", Encoding::Utf8, true, false},   {"utf-8 crlf", Encoding::Utf8, false, true},
        {"utf-16le no mark", Encoding::Utf16LE, false, false}, {"utf-16le mark crlf", Encoding::Utf16LE, true, true},
        {"utf-16be mark", Encoding::Utf16BE, true, false},  {"utf-16be no mark", Encoding::Utf16BE, false, false},
    };
    // "KATZE" checks that lookup ignores case, "unsortedx" that the braces of the headword, plain
    // or escaped, do not count, and "#late" that a line with "#" among headwords is a headword and
    // not a header.
    const QStringList words{QStringLiteral("cat"), QStringLiteral("KATZE"), QStringLiteral("unsortedx"), QStringLiteral("last"),
                            QStringLiteral("#late"), QString(100, QLatin1Char('b'))};
    std::vector<QString> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QString text = Sample();
        // Line ends are changed before encoding, so that in UTF-16 the carriage return also takes
        // two bytes.
        if (c.crlf) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        WriteFile(dir.filePath(QStringLiteral("x.dsl")), Encode(text, c.encoding, c.mark));
        const DslReader reader(dir.path(), QStringLiteral("key"), {});
        EXPECT_EQ(reader.TextEncoding(), c.encoding);
        const DictionaryInfo& info = reader.Info();
        // The text has two names, one at the top and one after the dog entry, and the later one
        // wins.
        EXPECT_EQ(info.Name, QStringLiteral("Late name"));
        // Languages are given by name in the headers and reported as codes. One header separates
        // its value with a space and the other with a tab.
        EXPECT_EQ(info.LangFrom, QStringLiteral("en"));
        EXPECT_EQ(info.LangTo, QStringLiteral("ru"));
        EXPECT_EQ(info.Format, QStringLiteral("dsl"));
        // cat, Katze, unsortedx, the 100-character line, dog, #late, last: not the 101-character one.
        EXPECT_EQ(info.WordCount, 7);
        EXPECT_FALSE(reader.GetArticle(QString(101, QLatin1Char('a'))));
        std::vector<QString> html;
        for (const QString& word : words) html.push_back(Html(reader, word));
        // The first case supplies the reference for the rest. Even the ids must agree, as every
        // case uses a new reader with the same key and asks for the same words in the same order.
        if (reference.empty()) reference = html;
        else EXPECT_EQ(html, reference);
    }
    // The checks below index into this list, so a wrong size has to stop the test first.
    ASSERT_EQ(reference.size(), 6u);
    // The group's entry shows both headwords, the blank line inside its body and none after it.
    EXPECT_TRUE(reference[0].contains(QStringLiteral("<p>cat</p><p>Katze <button")));
    EXPECT_TRUE(reference[0].endsWith(QStringLiteral("optional</span></div><p></p></div></div>"))) << reference[0].toStdString();
    EXPECT_TRUE(reference[2].contains(QString(101, QLatin1Char('a'))));  // the long line is body text
    EXPECT_TRUE(reference[3].contains(QStringLiteral("<p>last</p>")));
    EXPECT_TRUE(reference[4].contains(QStringLiteral("dog body")));
}

TEST(DslReaderTest, NumbersEntriesAcrossLookups) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("x.dsl")), Encode(Sample(), Encoding::Utf8, false));
    const DslReader reader(dir.path(), QStringLiteral("longerkey"), {});
    // The prefix is "O", the first seven letters of the key and the entry's number. Numbers follow
    // the order of rendering and not the place in the text: dog comes after several other entries
    // but gets 2, being the second one asked for.
    EXPECT_EQ(reader.GetArticle(u"cat")->Sections.at(0).IdPrefix, QStringLiteral("Olongerk_1"));
    const auto dog = reader.GetArticle(u"dog");
    EXPECT_EQ(dog->Sections.at(0).IdPrefix, QStringLiteral("Olongerk_2"));
    // Two headwords of one entry matching one lookup give one section.
    EXPECT_EQ(reader.GetArticle(u"CAT")->Sections.size(), 1u);
}

TEST(DslReaderTest, FindsTheOneDslFile) {
    struct Case {
        const char* name;
        QStringList files;
        QString expected;
    };
    // Abbreviation files do not count as dictionaries, whatever the case of their ending. Exactly
    // one candidate must remain, so a plain file next to its compressed copy gives nothing, just
    // like two different dictionaries.
    const Case cases[] = {
        {"plain", {"a.dsl", "a_abrv.dsl"}, "a.dsl"},
        {"compressed with compressed abbreviations", {"a.dsl.dz", "a_abbrev.DSL.dz"}, "a.dsl.dz"},
        {"plain and compressed copy", {"a.dsl", "a.dsl.dz"}, ""},
        {"two dictionaries", {"a.dsl", "b.dsl"}, ""},
        {"abbreviations only", {"a_abrv.dsl"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Names ending in ".dz" get plain text as well, so the search must manage without valid
        // compressed content.
        for (const QString& name : c.files) WriteFile(dir.filePath(name), "w\n\tx\n");
        const QString found = FormatProbes::FindDsl(FolderListing(dir.path()));
        EXPECT_EQ(found.isEmpty() ? QString() : QFileInfo(found).fileName(), c.expected);
    }
    QTemporaryDir empty;
    try {
        // The constructor itself must throw, so the failure after it is reached only if the empty
        // folder was accepted.
        DslReader reader(empty.path(), QStringLiteral("k"), {});
        ADD_FAILURE() << "opened an empty folder";
    } catch (const Lexiwand::Platform::FileNotFound& e) {
        EXPECT_EQ(Lexiwand::Platform::MessageOf(e), QStringLiteral("No .dsl file in '%1'.").arg(empty.path()));
    }
}

// Lays out one dictionary folder inside a temporary root. The root also holds a picture outside
// the dictionary, which gives the path checks a real file to reach for.
class DslMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_root.filePath(QStringLiteral("dict"));
        QDir().mkpath(m_folder);
        const QDir dir(m_folder);
        // The text is 48 bytes long, so chunks of 16 give three of them, and reading the entry has
        // to cross chunk borders.
        WriteFile(dir.filePath(QStringLiteral("m.dsl.dz")),
                  Dictzip("word\n\t[p]n.[/p] [s]Sound.wav[/s] [s]pic.png[/s]\n", {.chunkLength = 16}));
        // Two abbreviations share one explanation, and only the first body line is used as the
        // title. The encoding differs from that of the dictionary, so each file must be detected
        // separately.
        WriteFile(dir.filePath(QStringLiteral("m_abrv.dsl")),
                  Encode(QStringLiteral("#NAME x\nn.\nadj.\n\tnoun or adjective\n\tignored\n"), Encoding::Utf16LE, true));
        WriteFile(dir.filePath(QStringLiteral("m.ann")), Encode(QStringLiteral("About it."), Encoding::Utf8, true));
        WriteFile(dir.filePath(QStringLiteral("local.png")), "folder file");
        WriteFile(m_root.filePath(QStringLiteral("secret.png")), "outside");
        // The stored name "Sound.WAV" differs in case from the "Sound.wav" of the article.
        WriteZip(dir.filePath(QStringLiteral("m.files.zip")), {{"Sound.WAV", "RIFF sound"}, {"pic.png", "picture"}});
    }
    QTemporaryDir m_root;
    QString m_folder;
};

TEST_F(DslMediaTest, ServesArchiveAndFolderFilesOnly) {
    DictionaryEngine engine(m_root.path());
    const auto reader = engine.Open(QStringLiteral("dict"));
    EXPECT_EQ(reader->Info().Description, QStringLiteral("About it."));
    const QString html = ArticleHtmlRenderer::Render(*reader->GetArticle(u"word"), QStringLiteral("dict"));
    EXPECT_TRUE(html.contains(QStringLiteral("title=\"noun or adjective\""))) << html.toStdString();
    struct Case {
        const char* path;
        // No value means that the request must be refused.
        std::optional<QByteArray> data;
        QString mime;
    };
    // The picture in the root exists on disk, so both spellings of the parent path would find it
    // if they were followed. The last name exists nowhere and gives the same empty answer.
    const Case cases[] = {
        {"pic.png", "picture", "image/png"},
        {"Sound.WAV", "RIFF sound", "audio/wav"},
        {"sound.wav", "RIFF sound", "audio/wav"},  // a member stored with capitals
        {"local.png", "folder file", "image/png"},
        {"../secret.png", std::nullopt, ""},
        {"..\\secret.png", std::nullopt, ""},
        {"missing.png", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto resource = reader->GetResource(QString::fromUtf8(c.path));
        // Whether there is a resource is settled first, because the data may be read only when
        // both sides have it.
        ASSERT_EQ(resource.has_value(), c.data.has_value());
        if (!resource) continue;
        EXPECT_EQ(resource->Data, *c.data);
        EXPECT_EQ(resource->MimeType, c.mime);
    }
}

TEST_F(DslMediaTest, RefusesMembersOverTheCap) {
    // With a cap of 8 bytes, "picture" at 7 is returned and "RIFF sound" at 10 is not.
    const DslMediaArchive archive(QDir(m_folder).filePath(QStringLiteral("m.files.zip")), 8);
    EXPECT_EQ(archive.Read(QStringLiteral("pic.png")), QByteArray("picture"));
    EXPECT_FALSE(archive.Read(QStringLiteral("Sound.WAV")));
    WriteFile(QDir(m_folder).filePath(QStringLiteral("bad.zip")), "PK\x03\x04 not really");
    // The file starts like a zip but has no directory of members, and that must be noticed on
    // opening, not at the first read.
    EXPECT_THROW(DslMediaArchive(QDir(m_folder).filePath(QStringLiteral("bad.zip"))), Lexiwand::Platform::InvalidData);
}

TEST(DslReaderTest, ConcurrentLookupsMatchOneThread) {
    QTemporaryDir dir;
    QString text;
    QStringList words;
    for (int i = 0; i < 50; ++i) {
        words << QStringLiteral("w%1").arg(i);
        // The optional part is there to bring the entry's id prefix into the HTML, where a mix-up
        // between threads would show.
        text += QStringLiteral("w%1\n\t[m1][*]hidden %1[/*] [b]shown[/b][/m]\n").arg(i);
    }
    WriteFile(dir.filePath(QStringLiteral("x.dsl")), text.toUtf8());
    const DslReader reader(dir.path(), QStringLiteral("k"), {});
    // Every lookup gets a new number, so two renderings of one word differ in their ids. Replacing
    // the prefix with a fixed word makes them comparable, and the real prefix is handed out
    // separately for the uniqueness check.
    const auto normalised = [&](const QString& word, std::vector<QString>* prefixes) {
        const auto article = reader.GetArticle(word);
        QString html = ArticleHtmlRenderer::Render(*article, QStringLiteral("k"));
        if (prefixes) prefixes->push_back(article->Sections.at(0).IdPrefix);
        return html.replace(article->Sections.at(0).IdPrefix, QStringLiteral("ID"));
    };
    std::vector<QString> expected;
    // Runs on one thread before the others start, so these results can serve as the reference and
    // are only read afterwards.
    for (const QString& word : words) expected.push_back(normalised(word, nullptr));
    // Each thread writes to its own slot, and both outer vectors have their full size before any
    // thread starts. That is why no lock is needed here.
    std::vector<std::vector<QString>> prefixes(8);
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round)
                for (qsizetype i = 0; i < words.size(); ++i)
                    if (normalised(words[i], &prefixes[t]) != expected[static_cast<size_t>(i)]) ++mismatches[t];
        });
    // Results may be read only after every thread has finished. The assertions are also kept out
    // of the threads, which merely count mismatches.
    for (std::thread& thread : threads) thread.join();
    std::set<QString> unique;
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(mismatches[t], 0);
        unique.insert(prefixes[t].begin(), prefixes[t].end());
    }
    // Eight threads, ten rounds and fifty words make 4,000 lookups, and no two of them may have
    // received the same number.
    EXPECT_EQ(unique.size(), 8u * 10u * 50u);
}
}  // namespace
