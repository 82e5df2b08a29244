// card_open [DICTIONARIES_ROOT]: lookup cards over the real dictionaries "czech", "czech-xdxf",
// "xmlittre" and "cedict" (default root: $LEXIWAND_TESTDATA/dictionaries), 1,000 headwords drawn
// from them (250 each). Measures
//   - Open → every entry settled, for all 1,000 cards one after the other, against asking the same
//     opened readers directly (GetArticle of every dictionary for every word; target ≤ 1.3×);
//   - the same cards over the three StarDict dictionaries only, against one run of
//     `sdcv -n -j` answering the same words from them (target: at least 5× faster);
//   - settled → painted: laying out and drawing the placed card of a settled lookup (target < 16 ms).
// Runs offscreen. Times are the fastest of three passes.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Views/WordTeachingTip.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/SettingsContainer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries;

namespace {

// Each name is both a folder under the root and the identifier used in the dictionary list.
const QStringList kAll{QStringLiteral("czech"), QStringLiteral("czech-xdxf"), QStringLiteral("xmlittre"),
                       QStringLiteral("cedict")};
// The subset in StarDict format, which is what sdcv reads.
const QStringList kStarDict{QStringLiteral("czech"), QStringLiteral("czech-xdxf"), QStringLiteral("xmlittre")};

// Turns a SharedTask into a plain Task that RunSync can be given.
Platform::Task<void> Await(Platform::SharedTask<void> task) { co_await task; }

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

// A local data folder whose list holds `identifiers`, its content linking to the real files.
void MakeDataFolder(const QString& root, const QString& folder, const QStringList& identifiers) {
    QStringList records;
    for (const QString& id : identifiers) {
        const QDir source(QDir(root).filePath(id));
        const QString copy = QDir(folder).filePath(QStringLiteral("content/") + id);
        QDir().mkpath(copy);
        // Links spare copying the dictionaries, and new files created beside them land in the
        // temporary folder instead of the real one.
        for (const QString& name : source.entryList(QDir::Files)) QFile::link(source.filePath(name), QDir(copy).filePath(name));
        // The identifier goes into the JSON unescaped, so it must not contain quotes or
        // backslashes.
        records << QStringLiteral(R"({"Identifier":"%1","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null})").arg(id);
    }
    QFile list(QDir(folder).filePath(QStringLiteral("dictionaries.json")));
    // Replaces the whole list. When a folder is used again, the list names just the latest
    // identifiers, while the content links of earlier calls remain.
    if (list.open(QIODevice::WriteOnly)) list.write(('[' + records.join(u',') + ']').toUtf8());
}

// Draws 250 words from each dictionary in the order of kAll, so words 0 to 249 come from the
// first, 250 to 499 from the second, and so on. A word may be drawn twice. The fixed seed gives
// the same words on each run over the same dictionaries.
QStringList SampleHeadwords(const QString& root) {
    QStringList words;
    std::mt19937 random(2026);
    QTemporaryDir scratch;
    for (const QString& id : kAll) {
        MakeDataFolder(root, scratch.path(), {id});
        Engine::DictionaryEngine engine(QDir(scratch.path()).filePath(QStringLiteral("content")));
        const auto reader = engine.Open(id);
        // The two reader classes each have an Index of their own, so the type has to be found out
        // first. The index belongs to the reader and is used only while the reader is alive. A
        // reader of some third type makes the reference cast throw.
        const Engine::HeadwordIndex* index = nullptr;
        if (const auto* s = dynamic_cast<const Engine::StarDictReader*>(reader.get())) index = &s->Index();
        else index = &dynamic_cast<const Engine::CedictReader&>(*reader).Index();
        // The remainder keeps the position below Count, which must not be 0.
        for (int i = 0; i < 250; ++i) words << index->Word(static_cast<int32_t>(random() % static_cast<uint32_t>(index->Count())));
    }
    return words;
}

