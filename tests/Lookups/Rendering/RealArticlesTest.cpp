// Real offline articles drawn natively on a real X server.
#include "Lookups/Rendering/ArticleNativeView.h"
#include "Lookups/Rendering/ArticleNativeRenderer.h"
#include "Lookups/Rendering/ArticleTextBlock.h"

#include "ArticleBuilders.h"
#include "ArticleFakes.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Lexiwand::Lookups::Rendering {
namespace {

using namespace Testing::Articles;

QString DictionariesRoot() { return QDir(Testing::TestDataDir()).filePath("dictionaries"); }

// Pixels of exactly this colour in the picture.
int Count(const QImage& image, QColor colour) {
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixelColor(x, y).rgb() == colour.rgb()) ++count;
    return count;
}

class RealArticlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(DictionariesRoot() + "/czech-xdxf")) GTEST_SKIP() << "run scripts/setup first";
    }
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
};

TEST_F(RealArticlesTest, XdxfEntryDrawsInTheColoursOfBothPalettes) {
    Core::Dictionaries::Engine::DictionaryEngine engine(DictionariesRoot());
    const auto reader = engine.Open("czech-xdxf");
    auto article = reader->GetArticle(u"a capella");
    ASSERT_TRUE(article);
    ASSERT_TRUE(ArticleNativeRenderer::CanDraw(*article));

    FakeEntry entry;
    entry.identifier = "czech-xdxf";
    ArticleNativeView view(std::make_shared<FolderSource>(DictionariesRoot() + "/czech-xdxf"), settings);
    view.SetEntry(&entry);
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    view.setPalette(light);
    view.setAutoFillBackground(true);
    view.resize(400, 200);
    view.show();
    view.Show({std::make_shared<const Article>(std::move(*article)), {}});
    ASSERT_TRUE(Testing::WaitUntil([&] { return view.Sections().front()->height() > 20; }));
    QStringList dumps;
    for (const ArticleTextBlock* block : view.Sections()) dumps << Dump(*block->document(), view.Palette());
    EXPECT_EQ(dumps.join(" || ").toStdString(),
              "¶T3.2B8 \"a capella\"{w600} || ¶ \"a capella\"{w600} \"⏎a kapela\"{sec} "
              "\"⏎vokální skladba bez instrumentálního doprovodu\"");

    const QImage lightPixels = view.grab().toImage();
    EXPECT_GT(Count(lightPixels, ArticlePalette::Light().Text), 20);
    EXPECT_GT(Count(lightPixels, ArticlePalette::Light().Secondary), 5);

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    view.setPalette(dark);
    QCoreApplication::processEvents();
    const QImage darkPixels = view.grab().toImage();
    EXPECT_GT(Count(darkPixels, ArticlePalette::DarkTheme().Text), 20);
    EXPECT_GT(Count(darkPixels, ArticlePalette::DarkTheme().Secondary), 5);
    EXPECT_EQ(Count(darkPixels, ArticlePalette::Light().Text), 0);
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
