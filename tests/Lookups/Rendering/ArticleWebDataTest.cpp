// Real HTML dictionaries fetched by scripts/setup, shown as web pages on a real X server, in the
// light and the dark theme.
#include "ArticleWebSupport.h"
#include "Lookups/Rendering/ArticleDocument.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "OCR/Models/OcrLanguageHelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Lexiwand::Lookups::Rendering {
namespace {

using namespace Testing::Articles;
using Testing::WaitUntil;

// The comma operator lets a call stand in an initialiser: the application is prepared before main
// runs, and the value is true.
const bool kPrepared = (WebViewEnvironment::PrepareApplication(), true);

QString DictionariesRoot() { return QDir(Testing::TestDataDir()).filePath("dictionaries"); }

class ArticleWebDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kPrepared);
        // The dictionaries are downloaded, not part of the sources, so without them the tests are
        // skipped rather than failed.
        if (!QFileInfo::exists(DictionariesRoot() + "/cedict-stardict")) GTEST_SKIP() << "run scripts/setup first";
        reader = engine.Open("cedict-stardict");
        entry.identifier = "cedict-stardict";
    }
    // Reads straight from the dictionary's reader and wraps the article in the shared, constant
    // form that the view takes.
    ArticleAnswer Answer(const QString& word) {
        auto article = reader->GetArticle(word);
        EXPECT_TRUE(article);
        return {std::make_shared<const Core::Dictionaries::Engine::Article>(std::move(*article)), {}};
    }

    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    // Declared before the reader, which is opened from it and destroyed first.
    Core::Dictionaries::Engine::DictionaryEngine engine{DictionariesRoot()};
    Core::Dictionaries::Engine::DictionaryEngine::ReaderPtr reader;
    FakeEntry entry;
    std::shared_ptr<const IArticleResourceSource> source =
        std::make_shared<FolderSource>(DictionariesRoot() + "/cedict-stardict");
};

TEST_F(ArticleWebDataTest, PageShowsTheArticlesText) {
    ShownView shown(source, settings, entry);
    const ArticleAnswer answer = Answer("你好");
    ASSERT_TRUE(shown.ShowAndWait(answer));
    QString expected = shown.view.Html(answer);
    // Tags go first and entities are decoded second. The other way round, a decoded "&lt;" would
    // look like the start of a tag and real text would be cut away with it.
    expected.remove(QRegularExpression("<[^>]*>"));
    expected = Core::Dictionaries::Engine::HtmlEntities::Decode(expected);
    const QString text = Evaluate(shown.view, "document.getElementById('rootwrapper').textContent").toString();
    EXPECT_TRUE(text.contains("hello"));
    EXPECT_EQ(text, expected);
    // The view is as high as the page, so the card shows all of it.
    EXPECT_EQ(shown.view.height(), Evaluate(shown.view, ArticleDocument::MeasureScript()).toInt());
    // The view starts one pixel high, so a greater height shows that it was sized to the page.
    EXPECT_GT(shown.view.height(), 40);
}

TEST_F(ArticleWebDataTest, DarkPagesKeepTheCardsBackgroundAndLightenText) {
    if (!QFileInfo::exists(WebViewEnvironment::AssetsFolder() + "/Scripts/darkreader.js"))
        GTEST_SKIP() << "run scripts/setup first (Dark Reader)";
    const QColor card(0x2b, 0x2b, 0x2b);
    ShownView shown(source, settings, entry);
    QPalette dark = shown.view.palette();
    dark.setColor(QPalette::Window, card);
    // Set before the answer is shown, so the page is built for the dark theme from the start.
    shown.view.setPalette(dark);
    ASSERT_TRUE(shown.ShowAndWait(Answer("你好")));
    const QString colour = "getComputedStyle(document.querySelector('#rootwrapper li')).color";
    // The page counts as shown before its text is recoloured, so the test waits for the list item
    // to leave the default black.
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(shown.view, colour).toString() != "rgb(0, 0, 0)"; }, 30000))
        << Evaluate(shown.view, colour).toString().toStdString();
    // Keeps digits and commas only: "rgb(232, 230, 227)" becomes "232,230,227" and splits into
    // three. A colour with an alpha value would give four parts and fail the next check.
    const QStringList rgb = Evaluate(shown.view, colour).toString().remove(QRegularExpression("[^0-9,]")).split(',');
    ASSERT_EQ(rgb.size(), 3);
    // All three channels must be high, which makes the text light and not merely coloured.
    for (const QString& channel : rgb) EXPECT_GT(channel.toInt(), 200);
    // The root is not painted: the corner of the page is the card.
    ASSERT_TRUE(WaitUntil([&] { return shown.view.grab().toImage().pixelColor(2, 2) == card; }, 30000))
        << shown.view.grab().toImage().pixelColor(2, 2).name().toStdString();
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