// A complete data controller over a temporary folder. The controller is declared last and so
// destroyed first, while the settings it points to and the folder still exist.
struct Harness {
    QTemporaryDir folder;
    Platform::SettingsContainer settingsFile{QDir(folder.path()).filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{settingsFile, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    // A pointer, because it can be built only after the constructor body has laid out the folder.
    std::unique_ptr<DictionariesDataController> controller;

    Harness(const QString& root, const QStringList& identifiers) {
        MakeDataFolder(root, folder.path(), identifiers);
        DictionariesDataController::Options options;
        options.LocalFolder = folder.path();
        options.LegacySettings = &settingsFile;
        options.Settings = &settings;
        options.Stems = &Core::Segmentation::Hunspell::HunspellEngineService::Instance();
        options.OpenParallelism = 4;
        controller = std::make_unique<DictionariesDataController>(options);
        // Waits until the engine has started, so that its start is not counted in the first timed
        // pass.
        Platform::RunSync(Await(controller->EngineStarted()));
    }

    // Builds a lookup as if the word had been read from a 1920x1080 screen, with no picture and no
    // other words around it. The word is escaped because an ampersand or angle bracket in a
    // headword would otherwise be read as markup.
    std::shared_ptr<Lookups::ViewModels::LookupViewModel> Card(const QString& word) {
        OCR::Models::OcrWordContext context;
        context.TrimmedWord = word;
        context.ContextHtml = QStringLiteral("<span><u>%1</u></span>").arg(word.toHtmlEscaped());
        context.WordViewBoxRect = cv::Rect2f(900, 500, 120, 30);
        auto capture = std::make_shared<Lookups::Models::CaptureContext>(cv::Mat(), std::nullopt, QRect(0, 0, 1920, 1080), QString(), QString(), QString(), 1.0);
        return std::make_shared<Lookups::ViewModels::LookupViewModel>(std::vector<OCR::Models::OcrWord>{}, capture,
                                                                      context, *controller, settings);
    }

    // Every card opened and settled, one after the other; returns the answers found.
    int OpenAll(const QStringList& words, double& seconds) {
        // Counts entries that have an answer, not cards, so 1,000 words over four dictionaries can
        // give up to 4,000. Building and destroying the card is part of the time, and one card is
        // gone before the next is made.
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString& word : words) {
            auto card = Card(word);
            Platform::RunSync(card->Open());
            for (const auto& entry : *card->EntriesItemsVM()->DictionaryEntries()) found += entry->Answer() != nullptr;
        }
        seconds = Seconds(timer);
        return found;
    }

    // The baseline for OpenAll: the same words against the same engine, without view models. Its
    // count can be set beside that of OpenAll to see whether both found the same articles.
    int Direct(const QStringList& words, const QStringList& identifiers, double& seconds) {
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString& word : words)
            for (const QString& id : identifiers) found += controller->EngineService().GetArticle(id, word).has_value();
        seconds = Seconds(timer);
        return found;
    }
};

// The function reports its time through the reference, which lets it keep its own timer and leave
// set-up out. The minimum is taken because other load on the machine can only add time. -1 means
// no pass has run yet.
template <typename Fn>
double Fastest(Fn fn) {
    double best = -1;
    for (int pass = 0; pass < 3; ++pass) {
        double seconds = 0;
        fn(seconds);
        if (best < 0 || seconds < best) best = seconds;
    }
    return best;
}

