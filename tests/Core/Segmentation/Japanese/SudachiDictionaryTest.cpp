// Reading Sudachi system dictionaries: the v1 dictionary of the real data and the small v2 test
// dictionary of the Sudachi project; headers, prefix lookups, word records, and refusal of files
// that are not dictionaries or are cut short, without ever reading past the file.

#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "JapaneseTestData.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Japanese;
using Lexiwand::Platform::MessageOf;

namespace {

QString SmallDictionaryPath() { return TestData(QStringLiteral("shared/sudachi/system.dic.test")); }

using Lookups = std::vector<std::pair<uint32_t, int32_t>>;

Lookups LookUp(const SudachiDictionary& dictionary, const QString& text, int start = 0) {
    const QByteArray bytes = text.toUtf8();
    Lookups found;
    dictionary.Lookup(bytes.constData(), static_cast<int>(bytes.size()), start, found);
    return found;
}

// A writable copy of the small dictionary, to cut or damage.
class DictionaryCopy {
public:
    DictionaryCopy() : m_path(m_folder.filePath(QStringLiteral("system.dic"))) { Reset(); }
    void Reset() const {
        QFile::remove(m_path);
        QFile::copy(SmallDictionaryPath(), m_path);
        QFile(m_path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString& Path() const { return m_path; }
    void Resize(qint64 length) const { QFile(m_path).resize(length); }
    void Patch(qint64 offset, const QByteArray& bytes) const {
        QFile file(m_path);
        file.open(QIODevice::ReadWrite);
        file.seek(offset);
        file.write(bytes);
    }
    // The failure message of opening the copy, or "" when it opens.
    QString OpenFailure() const {
        try {
            SudachiDictionary dictionary(m_path);
            return {};
        } catch (const std::exception& e) {
            return MessageOf(e);
        }
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
};

// The shortest length at which the small dictionary opens (the end of its tables), found by
// bisection on a copy, which is restored afterwards.
qint64 ShortestOpeningLength(DictionaryCopy& copy) {
    qint64 refused = 0, opens = QFileInfo(SmallDictionaryPath()).size();
    while (opens - refused > 1) {
        const qint64 middle = (refused + opens) / 2;
        copy.Reset();
        copy.Resize(middle);
        (copy.OpenFailure().isEmpty() ? opens : refused) = middle;
    }
    copy.Reset();
    return opens;
}

}  // namespace

TEST(SudachiDictionaryTest, HeadersOfBothVersions) {
    struct Case {
        const char* name;
        QString path;
        uint64_t version;
        QString description;
        int partsOfSpeech, leftIds, rightIds;
        uint32_t words;
    };
    const Case cases[] = {
        {"v1 real dictionary", TestData(QStringLiteral("sudachi/system.dic")), SudachiDictionary::kSystemDictionaryV1,
         QStringLiteral("20200722"), 1576, 5981, 5981, 768030},
        {"v2 test dictionary", SmallDictionaryPath(), SudachiDictionary::kSystemDictionaryV2,
         QStringLiteral("the system dictionary for the unit tests"), 8, 10, 10, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SudachiDictionary dictionary(c.path);
        EXPECT_EQ(dictionary.Version(), c.version);
        EXPECT_EQ(dictionary.Description(), c.description);
        EXPECT_EQ(dictionary.PartOfSpeechCount(), c.partsOfSpeech);
        EXPECT_EQ(dictionary.LeftIdSize(), c.leftIds);
        EXPECT_EQ(dictionary.RightIdSize(), c.rightIds);
        EXPECT_EQ(dictionary.WordCount(), c.words);
    }

    // Records decoded for one dictionary object are kept by its instance id: a later object, even
    // of the same file at the same address, must not be taken for it.
    auto first = std::make_unique<SudachiDictionary>(SmallDictionaryPath());
    const uint64_t firstId = first->InstanceId();
    first.reset();
    const SudachiDictionary second(SmallDictionaryPath());
    EXPECT_NE(second.InstanceId(), firstId);
    EXPECT_NE(second.InstanceId(), 0u) << "0 marks an empty slot";
}

TEST(SudachiDictionaryTest, LookupYieldsShorterHeadwordsFirstWithTheirRecords) {
    const SudachiDictionary small(SmallDictionaryPath());
    EXPECT_EQ(LookUp(small, QStringLiteral("東京都")), (Lookups{{4, 3}, {5, 6}, {6, 9}}));
    EXPECT_EQ(LookUp(small, QStringLiteral("猫")), Lookups{}) << "no headword starts here";
    EXPECT_EQ(LookUp(small, QStringLiteral("猫東京"), 3), (Lookups{{4, 6}, {5, 9}})) << "from a byte position";

    const WordInfo tokyoTo = small.GetWordInfo(6);
    EXPECT_EQ(tokyoTo.Surface, QStringLiteral("東京都"));
    EXPECT_EQ(tokyoTo.HeadWordByteLength, 9);
    EXPECT_EQ(small.GetPartOfSpeech(tokyoTo.PosId), (PartOfSpeech{"名詞", "固有名詞", "地名", "一般", "*", "*"}));
    EXPECT_EQ(tokyoTo.Reading(), QStringLiteral("トウキョウト"));
    EXPECT_EQ(tokyoTo.AUnitSplit, (std::vector<uint32_t>{5, 9}));
    EXPECT_TRUE(tokyoTo.BUnitSplit.empty());
    EXPECT_EQ(tokyoTo.DictionaryForm(), tokyoTo.Surface) << "negative dictionary-form id: its own form";
    EXPECT_EQ(tokyoTo.NormalizedForm(), tokyoTo.Surface);
    WordInfo withoutSplits = small.GetWordInfo(6, false);
    EXPECT_TRUE(withoutSplits.AUnitSplit.empty());
    withoutSplits.AUnitSplit = tokyoTo.AUnitSplit;
    EXPECT_EQ(withoutSplits, tokyoTo) << "the rest of the record is read all the same";

    const WordInfo itt = small.GetWordInfo(8);  // 行っ, an inflected form of word 7
    EXPECT_EQ(itt.Surface, QStringLiteral("行っ"));
    EXPECT_EQ(itt.DictionaryFormWordId, 7);
    EXPECT_EQ(itt.RawDictionaryForm, QStringLiteral("行く"));
    EXPECT_EQ(itt.RawNormalizedForm, QStringLiteral("行く"));
    EXPECT_EQ(itt.Reading(), QStringLiteral("イッ"));
    const auto params = small.GetWordParameters(8);
    EXPECT_EQ(std::tuple(params.LeftId, params.RightId, params.Cost), std::tuple(uint16_t(5), uint16_t(5), int16_t(5122)));

    // The real dictionary: twelve readings and uses of 東, then 東京; 東京都 is no single word there.
    const Lookups real = LookUp(RealDictionary(), QStringLiteral("東京都"));
    ASSERT_EQ(real.size(), 13u);
    EXPECT_TRUE(std::all_of(real.begin(), real.end() - 1, [](const auto& hit) { return hit.second == 3; }));
    EXPECT_EQ(real.back().second, 6);
    const WordInfo tokyo = RealDictionary().GetWordInfo(real.back().first);
    EXPECT_EQ(tokyo.Surface, QStringLiteral("東京"));
    EXPECT_EQ(tokyo.Reading(), QStringLiteral("トウキョウ"));
    EXPECT_EQ(RealDictionary().GetPartOfSpeech(tokyo.PosId), (PartOfSpeech{"名詞", "固有名詞", "地名", "一般", "*", "*"}));
}

TEST(SudachiDictionaryTest, FindsPartsOfSpeechByAllSixLevels) {
    const SudachiDictionary& real = RealDictionary();
    const int noun = real.FindPosId({"名詞", "普通名詞", "一般", "*", "*", "*"});
    ASSERT_GE(noun, 0);
    EXPECT_EQ(real.GetPartOfSpeech(noun)[1], QStringLiteral("普通名詞"));
    EXPECT_EQ(real.FindPosId({"名詞", "普通名詞", "一般", "*", "*", "x"}), -1);
    EXPECT_THROW(real.GetPartOfSpeech(real.PartOfSpeechCount()), Lexiwand::Platform::InvalidData);
}

TEST(SudachiDictionaryTest, RefusesOtherFilesAndFilesCutBeforeTheirTables) {
    DictionaryCopy copy;
    copy.Patch(0, QByteArray(8, '\x11'));
    EXPECT_EQ(copy.OpenFailure(), QStringLiteral("'%1' is not a Sudachi system dictionary.").arg(copy.Path()));
    EXPECT_THROW(SudachiDictionary(copy.Path() + QStringLiteral(".missing")), Lexiwand::Platform::FileNotFound);

    // A cut anywhere before the end of the tables is refused as truncated; from there on the file
    // opens, and the word records (which lie after the tables) may be cut.
    DictionaryCopy cut;
    const qint64 tablesEnd = ShortestOpeningLength(cut);
    ASSERT_GT(tablesEnd, 272);
    ASSERT_LT(tablesEnd, QFileInfo(SmallDictionaryPath()).size()) << "the records follow the tables";
    for (qint64 length = tablesEnd - 1; length >= 0; length -= length > tablesEnd - 48 ? 1 : 13) {
        cut.Resize(length);
        ASSERT_EQ(cut.OpenFailure(), QStringLiteral("'%1' is truncated.").arg(cut.Path())) << "cut at " << length;
    }
    cut.Reset();
    cut.Resize(tablesEnd);

    const SudachiDictionary recordsCut(cut.Path());
    EXPECT_THROW(recordsCut.GetWordInfo(38), Lexiwand::Platform::InvalidData);
}

TEST(SudachiDictionaryTest, DamagedOffsetsFailAsInvalidDataAndAFullDescriptionIsReadWhole) {
    DictionaryCopy copy;
    copy.Patch(16, QByteArray(256, 'd'));
    EXPECT_EQ(SudachiDictionary(copy.Path()).Description(), QString(256, u'd'));
    // The word-record offsets are the last table: 39 words × 4 bytes before the tables' end.
    DictionaryCopy probe;
    const qint64 tablesEnd = ShortestOpeningLength(probe);
    copy.Patch(tablesEnd - 39 * 4, QByteArray("\x00\xff\xff\x7f", 4));
    const SudachiDictionary damaged(copy.Path());
    try {
        damaged.GetWordInfo(0);
        ADD_FAILURE() << "an offset past the file was followed";
    } catch (const Lexiwand::Platform::InvalidData& e) {
        EXPECT_TRUE(MessageOf(e).contains(QStringLiteral("is damaged"))) << qPrintable(MessageOf(e));
    }
    EXPECT_EQ(damaged.GetWordInfo(1).Surface.isEmpty(), false) << "other records stay readable";
    EXPECT_THROW(damaged.GetWordInfo(39), Lexiwand::Platform::InvalidData) << "no such word id";
    EXPECT_THROW(damaged.ConnectionCost(10, 0), Lexiwand::Platform::InvalidData) << "outside the 10x10 matrix";
}
