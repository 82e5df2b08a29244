// The Yomitan folder: bank discovery and order, the streaming index over the banks (rows of any
// size, at any position relative to the read buffer), the yomitan.zxidx cache, the description and
// the dictionary's files.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/YomitanReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <utime.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::ReadFile;
using Lexiwand::Testing::DictionaryFiles::WriteFile;
namespace Platform = Lexiwand::Platform;

// Each test gets a new fixture and so an empty folder of its own. Opening a reader normally leaves
// a cache file in that folder, so a second Open() in the same test may load the cache instead of
// reading the banks.
class YomitanReaderTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    void Write(const char* name, const QByteArray& bytes) const { WriteFile(Path(QString::fromUtf8(name)), bytes); }
    std::unique_ptr<YomitanReader> Open(const QString& key = QStringLiteral("k")) const {
        return std::make_unique<YomitanReader>(m_dir.path(), key, nullptr);
    }
    // The headwords of the index in id order.
    static std::vector<std::string> Words(const YomitanReader& reader) {
        // Duplicates are kept: a headword found in several rows appears once for each of its
        // entries, which lets the tests check the exact index layout.
        std::vector<std::string> words;
        for (int32_t id = 0; id < reader.Index().Count(); ++id) words.push_back(reader.Index().Word(id).toStdString());
        return words;
    }
    static std::string Text(const YomitanReader& reader, const char* word) {
        const auto article = reader.GetArticle(QString::fromUtf8(word));
        // The marker keeps a word without an article apart from an article that renders as empty
        // text.
        return article ? ArticlePlainText::Render(*article).toStdString() : "(nothing)";
    }
    QTemporaryDir m_dir;
};

