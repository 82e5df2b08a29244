// The controller over a real temporary data folder: start-up from the list file, engine start,
// lookups, the orphan sweep, enabling and disabling, saving and the catalogue tree.

#include "Core/Dictionaries/DictionaryStore.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Platform/AppHandles.h"

#include "DictionaryTestSupport.h"

#include <QFileInfo>
#include <QThreadPool>

#include <thread>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries;
using Lexiwand::Lookups::Models::DictionaryDataPtr;

// Builds one entry of the list file as JSON text. Nothing is escaped, so id must be plain text
// without quotes, and catalog must be a complete JSON object or null, which writes the literal
// null. Callers hand in the temporary from CatalogEntry; it lives until the end of the whole
// expression, long enough for its text to be copied here.
QByteArray Record(const char* id, bool enabled, bool ready, const char* catalog = nullptr) {
    return QByteArray("{\"Identifier\":\"") + id + "\",\"IsEnabled\":" + (enabled ? "true" : "false") +
           ",\"IsReady\":" + (ready ? "true" : "false") + ",\"Custom\":null,\"Catalog\":" + (catalog ? catalog : "null") + "}";
}

// The name is the identifier plus " name", so that a later test can tell this stored metadata from
// the " fresh" names its gateway delivers. The keys are lower case with underscores, unlike the
// capitalised keys of Record, because the object goes into the entry's Catalog field as it is.
QByteArray CatalogEntry(const char* id, const char* from, const char* to) {
    return QByteArray("{\"identifier\":\"") + id + "\",\"lang_from\":\"" + from + "\",\"lang_to\":\"" + to +
           "\",\"name\":\"" + id + " name\",\"download_url\":\"https://example.invalid/" + id + ".zip\"}";
}

// Puts two small dictionaries on disk before a test body runs. Which of them the controller knows
// is decided by the list a test writes before it calls Start.
class DictionariesDataControllerTest : public Testing::DictionaryFolderTest {
protected:
    // Only "one" gets a description of its own, which the tests use to see whether a name came
    // from the dictionary files. The words matter too: "apple" and "walk" are in "one", "pear" is
    // only in "two".
    DictionariesDataControllerTest() {
        Testing::WriteTextDictionary(content, QStringLiteral("one"), {{"apple", "a fruit"}, {"walk", "to go on foot"}},
                                     "First dictionary");
        Testing::WriteTextDictionary(content, QStringLiteral("two"), {{"pear", "another fruit"}});
    }

    // Blocks until the answer is there. A word that is not found, or a dictionary that is not
    // open, comes back as null, while a cancelled token leaves as an exception, so callers can
    // tell the two apart.
    DictionaryDataPtr Lookup(const QString& identifier, const QString& word, Platform::CancellationToken token = {}) {
        auto dictionary = Active(identifier);
        return Platform::RunSync(dictionary->GetDataAsync(word, word, QStringLiteral("app"), QStringLiteral("title"),
                                                          QStringLiteral("id"), token));
    }

    // Waits for the engine work that is pending at the moment of the call, so call it after the
    // last SetIsEnabled. Without pending work the task is invalid and must not be awaited. The
    // dictionary is taken by value because the coroutine frame has to keep its own pointer across
    // the wait.
    Platform::Task<void> AwaitSync(Core::Dictionaries::Models::DictionaryPtr dictionary) {
        const auto tail = dictionary->EngineSyncTask();
        if (tail.IsValid()) co_await tail;
    }
};

TEST_F(DictionariesDataControllerTest, FirstStartWritesTheTwoOnlineDictionaries) {
    Start();
    EXPECT_EQ(ActiveIdentifiers(), (QStringList{"Translator", "Lexinook"}));
    for (const auto& dictionary : controller->ActiveDictionaries()) EXPECT_TRUE(dictionary->IsEnabled() && dictionary->IsReady());
    // Reads the list back from disk: start-up has to save the defaults, not just hold them in
    // memory.
    const auto stored = DictionaryStore::Parse(ReadList());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Identifier, QStringLiteral("Translator"));
    // The folders "one" and "two" lie in the content folder already, yet without list entries they
    // are not taken up.
    EXPECT_EQ(controller->AllDictionaries().Count(), 2);
}

