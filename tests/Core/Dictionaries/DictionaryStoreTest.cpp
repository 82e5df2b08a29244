// The stored dictionary list: format, round trip, damaged files, hostile identifiers and the
// migration from an older installation's settings.

#include "Core/Dictionaries/DictionaryStore.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"

#include "Platform/AppHandles.h"
#include "Platform/WriteFailureNotice.h"
#include "support/TestSupport.h"

#include "DictionaryTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <thread>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries;
using Lexiwand::Utils::Gateway::CatalogDictionaryEntry;

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary folder
// and empty settings. Loops inside one test share them and must clear what the previous pass left.
class DictionaryStoreTest : public Testing::DictionaryFolderTest {
protected:
    DictionaryStore::LoadResult Load() { return DictionaryStore::LoadOrMigrate(local, legacy); }
    // Must name the same file that `WriteList` and `ReadList` open directly as
    // "dictionaries.json", since tests mix both ways of reaching it.
    QString Path() const { return DictionaryStore::FilePath(local); }
    // Keeps the order of the records, so a comparison against an expected list checks order as
    // well as content.
    static QStringList Ids(const std::vector<DictionaryRecord>& records) {
        QStringList ids;
        for (const auto& record : records) ids << record.Identifier;
        return ids;
    }
    // The assertion returns from this helper alone, which is why it has to return void. Closing
    // happens in the QFile destructor, so the bytes are on disk before the caller runs `Load`.
    void WriteLegacyImports(const QByteArray& json) {
        QFile file(QDir(local).filePath(QStringLiteral("imported_dictionaries.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
};

TEST_F(DictionaryStoreTest, FreshInstallWritesTheTwoOnlineDictionaries) {
    const auto result = Load();
    EXPECT_TRUE(result.Succeeded);
    ASSERT_EQ(Ids(result.Records), (QStringList{"Translator", "Lexinook"}));
    for (const auto& record : result.Records) {
        EXPECT_TRUE(record.IsEnabled && record.IsReady);
        EXPECT_FALSE(record.Custom || record.Catalog);
    }
    // The file that `Load` has just written must parse to equal records. The text check after it
    // pins that absent parts are written as explicit nulls instead of being left out.
    EXPECT_EQ(DictionaryStore::Parse(ReadList()), result.Records);
    EXPECT_TRUE(ReadList().contains("\"Custom\": null"));
}

TEST_F(DictionaryStoreTest, MigratesLegacySettings) {
    struct Case {
        const char* name;
        // An absent key and an empty string mean different things. With no ready list the two
        // online dictionaries count as ready, while an empty ready list makes both not ready.
        std::optional<QString> active, muted, ready;
        QByteArray imports;
        QStringList ids;
        // Expected IsEnabled and IsReady, in the order of `ids`.
        std::vector<std::pair<bool, bool>> enabledReady;
    };
    // In the first case "Deepl,OpenAI,Deepl" maps to Translator, Lexinook, Translator, and the
    // repeat is dropped. In the third, "my dict" is muted but listed as ready, giving {false,
    // true}, while Lexinook is missing from that ready list and gives {true, false}. In the last,
    // "ok" is not ready although the ready key is absent.
    const Case cases[] = {
        {"earlier names, repeated", QStringLiteral("Deepl,OpenAI,Deepl"), std::nullopt, std::nullopt, {},
         {"Translator", "Lexinook"}, {{true, true}, {true, true}}},
        {"empty ready list", QStringLiteral("Deepl,OpenAI"), std::nullopt, QStringLiteral(""), {},
         {"Translator", "Lexinook"}, {{true, false}, {true, false}}},
        {"muted, empty parts dropped", QStringLiteral(",Lexinook,,my dict"), QStringLiteral("my dict"),
         QStringLiteral("my dict"), {}, {"Lexinook", "my dict"}, {{true, false}, {false, true}}},
        {"imported but not listed comes last", QStringLiteral("Translator"), std::nullopt,
         QStringLiteral("Translator,imp"),
         R"([{"Identifier":"imp","Name":"Imported","LangFromTag":"fr","LangToTag":"en","WordCount":3}])",
         {"Translator", "imp"}, {{true, true}, {true, true}}},
        {"hostile identifiers dropped", QStringLiteral("../x,a/b,ok"), std::nullopt, std::nullopt, {}, {"ok"},
         {{true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : {std::pair{"ActiveDictionaryIds", c.active}, std::pair{"MutedDictionaryIds", c.muted},
                                        std::pair{"ReadyDictionaryIds", c.ready}}) {
            // The settings object lives through all cases, so a key without a value has to be
            // removed or the previous case's value would still apply.
            if (value)
                legacy.SetValue(QString::fromLatin1(key), *value);
            else
                legacy.Remove(QString::fromLatin1(key));
        }
        QFile::remove(QDir(local).filePath(QStringLiteral("imported_dictionaries.json")));
        if (!c.imports.isEmpty()) WriteLegacyImports(c.imports);
        // The list saved by the previous case must go, because migration is what runs when no
        // stored list exists.
        QFile::remove(Path());

        const auto result = Load();
        EXPECT_TRUE(result.Succeeded);
        EXPECT_EQ(Ids(result.Records), c.ids);
        // The shorter length bounds the loop, so a wrong number of records shows up in the
        // identifier check above and not as a read past the end.
        for (size_t i = 0; i < std::min(result.Records.size(), c.enabledReady.size()); ++i) {
            EXPECT_EQ(result.Records[i].IsEnabled, c.enabledReady[i].first) << i;
            EXPECT_EQ(result.Records[i].IsReady, c.enabledReady[i].second) << i;
        }
        // Migration also saves its result, so the next start finds a list.
        EXPECT_TRUE(QFileInfo::exists(Path()));
    }
    // The last case left a single record, "ok". The list is removed again below so that the
    // changed setting is looked at.
    ASSERT_TRUE(Load().Records.size() == 1);
    legacy.SetValue(QStringLiteral("ActiveDictionaryIds"), 5);  // not a string: the default
    QFile::remove(Path());
    EXPECT_EQ(Ids(Load().Records), (QStringList{"Translator", "Lexinook"}));
}

TEST_F(DictionaryStoreTest, ReadsTolerantlyAndKeepsTheFirstOfRepeatedIdentifiers) {
    struct Case {
        const char* name;
        QByteArray json;
        QStringList ids;
    };
    // 256 characters, one more than the 255 that common file systems allow in a name. The quotes
    // are part of the value because it is pasted into JSON.
    const QByteArray longName = "\"" + QByteArray(256, 'a') + "\"";
    // In the raw strings, "x\\y" is JSON for one backslash, so both kinds of path separator are
    // covered. The catalogue case has a valid outer identifier "c", yet the whole record is
    // dropped because of the nested one.
    const Case cases[] = {
        {"missing keys", R"([{"Identifier":"a"}])", {"a"}},
        {"unknown keys and wrong case ignored", R"([{"Identifier":"a","isenabled":true,"Extra":1}])", {"a"}},
        {"repeated identifier", R"([{"Identifier":"a","IsReady":true},{"Identifier":"a"}])", {"a"}},
        {"climbing identifier", R"([{"Identifier":".."},{"Identifier":"b"}])", {"b"}},
        {"nested separator", R"([{"Identifier":"x/y"},{"Identifier":"x\\y"}])", {}},
        {"empty identifier", R"([{"Identifier":""},{}])", {}},
        {"identifier longer than a file name", "[{\"Identifier\":" + longName + "}]", {}},
        {"catalogue identifier is checked too",
         R"([{"Identifier":"c","Catalog":{"identifier":"../../etc","download_url":"u"}}])", {}},
        {"not a record", R"([1, null, {"Identifier":"a"}])", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto records = DictionaryStore::Parse(c.json);
        EXPECT_EQ(Ids(records), c.ids);
    }
    // Both entries have the same identifier, so the differing IsReady is what shows which of them
    // was kept.
    const auto read = DictionaryStore::Parse(R"([{"Identifier":"a","IsReady":true},{"Identifier":"a","IsReady":false}])");
    EXPECT_TRUE(read.at(0).IsReady);
    // Catalogue keys are in snake case and those of an import in Pascal case. Keys left out take
    // defaults, and the optional description stays unset.
    const auto partial = DictionaryStore::Parse(
        R"([{"Identifier":"c","Catalog":{"identifier":"c","word_count":12}},{"Identifier":"i","Custom":{"Identifier":"i"}}])");
    EXPECT_EQ(partial.at(0).Catalog->MinAppVersion, QStringLiteral(""));
    EXPECT_EQ(partial.at(0).Catalog->WordCount, 12);
    EXPECT_FALSE(partial.at(1).Custom->Description.has_value());
}

TEST_F(DictionaryStoreTest, DamagedFileIsKeptAsideAndTheListFallsBack) {
    // Two of these are valid JSON, but a list must be an array at the top level, so they are
    // handled like the array that breaks off.
    for (const QByteArray& damaged : {QByteArray("null"), QByteArray("[{\"Identifier\": \"czech\""), QByteArray("{}")}) {
        SCOPED_TRACE(damaged.toStdString());
        // One identifier differs from the default pair, which shows that the fallback list comes
        // from the settings.
        legacy.SetValue(QStringLiteral("ActiveDictionaryIds"), QStringLiteral("Lexinook"));
        WriteList(damaged);
        const auto result = Load();
        EXPECT_FALSE(result.Succeeded);
        EXPECT_EQ(Ids(result.Records), (QStringList{"Lexinook"}));
        EXPECT_FALSE(QFileInfo::exists(Path()));  // nothing written over it
        // Each pass uses the same ".corrupt" name, so a newer damaged file has to replace the one
        // kept before it.
        QFile aside(Path() + QStringLiteral(".corrupt"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), damaged);
    }
}

TEST_F(DictionaryStoreTest, ModelsRoundTripThroughTheFile) {
    auto catalogue = std::make_shared<Core::Dictionaries::Models::OfflineDictionary>(QStringLiteral("cat-1"));
    // Refers into `catalogue`, which stays alive to the end of the test, so the checks below can
    // compare against it.
    auto& meta = catalogue->Metadata();
    meta.StoredName = QStringLiteral("Caf\u00e9 <b> & 'quotes' + `tick`");
    meta.LangFrom = Platform::Language(QStringLiteral("fr"));
    meta.DownloadURL = QStringLiteral("https://example.invalid/a.zip");
    meta.WordCount = 42;
    meta.TotalSizeMB = 1.5;
    meta.MinAppVersion = QStringLiteral("1.2.3");
    catalogue->SetIsEnabled(false);
    catalogue->SetIsReady(true);
    auto imported = std::make_shared<Core::Dictionaries::Models::OfflineDictionary>(QStringLiteral("imp"));
    imported->SetIsCustom(true);
    imported->Metadata().StoredName = QStringLiteral("\u65e5\u672c\u8a9e");
    auto pending = std::make_shared<Core::Dictionaries::Models::OfflineDictionary>(QStringLiteral("custom_pending_x"));
    // A pending import is left out of the saved list, which is why three identifiers come back
    // from four models.
    pending->SetIsPendingImport(true);
    auto builtIn = std::make_shared<Core::Dictionaries::Models::TranslatorDictionary>(&settings);

    DictionaryStore::Save(local, {builtIn, catalogue, pending, imported});
    const QByteArray text = ReadList();
    // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the
    // comparison without the cast.
    for (char c : text) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);  // ASCII only
    EXPECT_FALSE(text.contains('<') || text.contains('&') || text.contains('\'') || text.contains('+'));
    EXPECT_TRUE(text.contains("\\u00e9") || text.contains("\\u00E9"));

    const auto records = DictionaryStore::Parse(text);
    ASSERT_EQ(Ids(records), (QStringList{"Translator", "cat-1", "imp"}));
    EXPECT_FALSE(records[0].Custom || records[0].Catalog);
    ASSERT_TRUE(records[1].Catalog);
    EXPECT_FALSE(records[1].Custom);
    EXPECT_EQ(records[1].Catalog->Name, meta.StoredName);
    EXPECT_EQ(records[1].Catalog->LangFrom, QStringLiteral("fr"));
    // LangTo was never set on the model, and an unset language is stored as "und".
    EXPECT_EQ(records[1].Catalog->LangTo, QStringLiteral("und"));
    EXPECT_EQ(records[1].Catalog->WordCount, 42);
    EXPECT_EQ(records[1].Catalog->TotalSizeMB, 1.5);
    EXPECT_EQ(records[1].Catalog->MinAppVersion, QStringLiteral("1.2.3"));
    EXPECT_FALSE(records[1].IsEnabled);
    EXPECT_TRUE(records[1].IsReady);
    ASSERT_TRUE(records[2].Custom);
    EXPECT_EQ(records[2].Custom->Name, imported->Metadata().StoredName);
    EXPECT_EQ(records[2].Custom->LangFromTag, QStringLiteral("und"));

    // Writing what was read gives the same file.
    DictionaryStore::Save(local, records);
    EXPECT_EQ(ReadList(), text);
}

}  // namespace

namespace {
using namespace Lexiwand;

// A data folder that cannot be written (deleted and replaced, read-only): the list stays in memory,
// the user is told once with the system's reason, later failures add no second message.
TEST_F(DictionaryStoreTest, AFailedWriteIsToldToTheUserOnce) {
    Platform::AppHandles::InitializeDispatcher();
    // The notice remembers across tests that it was shown, so an earlier failure would otherwise
    // silence this one.
    Platform::WriteFailureNotice::ResetForTests();
    QStringList told;
    // The lambda holds a reference to the local `told`, so the notifier must be cleared before the
    // test returns.
    Platform::WriteFailureNotice::SetNotifier([&told](const QString& message) {
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
        told << message;
    });
    // A file where the folder should be fails even for root.
    const QString blocked = QDir(local).filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DictionaryStore::Save(blocked, std::vector<DictionaryRecord>{});
    // The second failure comes from a thread without an event loop. The notifier still has to run
    // on the application's thread, as its own check demands, and joining ensures both failures
    // have happened before the wait.
    std::thread plain([&] { DictionaryStore::Save(blocked, std::vector<DictionaryRecord>{}); });
    plain.join();
    EXPECT_TRUE(Testing::WaitUntil([&] { return !told.isEmpty(); }, 5000));
    // Delivers anything still queued, so a second message would be counted by the size check
    // below.
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("dictionary list"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Not a directory"))) << told.first().toStdString();
    Platform::WriteFailureNotice::SetNotifier(nullptr);
}

}  // namespace
