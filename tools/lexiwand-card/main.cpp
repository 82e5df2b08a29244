// lexiwand-card DATA_DIR WORD [--png OUT] [--context HTML]
// Opens a lookup card for WORD over the dictionary list of a local data folder (its
// "dictionaries.json" and "content"), as the overlay does, on a 1920×1080 monitor with the word in
// its middle; waits until every entry has settled and prints one line per entry: the dictionary,
// its end state (article, text, empty, hidden, quota, blocked, error) and a short excerpt. With
// --png it also draws the overlay with the placed card into OUT. Online dictionaries answer
// through the gateway client the program installs; without one they end in their error state.
// Settings are read from DATA_DIR/Settings/ApplicationSettings.json.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Views/EntriesItemsControl.h"
#include "Lookups/Views/WordTeachingTip.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>

using namespace Lexiwand;
using Core::Dictionaries::DictionariesDataController;

namespace {

void Print(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

Platform::Task<void> WaitForEngine(Platform::SharedTask<void> started) { co_await started; }

QString Excerpt(QString text) {
    text = text.simplified();
    return text.size() > 70 ? text.left(70) + QStringLiteral("…") : text;
}

QString EndState(const Lookups::ViewModels::DictionaryEntryViewModel& e) {
    if (e.IsQuotaReached()) return QStringLiteral("quota\t") + e.QuotaReachedTitle();
    if (e.IsContentBlocked()) return QStringLiteral("blocked\t") + e.ErrorMessage();
    if (!e.ErrorMessage().isEmpty()) return QStringLiteral("error\t") + e.ErrorMessage();
    if (e.IsTranslationHidden()) return QStringLiteral("hidden\t");
    if (e.IsEmptyData()) return QStringLiteral("empty\t");
    if (e.IsLoading()) return QStringLiteral("loading\t");
    if (const auto& data = e.Answer()) {
        if (data->Article)
            return QStringLiteral("article\t") + Excerpt(Core::Dictionaries::Engine::ArticlePlainText::Render(*data->Article));
        return QStringLiteral("text\t") + Excerpt(data->Text.value_or(QString()));
    }
    return QStringLiteral("?\t");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString png, context;
    for (int i = 1; i + 1 < args.size();) {
        if (args[i] == QLatin1String("--png")) png = args[i + 1];
        else if (args[i] == QLatin1String("--context")) context = args[i + 1];
        else {
            ++i;
            continue;
        }
        args.remove(i, 2);
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: lexiwand-card DATA_DIR WORD [--png OUT] [--context HTML]\n");
        return 2;
    }
    try {
        Platform::AppHandles::InitializeDispatcher();
        const QString dataDir = QDir(args[1]).absolutePath();
        if (!QDir(dataDir).exists()) throw Platform::DirectoryNotFound(QStringLiteral("No folder '%1'.").arg(dataDir));
        const QString word = args[2];
        Platform::SettingsContainer settingsFile(QDir(dataDir).filePath(QStringLiteral("Settings/ApplicationSettings.json")));
        Core::Settings::SettingsController settings(settingsFile, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
        DictionariesDataController::Options options;
        options.LocalFolder = dataDir;
        options.LegacySettings = &settingsFile;
        options.Settings = &settings;
        options.Stems = &Core::Segmentation::Hunspell::HunspellEngineService::Instance();
        DictionariesDataController controller(options);
        Platform::RunSync(WaitForEngine(controller.EngineStarted()));

        // The word in the middle of a 1920×1080 monitor, as the OCR layer would hand it over.
        OCR::Models::OcrWordContext wordContext;
        wordContext.TrimmedWord = word;
        wordContext.ContextHtml = context.isEmpty() ? QStringLiteral("<span><u>%1</u></span>").arg(word.toHtmlEscaped()) : context;
        wordContext.WordViewBoxRect = cv::Rect2f(900, 520, std::max<float>(20, 18.0f * word.size()), 30);
        auto capture = std::make_shared<Lookups::Models::CaptureContext>(cv::Mat(), std::nullopt, QRect(0, 0, 1920, 1080), QString(), QString(), QString(), 1.0);
        auto card = std::make_shared<Lookups::ViewModels::LookupViewModel>(
            std::vector<OCR::Models::OcrWord>{}, capture, wordContext, controller, settings);

        QWidget overlay;
        overlay.resize(1920, 1080);
        auto resources = std::make_shared<Lookups::Views::EngineArticleResources>(controller.EngineServicePtr());
        auto* tip = new Lookups::Views::WordTeachingTip(card, resources, &overlay);
        tip->ApplySmartLayout();
        QElapsedTimer timer;
        timer.start();
        Platform::RunSync(card->Open());
        const double settledMs = timer.nsecsElapsed() / 1e6;

        Print(QStringLiteral("word\t%1\theadword\t%2\tplacement\t%3\tsettled\t%4 ms")
                  .arg(word, card->Headword(), QString::fromLatin1(Lookups::Logic::ToString(tip->Placement())))
                  .arg(settledMs, 0, 'f', 1));
        const auto& entries = card->EntriesItemsVM();
        if (entries->HasNoDictionaries()) Print(QStringLiteral("(no dictionary is enabled)"));
        for (const auto& entry : *entries->DictionaryEntries())
            Print(entry->DictionaryIdentifier() + u'\t' + EndState(*entry));
        if (entries->HasNoResults()) Print(QStringLiteral("(no results)"));

        if (!png.isEmpty()) {
            overlay.setAttribute(Qt::WA_DontShowOnScreen);
            overlay.show();
            QApplication::processEvents();
            tip->RefreshTeachingTipLayout();
            QApplication::processEvents();
            QImage image(overlay.size(), QImage::Format_ARGB32);
            image.fill(QColor(40, 44, 52));
            overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            if (!image.save(png)) throw Platform::IoError(QStringLiteral("Cannot write '%1'.").arg(png));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-card: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
}