TEST_F(DictionariesDataControllerTest, OpensTheListAndAnswersFromAnyThread) {
    // One online dictionary, one enabled offline dictionary and one disabled offline dictionary
    // with catalogue metadata, so that a single start covers the three kinds.
    WriteList("[" + Record("Translator", true, true) + "," + Record("one", true, true) + "," +
              Record("two", false, true, CatalogEntry("two", "en", "de")) + "]");
    Start();
    ASSERT_EQ(ActiveIdentifiers(), (QStringList{"Translator", "one", "two"}));
    auto one = Active(QStringLiteral("one"));
    EXPECT_TRUE(one->IsLoaded());
    EXPECT_FALSE(Active(QStringLiteral("two"))->IsLoaded());  // disabled
    // The placeholder took the engine's description.
    EXPECT_EQ(one->Metadata().StoredName, QStringLiteral("First dictionary"));
    EXPECT_EQ(one->WordCount(), 2);
    // The disabled dictionary must still be in the list after start-up, otherwise it would be lost
    // on the next run.
    EXPECT_EQ(DictionaryStore::Parse(ReadList()).size(), 3u);

    const auto answer = Lookup(QStringLiteral("one"), QStringLiteral("apple"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->DictionaryIdentifier, QStringLiteral("one"));
    EXPECT_EQ(answer->SourceKind, 0);
    // An offline dictionary answers with a parsed article and leaves the plain text unset.
    EXPECT_FALSE(answer->Text.has_value());
    ASSERT_TRUE(answer->Article.has_value());
    EXPECT_FALSE(answer->Article->Sections.empty());
    EXPECT_EQ(Lookup(QStringLiteral("one"), QStringLiteral("banana")), nullptr);
    EXPECT_EQ(Lookup(QStringLiteral("two"), QStringLiteral("pear")), nullptr);  // not opened

    // The pointer is captured by value, so each thread asks the same model without going through
    // the fixture's Active.
    auto ask = [one] {
        return Platform::RunSync(one->GetDataAsync(QStringLiteral("apple"), {}, {}, {}, {}));
    };
    DictionaryDataPtr fromThread, fromPool;
    // Joining at once blocks the test thread, so its event loop cannot run meanwhile. A lookup
    // that had to return to that loop would hang here instead of answering. The pool call below
    // checks the same for a worker thread.
    std::thread([&] { fromThread = ask(); }).join();
    QThreadPool::globalInstance()->start([&] { fromPool = ask(); });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_NE(fromThread, nullptr);
    EXPECT_NE(fromPool, nullptr);

    // The token is cancelled before the lookup begins, and "apple" is a word that would be found,
    // so the exception can only come from the cancellation.
    Platform::CancellationTokenSource canceled;
    canceled.Cancel();
    EXPECT_THROW(Lookup(QStringLiteral("one"), QStringLiteral("apple"), canceled.Token()), Platform::OperationCanceled);
}

TEST_F(DictionariesDataControllerTest, StartsOnAThreadWithoutAnEventLoop) {
    // No loop to come back to: the engine start finishes on the worker that opened the dictionaries.
    WriteList("[" + Record("one", true, true) + "]");
    bool loaded = false;
    DictionaryDataPtr answer;
    // The controller is built, used and destroyed inside this thread. The captured references stay
    // valid because the thread is joined before the locals go out of scope.
    std::thread([&] {
        DictionariesDataController plain(DictionariesDataController::Options{.LocalFolder = local, .LegacySettings = &legacy, .Settings = &settings, .Stems = &stems, .OpenParallelism = 4});
        // The shared task is awaited inside a small coroutine that RunSync can drive. It is passed
        // as a parameter, not captured: the coroutine frame keeps parameters, while the captures
        // would die with the temporary lambda.
        Platform::RunSync([](Platform::SharedTask<void> started) -> Platform::Task<void> { co_await started; }(
            plain.EngineStarted()));
        // Index 0 is "one", the only entry in the list.
        loaded = plain.ActiveDictionaries()[0]->IsLoaded();
        answer = Platform::RunSync(plain.ActiveDictionaries()[0]->GetDataAsync(QStringLiteral("apple"), {}, {}, {}, {}));
    }).join();
    EXPECT_TRUE(loaded);
    EXPECT_NE(answer, nullptr);
}

TEST_F(DictionariesDataControllerTest, RetriesOnceWithTheStem) {
    // Maps each asked word to its stem. "pears" maps to itself, the case in which a second lookup
    // would only repeat the first.
    stemEngine = std::make_shared<Testing::TableStemEngine>(
        std::map<QString, QString>{{"apples", "apple"}, {"walked", "walk"}, {"pears", "pears"}, {"walks", "walk"},
                                   {"apple's", "apple"}});
    WriteList("[" + Record("one", true, true, CatalogEntry("one", "en", "de")) + "," + Record("two", true, true) + "]");
    Start();
    // "walked" is not in the dictionary, which holds only "apple" and "walk", so a hit proves that
    // the lookup was repeated with the stem "walk".
    const auto stemmed = Lookup(QStringLiteral("one"), QStringLiteral("walked"));
    ASSERT_NE(stemmed, nullptr);
    EXPECT_EQ(stemmed->DictionaryIdentifier, QStringLiteral("one"));
    EXPECT_NE(Lookup(QStringLiteral("one"), QStringLiteral("apples")), nullptr);
    EXPECT_EQ(Lookup(QStringLiteral("one"), QStringLiteral("pears")), nullptr);  // the stem is the word itself
    // One call each for "walked", "apples" and "pears": the stem is asked for after every miss,
    // even when it turns out to be of no use.
    EXPECT_EQ(stemEngine->calls, 3);
    EXPECT_EQ(Lookup(QStringLiteral("one"), QStringLiteral("apple")) != nullptr, true);
    EXPECT_EQ(stemEngine->calls, 3);  // found at once: no stem asked

    // The retry continues on whatever thread finished the first read: also from a worker or a
    // plain thread it must not wait for a loop nobody runs.
    auto one = Active(QStringLiteral("one"));
    // Takes the word as an argument because both threads need one that misses at first and is
    // found by its stem.
    auto ask = [one](const char* word) {
        return Platform::RunSync(one->GetDataAsync(QString::fromLatin1(word), {}, {}, {}, {}));
    };
    DictionaryDataPtr fromThread, fromPool;
    std::thread([&] { fromThread = ask("walks"); }).join();
    QThreadPool::globalInstance()->start([&] { fromPool = ask("apple's"); });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_NE(fromThread, nullptr);
    EXPECT_NE(fromPool, nullptr);
    // The three calls from before plus one for "walks" and one for "apple's".
    EXPECT_EQ(stemEngine->calls, 5);
}

TEST_F(DictionariesDataControllerTest, PlaceholdersAndInterruptedInstallations) {
    QDir(content).mkpath(QStringLiteral("sized/sub"));
    // Two files of 524288 bytes make 1048576 bytes, exactly 1 MB. One of them lies in a subfolder,
    // so the expected total of 1.0 is reached only if the size is summed recursively.
    Testing::DictionaryFiles::WriteFile(QDir(content).filePath(QStringLiteral("sized/a.bin")), QByteArray(524288, 'a'));
    Testing::DictionaryFiles::WriteFile(QDir(content).filePath(QStringLiteral("sized/sub/b.bin")), QByteArray(524288, 'b'));
    // Three entries in different states: "sized" is ready and has a folder but no metadata, "gone"
    // is not ready and has no metadata, "broken" is not ready but has a catalogue entry.
    WriteList("[" + Record("sized", true, true) + "," + Record("gone", true, false) + "," +
              Record("broken", true, false, CatalogEntry("broken", "en", "fr")) + "]");
    Start();
    EXPECT_EQ(ActiveIdentifiers(), (QStringList{"sized", "broken"}));  // not ready and no metadata: dropped

    auto sized = Active(QStringLiteral("sized"));
    // With neither a catalogue entry nor a description from the engine, the identifier serves as
    // the name and "und", the standard tag for an undetermined language, as the source language.
    EXPECT_EQ(sized->Metadata().StoredName, QStringLiteral("sized"));
    EXPECT_EQ(sized->LangFrom()->LanguageTag(), QStringLiteral("und"));
    EXPECT_DOUBLE_EQ(sized->TotalSizeMB(), 1.0);
    EXPECT_FALSE(sized->IsLoaded());  // not a dictionary: the open failed
    EXPECT_EQ(Lookup(QStringLiteral("sized"), QStringLiteral("x")), nullptr);

    // A dictionary that is not ready but has catalogue metadata stays in the list, carries the
    // message about the interrupted installation and can be installed again.
    auto broken = Active(QStringLiteral("broken"));
    EXPECT_TRUE(broken->CanReinstall());
    EXPECT_EQ(broken->LastError(), Platform::AppHandles::ResourceLoader().GetString(
                                       QStringLiteral("DictionaryInfo_ErrorDictionaryInstallationInterrupted")));
    EXPECT_FALSE(sized->CanReinstall());
}

TEST_F(DictionariesDataControllerTest, SweepsOnlyOrphansOfAListReadWell) {
    // Stands for data of the user that a link inside the content folder points to. The sweep must
    // not reach through the link and delete it.
    QTemporaryDir outside;
    Testing::DictionaryFiles::WriteFile(QDir(outside.path()).filePath(QStringLiteral("keep.txt")), "mine");
    // swept says whether the orphan folder has to be gone after the start.
    struct Case {
        const char* name;
        QByteArray list;
        bool swept;
    };
    // The first list names "ONE" while the folder is called "one", so a sweep that compared
    // case-sensitively would take the folder for an orphan. The last list breaks off after a key
    // and cannot be parsed, so it must not be read as an empty list that makes every folder an
    // orphan.
    const Case cases[] = {
        {"a ready offline dictionary", "[" + Record("ONE", true, true) + "]", true},
        {"no ready offline dictionary", "[" + Record("Translator", true, true) + "]", false},
        {"a damaged list", "[{\"Identifier\":", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew on every pass, because the first case removes it.
        QDir(content).mkpath(QStringLiteral("orphan/deep"));
        // The link survives each pass, so from the second pass on this call finds it in place,
        // returns false and changes nothing.
        QFile::link(outside.path(), QDir(content).filePath(QStringLiteral("linked")));
        QFile::remove(DictionaryStore::FilePath(local) + QStringLiteral(".corrupt"));
        WriteList(c.list);
        Start();
        // Both sides are bool, so "not equal" means that the folder exists exactly when it should
        // not have been swept.
        EXPECT_NE(QFileInfo::exists(QDir(content).filePath(QStringLiteral("orphan"))), c.swept);
        EXPECT_TRUE(QFileInfo::exists(QDir(content).filePath(QStringLiteral("one"))));  // differs only in case
        // Asks about the link itself. A plain existence check would follow it and look at the
        // target.
        EXPECT_TRUE(QFileInfo(QDir(content).filePath(QStringLiteral("linked"))).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(QDir(outside.path()).filePath(QStringLiteral("keep.txt"))));
    }
}

TEST_F(DictionariesDataControllerTest, EnablingAndDisablingFollowTheLastWishAndSave) {
    // The order matters further down: position 0 is "one" when its saved state is read, and
    // position 2 is "Lexinook" when items are moved.
    WriteList("[" + Record("one", true, true) + "," + Record("two", true, true) + "," + Record("Lexinook", true, true) + "]");
    Start();
    auto one = Active(QStringLiteral("one"));
    ASSERT_TRUE(one->IsLoaded());
    // Four changes without waiting in between, so opening and closing requests can overlap. The
    // last one enables, and that alone decides the state once the pending work is done.
    one->SetIsEnabled(false);
    one->SetIsEnabled(true);
    one->SetIsEnabled(false);
    one->SetIsEnabled(true);
    Platform::RunSync(AwaitSync(one));
    EXPECT_TRUE(one->IsLoaded());
    EXPECT_TRUE(controller->EngineService().IsOpen(QStringLiteral("one")));
    EXPECT_TRUE(one->IsNotBusy());

    // A single change now, checked in three places: the model, the engine service and the saved
    // list.
    one->SetIsEnabled(false);
    Platform::RunSync(AwaitSync(one));
    EXPECT_FALSE(one->IsLoaded());
    EXPECT_FALSE(controller->EngineService().IsOpen(QStringLiteral("one")));
    EXPECT_FALSE(DictionaryStore::Parse(ReadList()).at(0).IsEnabled);

    // An open that fails on enabling shows the load failure and leaves the dictionary closed.
    auto two = Active(QStringLiteral("two"));
    // Closed first, so that enabling it again really has to open the files, which are deleted in
    // between.
    two->SetIsEnabled(false);
    Platform::RunSync(AwaitSync(two));
    QDir(QDir(content).filePath(QStringLiteral("two"))).removeRecursively();
    two->SetIsEnabled(true);
    Platform::RunSync(AwaitSync(two));
    EXPECT_FALSE(two->IsLoaded());
    EXPECT_EQ(two->LastError(), Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("DictionaryInfo_ErrorFilesUnavailable")));

    // Moving and removing items are saved at once.
    controller->ActiveDictionaries().Move(2, 0);
    // Moving position 2 to 0 turns one, two, Lexinook into Lexinook, one, two.
    EXPECT_EQ(DictionaryStore::Parse(ReadList()).at(0).Identifier, QStringLiteral("Lexinook"));
    controller->ForgetDictionary(two);
    EXPECT_EQ(DictionaryStore::Parse(ReadList()).size(), 2u);
    EXPECT_TRUE(two->IsDeleted());
    EXPECT_EQ(controller->FindDictionary(QStringLiteral("two")), two);  // catalogue-like models stay known
}

TEST_F(DictionariesDataControllerTest, CatalogueTreeAndInstalledMetadata) {
    auto gateway = std::make_shared<Testing::CountingGateway>();
    Utils::Gateway::GatewayAPIService::Install(gateway);
    // The stored name is "two name". The fetch below delivers "two fresh" for the same identifier,
    // which makes the update visible.
    WriteList("[" + Record("two", true, true, CatalogEntry("two", "en", "de")) + "]");
    Start();
    // Entries get a download address unless a test case passes an empty one.
    auto entry = [](const char* id, const char* from, const char* to, const char* url = "https://example.invalid/x.zip") {
        Utils::Gateway::CatalogDictionaryEntry e;
        e.Identifier = QString::fromLatin1(id);
        e.LangFrom = QString::fromLatin1(from);
        e.LangTo = QString::fromLatin1(to);
        e.Name = e.Identifier + QStringLiteral(" fresh");
        e.DownloadURL = QString::fromLatin1(url);
        return e;
    };
    // Two of the six entries must not reach the tree: "no-url" has nothing to download and
    // "bad-tag" has no valid language tag. That leaves en-de twice, en-fr once and de-en once, so
    // two top folders, the English one with two language pairs.
    gateway->catalog = Utils::Gateway::DictionaryCatalogResponse{
        {entry("en-de", "en", "de"), entry("no-url", "en", "ru", ""), entry("en-fr", "en", "fr"), entry("de-en", "de", "en"),
         entry("two", "en", "de"), entry("bad-tag", "not a tag", "en")}};

    const auto tree = Platform::RunSync(controller->FetchCatalogTreeAsync()).Folders;
    ASSERT_TRUE(tree.has_value());
    // The expected names come from Platform::Language instead of being written out, so the
    // comparison does not depend on the language in which they are displayed.
    const QString en = Platform::Language(QStringLiteral("en")).DisplayName();
    const QString de = Platform::Language(QStringLiteral("de")).DisplayName();
    const QString fr = Platform::Language(QStringLiteral("fr")).DisplayName();
    ASSERT_EQ(tree->size(), 2u);
    EXPECT_EQ((*tree)[0]->Name(), en);  // English before German
    EXPECT_EQ((*tree)[1]->Name(), de);
    // Sorting by tag would put "de" before "fr", and the catalogue also lists en-de first, so the
    // order checked here can come from neither of them.
    const auto& english = (*tree)[0]->SubFolders();
    ASSERT_EQ(english.Count(), 2);
    EXPECT_EQ(english[0]->Name(), en + QStringLiteral(" \u2192 ") + fr);  // French before German
    EXPECT_EQ(english[1]->Name(), en + QStringLiteral(" \u2192 ") + de);
    ASSERT_EQ(english[1]->Dictionaries().Count(), 2);  // catalogue order inside a language pair
    EXPECT_EQ(english[1]->Dictionaries()[0]->Identifier(), QStringLiteral("en-de"));
    EXPECT_EQ(english[1]->Dictionaries()[1]->Identifier(), QStringLiteral("two"));

    // The listed catalogue dictionary took the fresh metadata, and the list was saved.
    EXPECT_EQ(Active(QStringLiteral("two"))->Metadata().StoredName, QStringLiteral("two fresh"));
    EXPECT_EQ(DictionaryStore::Parse(ReadList()).at(0).Catalog->Name, QStringLiteral("two fresh"));

    using Failure = DictionariesDataController::CatalogFailure;
    // The gateway stays installed but has no catalogue to give, which must be told apart from
    // having no gateway at all, as after the Install(nullptr) below.
    gateway->catalog.reset();
    const auto empty = Platform::RunSync(controller->FetchCatalogTreeAsync());
    EXPECT_FALSE(empty.Folders.has_value());
    EXPECT_EQ(empty.Failure, Failure::Other);
    Utils::Gateway::GatewayAPIService::Install(nullptr);
    const auto unconfigured = Platform::RunSync(controller->FetchCatalogTreeAsync());
    EXPECT_FALSE(unconfigured.Folders.has_value());
    EXPECT_EQ(unconfigured.Failure, Failure::NotConfigured);
}

}  // namespace