TEST_F(YomitanReaderTest, FindsBanksByGroupAndNumber) {
    Write("index.json", "{}");
    // Spaces around the number, a single sign and upper case are accepted. Refused are names with
    // no number, with letters, with two signs, with a number too large for 32 bits, with a further
    // suffix, or of another group such as tag_bank.
    for (const char* name : {"term_bank_10.json", "term_bank_2.json", "term_bank_1.json", "kanji_meta_bank_1.json", "TERM_BANK_7.JSON",
                             "term_bank_ 4 .json", "term_bank_+5.json", "term_bank_-3.json", "term_meta_bank_3.json", "kanji_bank_1.json",
                             "term_bank_.json", "term_bank_x.json", "term_bank_99999999999.json", "term_bank_+-6.json", "term_bank_1.json.bak",
                             "tag_bank_1.json", "sub"})
        Write(name, "[]");
    std::vector<std::string> names;
    for (const auto& bank : YomitanReader::FindBanks(FolderListing(m_dir.path())))
        names.push_back(bank.Name.toStdString() + ":" + std::to_string(static_cast<int>(bank.BankKind)));
    // Groups come in the order term, term meta, kanji, kanji meta, and numbers rise within a
    // group. They compare as numbers, so 2 comes before 10, and " 4 " and "+5" fall between 2 and
    // 7. Both meta groups share kind 1.
    EXPECT_EQ(names, (std::vector<std::string>{"term_bank_-3.json:0", "term_bank_1.json:0", "term_bank_2.json:0", "term_bank_ 4 .json:0",
                                               "term_bank_+5.json:0", "TERM_BANK_7.JSON:0", "term_bank_10.json:0", "term_meta_bank_3.json:1",
                                               "kanji_bank_1.json:2", "kanji_meta_bank_1.json:1"}));
    // A folder that does not exist yields an empty list rather than an exception.
    EXPECT_TRUE(YomitanReader::FindBanks(FolderListing(Path(QStringLiteral("missing")))).empty());

    // The probe agrees with the reader: names without a number make no dictionary.
    const struct {
        const char* name;
        std::vector<const char*> files;
        bool yomitan;
    } cases[] = {
        {"no number", {"index.json", "term_bank_.json", "term_bank_x.json"}, false},
        {"overflowing number", {"index.json", "term_bank_4294967296.json"}, false},
        {"spaced and signed number", {"INDEX.JSON", "kanji_bank_ +1.json"}, true},
        {"meta bank only", {"index.json", "kanji_meta_bank_1.json"}, true},
        {"no index", {"term_bank_1.json"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // All files get the same content, so only their names can decide the answer. 4294967296 is
        // 2 to the power 32: a parser that wrapped around would read it as 0 and wrongly accept
        // the bank.
        for (const char* file : c.files) WriteFile(dir.filePath(QString::fromUtf8(file)), "[]");
        EXPECT_EQ(FormatProbes::IsYomitan(FolderListing(dir.path())), c.yomitan);
    }
}

TEST_F(YomitanReaderTest, IndexesTermsReadingsAndMetaRows) {
    Write("index.json", R"({"title":"T"})");
    Write("term_bank_1.json", R"([
        ["食べる", "たべる", "", "", 0, ["to eat"]],
        ["ひらがな", "ひらがな", "", "", 0, ["same"]],
        ["", "よみ", "", "", 0, ["no term"]],
        [5, "数", "", "", 0, ["number term"]],
        ["a"],
        ["a", "b", "", "", 0, ["ab"]],
        ["\u98df\u3079", "", "", "", 0, ["escaped"]],
        "not a row", {"x": [1]}, 7
    ])");
    Write("term_meta_bank_1.json", R"([["食べる", "freq", 5], ["ぬ", "freq", 1]])");
    const auto reader = Open();
    // Ids follow bank and row order: seven entries from the term bank, then two from the meta
    // bank. The first row gives two, the row with equal spellings one, ["a"] one, the a/b row two
    // and the escaped row one. These five rows are the word count below; the meta rows add nothing
    // to it.
    EXPECT_EQ(Words(*reader), (std::vector<std::string>{"食べる", "たべる", "ひらがな", "a", "a", "b", "食べ", "食べる", "ぬ"}));
    // Rows of term banks; the reading entry of a row is not counted again.
    EXPECT_EQ(reader->Info().WordCount, 5);
    EXPECT_EQ(Text(*reader, "食べ"), "食べ\nescaped");
    EXPECT_EQ(Text(*reader, "よみ"), "(nothing)");

    // Only meta banks: their rows are the words.
    QTemporaryDir metaOnly;
    WriteFile(metaOnly.filePath(QStringLiteral("index.json")), "{}");
    // The repeated headword counts twice, giving 3: rows are counted, not distinct words.
    WriteFile(metaOnly.filePath(QStringLiteral("kanji_meta_bank_1.json")), R"([["打", "freq", 1], ["込", "freq", 2], ["込", "freq", 3]])");
    EXPECT_EQ(YomitanReader(metaOnly.path(), QStringLiteral("k"), nullptr).Info().WordCount, 3);
}

// Rows around the end of the first buffer at many offsets, and one row three times the buffer:
// every row is found and read back exactly.
TEST_F(YomitanReaderTest, RowsOfAnySizeAtAnyBufferOffsetReadBackExactly) {
    Write("index.json", "{}");
    // Builds a compact row with an empty reading, so each row makes one index entry and renders as
    // the term, a line break and the gloss.
    const auto row = [](const std::string& term, const std::string& gloss) {
        return "[\"" + term + "\",\"\",\"\",\"\",0,[\"" + gloss + "\"]]";
    };
    std::vector<std::pair<std::string, std::string>> expected;
    int bank = 1;
    // Makes 31 banks. The probe row starts 96 bytes before the buffer end at shift -72 and 24
    // bytes past it at shift 48. In between, the end cuts through the row: at shift 0 the row is
    // 38 bytes long, with 24 before the end and 14 after it.
    for (int shift = -72; shift <= 48; shift += 4) {
        const std::string first = "[" + row("pad" + std::to_string(shift), "p") + ",";
        const int64_t start = YomitanReader::kBufferLength - 24 + shift;  // the probe row is 40-odd bytes
        // Spaces between JSON elements are legal, so they pad the file until the probe row begins
        // exactly at `start`. The buffer must be longer than the first row plus 96 bytes, or the
        // subtraction would go negative and the cast would turn it into a huge size.
        std::string bytes = first + std::string(static_cast<size_t>(start - static_cast<int64_t>(first.size())), ' ');
        const std::string term = "probe" + std::to_string(shift);
        // The long tail row carries every bank past the buffer end, even at shift -72, so a second
        // read is needed in each case.
        bytes += row(term, "gloss " + term) + ",\n" + row("tail" + std::to_string(shift), std::string(2000, 't')) + "]";
        WriteFile(Path(QStringLiteral("term_bank_%1.json").arg(bank++)), QByteArray::fromStdString(bytes));
        expected.emplace_back(term, "gloss " + term);
    }
    std::string big = "[" + row("before", "b") + ",";
    // The huge gloss is 3,145,728 bytes. The row after it and the 2000 small ones show that
    // offsets are still exact once such a row has been passed.
    big += row("huge", std::string(3 << 20, 'h')) + "," + row("after", "exact");
    for (int i = 0; i < 2000; ++i) big += "," + row("n" + std::to_string(i), "g" + std::to_string(i));
    WriteFile(Path(QStringLiteral("term_bank_%1.json").arg(bank)), QByteArray::fromStdString(big + "]"));
    expected.emplace_back("after", "exact");
    expected.emplace_back("n1999", "g1999");

    std::vector<double> progress;
    // The callback runs inside the constructor while the banks are indexed, so `progress` is
    // complete once the reader exists.
    const YomitanReader reader(m_dir.path(), QStringLiteral("k"), [&](double f) { progress.push_back(f); });
    for (const auto& [term, gloss] : expected) {
        SCOPED_TRACE(term);
        EXPECT_EQ(Text(reader, term.c_str()), term + "\n" + gloss);
    }
    // The 5 extra characters are the headword "huge" and the line break after it.
    EXPECT_EQ(Text(reader, "huge").size(), (3u << 20) + 5);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Progress may repeat a value but must not fall, and it has to end at exactly 1.0.
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(YomitanReaderTest, OpenFailsClearly) {
    const struct {
        const char* name;
        QByteArray index;
        QByteArray bank;
        // A prefix of the expected text. Bank cases give only the exception type, index cases the
        // whole message with the temporary folder written as DIR.
        std::string error;
    } cases[] = {
        {"empty bank", "{}", "", "InvalidData"},
        {"blank bank", "{}", " \n\t", "InvalidData"},
        {"bank with a byte-order mark", "{}", "\xEF\xBB\xBF[]", "InvalidData"},
        {"bank cut short", "{}", "[[\"a\",\"\",\"\",\"\",0,[\"x\"]]", "InvalidData"},
        {"bank nested too deeply", "{}", QByteArray(70, '[') + QByteArray(70, ']'), "InvalidData"},
        {"index not JSON", "{title:", "[]", "InvalidData: 'DIR/index.json' is not a Yomitan index."},
        {"index with a comment", "{} // x", "[]", "InvalidData: 'DIR/index.json' is not a Yomitan index."},
    };
    // An empty or blank bank is an error, unlike "[]", which is a valid bank without rows. The
    // bank cut short lacks only its outer closing bracket, so its one row is complete and the
    // failure must come from the end of the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("index.json")), c.index);
        WriteFile(dir.filePath(QStringLiteral("term_bank_1.json")), c.bank);
        // Keeps this value if the constructor does not throw, and then matches none of the
        // expected prefixes.
        std::string error = "opened";
        try {
            YomitanReader(dir.path(), QStringLiteral("k"), nullptr);
        } catch (const Platform::InvalidData& e) {
            error = "InvalidData: " + QString(e.Message()).replace(dir.path(), QStringLiteral("DIR")).toStdString();
        }
        // Comparing only the first c.error.size() characters lets "InvalidData" stand for any
        // message of that exception.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
    try {
        Write("index.json", "{}");
        YomitanReader(m_dir.path(), QStringLiteral("k"), nullptr);
        // Needed because a constructor that returned normally would otherwise let the test pass
        // without a check.
        ADD_FAILURE() << "opened without banks";
    } catch (const Platform::FileNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No Yomitan banks in '%1'.").arg(m_dir.path()));
    }
    Write("term_bank_1.json", "[]");
    // Now the bank is there and the index is not. A missing index is an IoError, whereas a
    // malformed one is InvalidData.
    QFile::remove(Path(QStringLiteral("index.json")));
    EXPECT_THROW(YomitanReader(m_dir.path(), QStringLiteral("k"), nullptr), Platform::IoError);
}

TEST_F(YomitanReaderTest, CacheIsReusedOnlyWhileItMatchesTheBanks) {
    // Two rows with a reading each make four index entries, the number on which the byte offsets
    // used below depend.
    const QByteArray bank = R"([["犬","いぬ","n","",0,["dog"]],["猫","ねこ","","",0,["cat"]]])";
    const auto cut = [](const QString& cache, qsizetype bytesFromEnd) {
        QByteArray bytes = ReadFile(cache);
        WriteFile(cache, bytes.left(bytes.size() - bytesFromEnd));
    };
    // A negative position counts from the end. The last 52 bytes are 4 kinds and three arrays of
    // 16 bytes, so -49 is the last kind and -48 the first byte of the bank numbers; with a single
    // bank, number 1 is already out of range. Position -2 lies in the last length, where 0x7F
    // makes it at least 32512 in either byte order, far beyond this small bank.
    const auto patch = [](const QString& cache, qsizetype at, char value) {
        QByteArray bytes = ReadFile(cache);
        bytes[at < 0 ? bytes.size() + at : at] = value;
        WriteFile(cache, bytes);
    };
    // Four entries: kinds take 4 bytes, then 3 x 4 x 4 bytes of arrays.
    const struct {
        const char* name;
        // Changes the folder between the first and second open. The renamed bank still has number
        // 1 and the same bytes, so that case shows that the file name is part of the match.
        std::function<void(const QString& folder, const QString& cache)> change;
        bool reused;
    } cases[] = {
        {"unchanged", [](const QString&, const QString&) {}, true},
        {"byte appended to a bank", [](const QString& f, const QString&) { WriteFile(f + "/term_bank_1.json", ReadFile(f + "/term_bank_1.json") + " "); }, false},
        {"bank renamed", [](const QString& f, const QString&) { QFile::rename(f + "/term_bank_1.json", f + "/term_bank_01.json"); }, false},
        {"bank added", [](const QString& f, const QString&) { WriteFile(f + "/term_meta_bank_1.json", "[]"); }, false},
        {"bank edited to the same size after the cache",
         [](const QString& f, const QString& c) {
             // The edit keeps the size, so only the modification time can reveal it. Moving the
             // cache 100 seconds back makes the bank clearly newer; otherwise both files could
             // carry the same timestamp and the stale cache would look current.
             const utimbuf earlier{time(nullptr) - 100, time(nullptr) - 100};
             utime(c.toLocal8Bit().constData(), &earlier);
             const QString path = f + "/term_bank_1.json";
             WriteFile(path, ReadFile(path).replace("dog", "DOG"));
         },
         false},
        {"version changed", [&](const QString&, const QString& c) { patch(c, 4, 2); }, false},
        {"cut inside the kinds", [&](const QString&, const QString& c) { cut(c, 48 + 2); }, false},
        {"cut inside the lengths", [&](const QString&, const QString& c) { cut(c, 3); }, false},
        {"kind out of range", [&](const QString&, const QString& c) { patch(c, -48 - 1, 7); }, false},
        {"bank number out of range", [&](const QString&, const QString& c) { patch(c, -48, 1); }, false},
        {"length beyond the bank", [&](const QString&, const QString& c) { patch(c, -2, 0x7F); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("index.json")), "{}");
        WriteFile(dir.filePath(QStringLiteral("term_bank_1.json")), bank);
        const QString cache = dir.filePath(QString::fromLatin1(YomitanReader::kCacheName));
        EXPECT_FALSE(YomitanReader(dir.path(), QStringLiteral("k"), nullptr).LoadedFromCache());
        // Asserted because the changes below read and rewrite this file; going on without it would
        // test something else.
        ASSERT_TRUE(QFileInfo::exists(cache));
        c.change(dir.path(), cache);
        const YomitanReader reader(dir.path(), QStringLiteral("k"), nullptr);
        EXPECT_EQ(reader.LoadedFromCache(), c.reused);
        // The entry for the cat survives every change above, so the answer must be the same
        // whether the cache was reused or rebuilt.
        EXPECT_EQ(Text(reader, "ねこ"), "猫 ねこ\ncat");
        // A third open proves that the second one replaced a rejected cache with a usable one
        // instead of only ignoring it.
        EXPECT_TRUE(YomitanReader(dir.path(), QStringLiteral("k"), nullptr).LoadedFromCache()) << "the rebuilt cache is reused";
    }
}

TEST_F(YomitanReaderTest, ReadOnlyFoldersAndConcurrentOpensWork) {
    Write("index.json", "{}");
    Write("term_bank_1.json", R"([["犬","いぬ","","",0,["dog"]]])");
    // There is no cache yet, so both threads may build and write it at once while later rounds
    // load it. An open that meets a half-written cache must still answer correctly.
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            // Two threads of 20 rounds give the 40 expected below. The counter is atomic because
            // both threads raise it.
            for (int round = 0; round < 20; ++round)
                if (Text(*Open(), "犬") == "犬 いぬ\ndog") ++opened;
        });
    // Joining comes before the count is read. It also keeps the locals captured by reference alive
    // and avoids destroying a joinable thread, which would end the process.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(opened, 40);

    // A cache that cannot be written (a folder in its place: permissions do not stop root) is
    // skipped; every open then reads the banks.
    QFile::remove(Path(QString::fromLatin1(YomitanReader::kCacheName)));
    // The cache file has to be removed first, since a folder cannot be created under a name that
    // is taken.
    QDir().mkdir(Path(QString::fromLatin1(YomitanReader::kCacheName)));
    EXPECT_FALSE(Open()->LoadedFromCache());
    EXPECT_EQ(Text(*Open(), "いぬ"), "犬 いぬ\ndog");
}

