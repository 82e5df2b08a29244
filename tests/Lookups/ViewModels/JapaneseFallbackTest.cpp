// A conjugated Japanese verb on screen, analysed by the real Japanese analyzer (Sudachi dictionary
// fetched by setup), looked up in the real FreeDict jpn-eng StarDict, which has the dictionary form
// and not the surface: the card's offline entry finds the article through the analysis, and the
// card's headword becomes the dictionary form.

#include "Core/Segmentation/Japanese/JapaneseSegmenterService.h"
#include "Lookups/ViewModels/LookupViewModel.h"
#include "Platform/AppHandles.h"

#include "CardTestSupport.h"
#include "support/TestSupport.h"

#include <QFileInfo>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Testing;
using Core::Segmentation::Japanese::JapaneseSegmenterService;

// Builds on the plain folder fixture instead of CardFixture, so that the real dictionary is the
// only one listed and no logging or scripted answers stand between the card and it.
class JapaneseFallbackTest : public DictionaryFolderTest {
protected:
    void SetUp() override {
        const QString dictionary = TestDataDir() + QStringLiteral("/lookup/jpn-eng");
        const QString sudachi = TestDataDir() + QStringLiteral("/sudachi/system.dic");
        // Skipping here also skips the test body, but GoogleTest still runs TearDown, so Unload is
        // then called on an analyzer this test never used.
        if (!QFileInfo::exists(dictionary + QStringLiteral("/jpn-eng.ifo")) || !QFileInfo::exists(sudachi))
            GTEST_SKIP() << "run scripts/setup first";
        const QString folder = QDir(content).filePath(QStringLiteral("jpn-eng"));
        QDir().mkpath(folder);
        // Links spare copying the dictionary, and removing the private folder leaves the originals
        // in place.
        for (const QString& name : QDir(dictionary).entryList(QDir::Files))
            QFile::link(QDir(dictionary).filePath(name), QDir(folder).filePath(name));
        WriteList(R"([{"Identifier":"jpn-eng","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}])");
        Start();
        auto& analyzer = JapaneseSegmenterService::Instance();
        QDir().mkpath(analyzer.Model().FolderPath());
        // QFile::link does not replace an existing file, so a link left at this path by an earlier
        // run has to go first.
        QFile::remove(analyzer.DictionaryModel().DictionaryPath());
        ASSERT_TRUE(QFile::link(sudachi, analyzer.DictionaryModel().DictionaryPath()));
        Platform::AppHandles::InitializeDispatcher();
    }
    // The analyzer is a process-wide instance and would otherwise stay loaded for later tests.
    void TearDown() override { JapaneseSegmenterService::Instance().Unload(); }
};

TEST_F(JapaneseFallbackTest, ConjugatedVerbFoundByItsDictionaryForm) {
    const auto words = JapaneseSegmenterService::Instance().Analyze(QStringLiteral("パンを食べた"));
    ASSERT_TRUE(words.has_value());
    // Searched by its first character, so the test does not depend on where the analyzer puts the
    // verb among the words.
    const auto verb = std::find_if(words->begin(), words->end(),
                                   [](const auto& w) { return w.Analysis.Surface.startsWith(u'食'); });
    // Must stop the test here: the next line dereferences the iterator.
    ASSERT_NE(verb, words->end());
    const OCR::Models::WordAnalysis& analysis = verb->Analysis;
    ASSERT_TRUE(analysis.IsConjugated()) << analysis.ToString().toStdString();
    EXPECT_EQ(analysis.DictionaryForm, QStringLiteral("食べる"));

    OCR::Models::OcrWord::Fields fields;
    fields.Text = analysis.Surface;
    // The analysis travels with the word; it is the card's only source for the dictionary form, as
    // the trimmed word and the context hold just the surface.
    fields.Analysis = analysis;
    const OCR::Models::OcrWord word(fields);
    OCR::Models::OcrWordContext context;
    context.Word = word;
    context.TrimmedWord = analysis.Surface;
    // With the surface 食べ this reads パンを, then the underlined 食べ, then た.
    context.ContextHtml = QStringLiteral("<span>パンを<u>%1</u>た</span>").arg(analysis.Surface);
    // No capture is passed, since this test looks up and saves nothing.
    auto card = std::make_shared<Lookups::ViewModels::LookupViewModel>(
        std::vector<OCR::Models::OcrWord>{word}, nullptr, context, *controller, settings);
    Platform::RunSync(card->Open());

    const auto& entries = *card->EntriesItemsVM()->DictionaryEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_NE(entries[0]->Answer(), nullptr) << "the surface alone is not in the dictionary";
    EXPECT_FALSE(entries[0]->IsEmptyData());
    EXPECT_EQ(card->Headword(), QStringLiteral("食べる"));
    EXPECT_FALSE(card->EntriesItemsVM()->HasNoResults());
}

}  // namespace
