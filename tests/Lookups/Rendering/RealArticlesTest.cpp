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
#include <QMediaPlayer>
#include <QTemporaryDir>

namespace Lexiwand::Lookups::Rendering {
namespace {

using namespace Testing::Articles;

// The check in SetUp and the XDXF test both build their paths from here, so the test is skipped
// exactly when the folder it would open is absent.
QString DictionariesRoot() { return QDir(Testing::TestDataDir()).filePath("dictionaries"); }

// Pixels of exactly this colour in the picture.
int Count(const QImage& image, QColor colour) {
    // Only exact matches count, so the blended pixels at antialiased glyph edges are missed and
    // callers use low thresholds such as 20 or 5. Alpha plays no part: RGB32 pixels are opaque and
    // rgb() gives an opaque value for the wanted colour too.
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
    // Declaration order matters: the container needs the folder's path and the settings need the
    // container. Destruction runs the other way, so the folder is removed last.
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
};

TEST_F(RealArticlesTest, XdxfEntryDrawsInTheColoursOfBothPalettes) {
    Core::Dictionaries::Engine::DictionaryEngine engine(DictionariesRoot());
    const auto reader = engine.Open("czech-xdxf");
    auto article = reader->GetArticle(u"a capella");
    ASSERT_TRUE(article);
    // This has to come before Show below, which moves the article out of the optional.
    ASSERT_TRUE(ArticleNativeRenderer::CanDraw(*article));

    FakeEntry entry;
    entry.identifier = "czech-xdxf";
    ArticleNativeView view(std::make_shared<FolderSource>(DictionariesRoot() + "/czech-xdxf"), settings);
    view.SetEntry(&entry);
    // The window colour is pinned to white because the desktop's own palette could be dark. With
    // autoFillBackground that colour is also painted behind the text in the grabbed picture.
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    view.setPalette(light);
    view.setAutoFillBackground(true);
    view.resize(400, 200);
    view.show();
    view.Show({std::make_shared<const Article>(std::move(*article)), {}});
    // The layout is not ready when Show returns, so the test waits for the first section to gain a
    // real height before it reads documents or pixels.
    ASSERT_TRUE(Testing::WaitUntil([&] { return view.Sections().front()->height() > 20; }));
    QStringList dumps;
    for (const ArticleTextBlock* block : view.Sections()) dumps << Dump(*block->document(), view.Palette());
    EXPECT_EQ(dumps.join(" || ").toStdString(),
              "¶T3.2B8 \"a capella\"{w600} || ¶ \"a capella\"{w600} \"⏎a kapela\"{sec} "
              "\"⏎vokální skladba bez instrumentálního doprovodu\"");

    const QImage lightPixels = view.grab().toImage();
    EXPECT_GT(Count(lightPixels, ArticlePalette::Light().Text), 20);
    EXPECT_GT(Count(lightPixels, ArticlePalette::Light().Secondary), 5);

    // Only the Window role changes, so the switch to the dark text colours must follow from the
    // background colour alone. The article is not shown again: the existing sections have to be
    // recoloured, which is why no pixel of the light text colour may remain.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    view.setPalette(dark);
    QCoreApplication::processEvents();
    const QImage darkPixels = view.grab().toImage();
    EXPECT_GT(Count(darkPixels, ArticlePalette::DarkTheme().Text), 20);
    EXPECT_GT(Count(darkPixels, ArticlePalette::DarkTheme().Secondary), 5);
    EXPECT_EQ(Count(darkPixels, ArticlePalette::Light().Text), 0);
}

// Dictionary files through the real engine, addressed as article pages address them.
class EngineSource : public IArticleResourceSource {
public:
    explicit EngineSource(Core::Dictionaries::Engine::DictionaryEngine& engine) : m_engine(engine) {}
    std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString& identifier,
                                                                              const QString& url) const override {
        // Decoding comes first so that an identifier with escaped characters still matches. For
        // identifier czech-sounds, an address ending in /czech-sounds/hello.wav is cut after the
        // marker and the reader is asked for hello.wav. An address without the marker, or an
        // identifier the engine has no reader for, gives no resource.
        const QString decoded = QUrl::fromPercentEncoding(url.toUtf8());
        const QString marker = u'/' + identifier + u'/';
        const auto reader = m_engine.Get(identifier);
        if (!reader || !decoded.contains(marker)) return std::nullopt;
        return reader->GetResource(decoded.mid(decoded.indexOf(marker) + marker.size()));
    }

private:
    // Not owned: the engine must outlive this source and any view that shares it, so the test
    // declares the engine before the view.
    Core::Dictionaries::Engine::DictionaryEngine& m_engine;
};

TEST_F(RealArticlesTest, SpokenWordsFromAStarDictResourceFolderPlay) {
    const QString root = QDir(Testing::TestDataDir()).filePath("dictionaries-sounds");
    if (!QFileInfo::exists(root + "/.done")) GTEST_SKIP() << "run scripts/setup first";
    // Qt reads this variable when it loads its multimedia backend, so it must be set before the
    // first player exists. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    Core::Dictionaries::Engine::DictionaryEngine engine(root);
    engine.Open("czech-sounds");
    FakeEntry entry;
    entry.identifier = "czech-sounds";
    ArticleNativeView view(std::make_shared<EngineSource>(engine), settings);
    view.SetEntry(&entry);
    view.Show({MakeArticle(Section(Bs_(B(BlockRole::Flow, L(Link(LinkKind::Audio, "hello.wav", L()),
                                                            Link(LinkKind::Audio, "hello.ogg", L())))))),
               {}});
    qint64 wavMs = 0;
    for (const char* file : {"hello.wav", "hello.ogg"}) {
        SCOPED_TRACE(file);
        // Remembers the previous sound's device. Without it, the waits for hello.ogg would be met
        // at once by the player still holding hello.wav, and the wrong duration would be compared.
        const QIODevice* before = view.Player() ? view.Player()->sourceDevice() : nullptr;
        view.Play(file);
        ASSERT_TRUE(Testing::WaitUntil([&] { return view.Player() && view.Player()->sourceDevice() != before; }));
        ASSERT_TRUE(Testing::WaitUntil([&] { return view.Player()->duration() > 200; }, 10'000));
        // Zero means nothing measured yet, so the first file sets the reference and trivially
        // matches itself. The real check is the second pass: with a WAV of 900 ms, the OGG must
        // last from 850 to 950 ms.
        if (wavMs == 0) wavMs = view.Player()->duration();
        EXPECT_NEAR(view.Player()->duration(), wavMs, 50);  // the same speech in both files
    }
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