TEST_F(YomitanReaderTest, DescribesTheDictionary) {
    const struct {
        const char* name;
        QByteArray index;
        // Used for the languages when neither the index nor the title gives them: "x (ko-en)"
        // yields ko and en although the index is an array without any fields.
        const char* key;
        std::string expected;  // name | description | from | to | format
    } cases[] = {
        {"everything", R"j({"title":"JMdict (ja-en)","description":"About.","attribution":"By us.","sourceLanguage":"JA","targetLanguage":"EN"})j", "k",
         "JMdict (ja-en)|About.\n\nBy us.|ja|en|yomitan"},
        {"no title, attribution only", R"j({"description":"","attribution":"By us.","title":7})j", "k", "FOLDER|By us.|||yomitan"},
        {"target from the name", R"j({"title":"Dict (de-fr)","sourceLanguage":"JA"})j", "k", "Dict (de-fr)||ja|fr|yomitan"},
        {"languages from the key", R"j([1,2])j", "x (ko-en)", "FOLDER||ko|en|yomitan"},
    };
    // Each language is settled on its own: sourceLanguage "JA" wins over the "de" in the title and
    // is lowercased, while the missing target is taken from "(de-fr)" as fr. A title that is not a
    // string falls back to the folder name. Description and attribution are joined by a blank line
    // only when both have text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("index.json")), c.index);
        WriteFile(dir.filePath(QStringLiteral("term_bank_1.json")), "[]");
        const DictionaryInfo& info = YomitanReader(dir.path(), QString::fromUtf8(c.key), nullptr).Info();
        const QString got = QStringList{info.Name, info.Description, info.LangFrom, info.LangTo, info.Format}.join(u'|');
        // The temporary folder has a random name, so it is replaced by a fixed word before
        // comparing.
        EXPECT_EQ(QString(got).replace(QFileInfo(dir.path()).fileName(), QStringLiteral("FOLDER")).toStdString(), c.expected);
    }
}