// Passes all words to a single sdcv process, so its start-up is paid once per run. Returns -1 when
// sdcv cannot be started or crashes, which main prints as not available.
double SdcvSeconds(const QString& dataDir, const QStringList& words) {
    // The bare double dash ends the options, so a headword that begins with a dash is still taken
    // as a word.
    const QStringList args = QStringList{QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("--data-dir"), dataDir,
                                         QStringLiteral("--")} + words;
    QProcess process;
    // The output is thrown away, so the time does not include passing it to this process.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("sdcv"), args);  // warm-up, and sdcv's own index cache
    if (!process.waitForFinished(-1)) return -1;
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral("sdcv"), args);
        // Looks at how the process ended, not at its exit code.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return -1;
        const double s = Seconds(timer);
        if (best < 0 || s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, since that is when Qt picks its
    // platform plugin. It also replaces a value set by the user.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Platform::AppHandles::InitializeDispatcher();
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(qEnvironmentVariable("LEXIWAND_TESTDATA", QStringLiteral("/var/cache/lexiwand/testdata")))
                                        .filePath(QStringLiteral("dictionaries"));
    // Checked up front, so a missing dictionary ends the run with a clear message before anything
    // is sampled.
    for (const QString& id : kAll)
        if (!QDir(QDir(root).filePath(id)).exists()) {
            std::fprintf(stderr, "card_open: no %s under %s (run scripts/setup)\n", qPrintable(id), qPrintable(root));
            return 2;
        }
    const QStringList words = SampleHeadwords(root);

    {
        // The block ends this harness before the StarDict one is made, so the two sets of open
        // dictionaries do not exist side by side.
        Harness all(root, kAll);
        int cardAnswers = 0, directAnswers = 0;
        const double cards = Fastest([&](double& s) { cardAnswers = all.OpenAll(words, s); });
        const double direct = Fastest([&](double& s) { directAnswers = all.Direct(words, kAll, s); });
        std::printf("1,000 cards over 4 dictionaries, Open -> settled: %8.1f ms (%d answers)\n", cards * 1000, cardAnswers);
        std::printf("GetArticle on the same readers:                  %8.1f ms (%d answers) -> %.2fx (target <= 1.3x)\n",
                    direct * 1000, directAnswers, cards / direct);

        // Settled -> painted, on a card whose entries have all answered.
        std::vector<double> paintMs;
        QWidget overlay;
        // The overlay and its cards count as shown and get their layout, but no window appears.
        overlay.setAttribute(Qt::WA_DontShowOnScreen);
        overlay.resize(1920, 1080);
        overlay.show();
        // Made once and drawn over by each card, so allocating it is not part of the paint time.
        QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 60; ++i) {
            // As the overlay does: the card widget exists before its fetch starts.
            auto card = all.Card(words[i * 16]);
            auto* tip = new Lookups::Views::WordTeachingTip(card, nullptr, &overlay);
            tip->ApplySmartLayout();
            tip->show();
            // Finished before the timer starts, so the lookup itself is left out of the paint
            // time.
            Platform::RunSync(card->Open());
            QElapsedTimer timer;
            timer.start();
            // Delivers the updates and layout requests that are still queued, so their cost is
            // counted as the first part of painting.
            QApplication::processEvents();
            tip->RefreshTeachingTipLayout();
            // With this flag alone the overlay's own background is not drawn, just its children,
            // which here means the card.
            overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            paintMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // The overlay would otherwise keep the card as its child, and each later render would
            // draw all the earlier cards too.
            delete tip;
        }
        // Sorted so the figures can be read by position: of 60 times, the median is index 30, the
        // 95th percentile index 57 and the maximum the last.
        std::sort(paintMs.begin(), paintMs.end());
        std::printf("settled -> painted (60 cards): median %.1f ms, p95 %.1f ms, max %.1f ms (target < 16 ms)\n",
                    paintMs[paintMs.size() / 2], paintMs[paintMs.size() * 95 / 100], paintMs.back());
    }
    {
        Harness stardict(root, kStarDict);
        const double cards = Fastest([&](double& s) { stardict.OpenAll(words, s); });
        // The folder links to just the three StarDict dictionaries, so sdcv searches the same data
        // as the cards.
        const double sdcv = SdcvSeconds(QDir(stardict.folder.path()).filePath(QStringLiteral("content")), words);
        std::printf("1,000 cards over the 3 StarDict dictionaries:    %8.1f ms\n", cards * 1000);
        // 5,000 ms for sdcv against 800 ms for the cards prints about 6.2x.
        if (sdcv > 0)
            std::printf("sdcv -n -j, the same words in one run:           %8.1f ms -> cards %.1fx faster (target >= 5x)\n",
                        sdcv * 1000, sdcv / cards);
        else
            std::printf("sdcv: not available\n");
    }
    return 0;
}
