// The controller over copies of real dictionaries fetched by scripts/setup, with the French
// Hunspell dictionary from Debian for the stem retry.

#include "Core/Dictionaries/DictionaryStore.h"
#include "Core/Segmentation/Hunspell/HunspellEngine.h"

#include "DictionaryTestSupport.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries;

// Runs the dictionaries controller against four real dictionaries, copied into the test's content
// folder, and looks words up through each of them. SetUp makes the copies, or skips the test when
// the data is not installed. The test then writes the list file, starts the controller and goes
// from a listed entry to its engine and, for French, to the stem retry. The stem service is handed
// to the controller as a plain pointer, so it has to outlive the controller. At the end one
// dictionary is disabled, and both its engine and the saved list are checked.
const QString kFrenchAffix = QStringLiteral("/usr/share/hunspell/fr_FR.aff");
const QString kFrenchWords = QStringLiteral("/usr/share/hunspell/fr_FR.dic");

void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    // Takes the files directly in the folder and no subfolders. QFile::copy does not overwrite, so
    // a file already at the target stays as it is.
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) QFile::copy(file.filePath(), QDir(to).filePath(file.fileName()));
}

class RealDictionaryListTest : public Testing::DictionaryFolderTest {
protected:
    void SetUp() override {
        const QString source = QDir(Testing::TestDataDir()).filePath(QStringLiteral("dictionaries"));
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing is copied
        // or opened without the data.
        if (!QFileInfo::exists(source + QStringLiteral("/.done")) || !QFileInfo::exists(kFrenchAffix))
            GTEST_SKIP() << "run scripts/setup first";
        for (const char* name : {"czech", "xmlittre", "cedict-stardict", "czech-xdxf"})
            CopyFolder(QDir(source).filePath(QString::fromLatin1(name)), QDir(content).filePath(QString::fromLatin1(name)));
        stemEngine.reset();
    }

    // Blocks until the asynchronous lookup is done. A null result means that no article was found,
    // and the cases below rely on that.
    Lookups::Models::DictionaryDataPtr Lookup(const QString& identifier, const QString& word) {
        return Platform::RunSync(
            Active(identifier)->GetDataAsync(word, word, QStringLiteral("app"), QStringLiteral("title"), QStringLiteral("id")));
    }
};

TEST_F(RealDictionaryListTest, OpensTheListedDictionariesAndAnswersWithStems) {
    auto french = std::make_shared<Core::Segmentation::Hunspell::HunspellEngine>(kFrenchAffix, kFrenchWords);
    stemEngine.reset();
    // The factory answers for "fr" alone and gives null for other languages, so the other
    // dictionaries get no French stems. The lambda holds its own shared pointer to the engine.
    auto frenchStems = std::make_unique<Core::Segmentation::Hunspell::HunspellEngineService>(
        [french](const QString& language) -> std::shared_ptr<Core::Segmentation::Hunspell::IStemEngine> {
            if (language == QLatin1String("fr")) return french;
            return nullptr;
        });
    // Translator takes index 0, which puts czech-xdxf at index 4, where the saved list is read
    // below. The xmlittre entry alone has catalogue data, with "fr" as its source language.
    WriteList(R"([
      {"Identifier":"Translator","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
      {"Identifier":"czech","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
      {"Identifier":"xmlittre","IsEnabled":true,"IsReady":true,"Custom":null,
       "Catalog":{"identifier":"xmlittre","lang_from":"fr","lang_to":"fr","name":"Littré","download_url":"https://example.invalid/x.zip"}},
      {"Identifier":"cedict-stardict","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
      {"Identifier":"czech-xdxf","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}
    ])");
    controller = std::make_unique<DictionariesDataController>(
        DictionariesDataController::Options{.LocalFolder = local, .LegacySettings = &legacy, .Settings = &settings, .Stems = frenchStems.get(), .OpenParallelism = 4});
    Platform::RunSync(WaitForStart());

    for (const char* id : {"czech", "xmlittre", "cedict-stardict", "czech-xdxf"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Active(QString::fromLatin1(id))->IsLoaded());
    }
    EXPECT_EQ(Active(QStringLiteral("czech"))->Metadata().StoredName, QStringLiteral("Slovník cizích slov"));

    struct Case {
        const char* dictionary;
        const char* word;
        bool found;
    };
    // "maisons" is asked of both xmlittre and czech: the first must find it through the stem
    // "maison", the second must not find it.
    const Case cases[] = {
        {"czech", "autopilot", true},      {"czech-xdxf", "autopilot", true}, {"cedict-stardict", "中国", true},
        {"xmlittre", "maison", true},      {"xmlittre", "maisons", true},      // by its stem
        {"xmlittre", "xyzzyq", false},     {"czech", "maisons", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dictionary) + " " + c.word);
        // The words go through fromUtf8 because 中国 is six bytes in UTF-8 and has to become two
        // characters.
        const auto answer = Lookup(QString::fromLatin1(c.dictionary), QString::fromUtf8(c.word));
        EXPECT_EQ(answer != nullptr, c.found);
        if (answer) {
            EXPECT_EQ(answer->DictionaryIdentifier, QString::fromLatin1(c.dictionary));
            EXPECT_FALSE(answer->Article->Sections.empty());
        }
    }
    // The engine alone does not know the plural: the answer came from the stem retry.
    EXPECT_FALSE(controller->EngineService().GetArticle(QStringLiteral("xmlittre"), u"maisons").has_value());

    // Disabling one is saved and closes it.
    Active(QStringLiteral("czech-xdxf"))->SetIsEnabled(false);
    // Taken after SetIsEnabled, so that the task waited for covers the closing of the engine.
    const auto tail = Active(QStringLiteral("czech-xdxf"))->EngineSyncTask();
    // The task is a parameter and not a capture: a parameter is copied into the coroutine's frame
    // and stays valid while it is suspended.
    Platform::RunSync([](Platform::SharedTask<void> task) -> Platform::Task<void> { co_await task; }(tail));
    EXPECT_FALSE(controller->EngineService().IsOpen(QStringLiteral("czech-xdxf")));
    EXPECT_FALSE(DictionaryStore::Parse(ReadList()).at(4).IsEnabled);
    Platform::RunSync(WaitForStart());
    controller.reset();  // before the stem service it uses
}

}  // namespace