TEST_F(YomitanReaderTest, ResourcesStayInsideTheFolder) {
    QTemporaryDir outside;
    WriteFile(outside.filePath(QStringLiteral("secret.png")), "secret");
    // The dictionary sits one level below the fixture's folder, so that other.png is a real file
    // which "../other.png" would reach. The refusals then cannot be explained by a missing file.
    const QString folder = Path(QStringLiteral("dict"));
    QDir().mkpath(folder + QStringLiteral("/img"));
    WriteFile(folder + QStringLiteral("/index.json"), "{}");
    WriteFile(folder + QStringLiteral("/term_bank_1.json"), "[]");
    WriteFile(folder + QStringLiteral("/img/a.png"), "png bytes");
    WriteFile(Path(QStringLiteral("other.png")), "sibling");
    // The link's own path lies inside the folder and only its target is outside, so comparing the
    // path text is not enough to refuse it.
    QFile::link(outside.filePath(QStringLiteral("secret.png")), folder + QStringLiteral("/img/link.png"));
    const YomitanReader reader(folder, QStringLiteral("k"), nullptr);
    const auto found = reader.GetResource(QStringLiteral("img/a.png"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Data, "png bytes");
    // The content is not a real PNG, so the type has to come from the file name.
    EXPECT_EQ(found->MimeType, QStringLiteral("image/png"));
    // Covers climbing out directly and through a subfolder, absolute paths, the link, a missing
    // file and a plain folder. IMG/A.PNG is refused because resource names must match in case,
    // unlike the names of banks.
    for (const QString& refused : {QStringLiteral("../other.png"), QStringLiteral("img/../../other.png"), Path(QStringLiteral("other.png")),
                                   outside.filePath(QStringLiteral("secret.png")), QStringLiteral("img/link.png"),
                                   QStringLiteral("img/missing.png"), QStringLiteral("IMG/A.PNG"), QStringLiteral("img")}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(reader.GetResource(refused));
    }
}

}  // namespace
