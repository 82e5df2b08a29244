// lexiwand-dictionaries DATA_DIR list | lookup ID WORD | import ARCHIVE | remove ID
// Drives the dictionary list headless over a local data folder (its "dictionaries.json" and
// "content"): starts the controller as the program does, waits for the engine, then
//   list            prints one line per listed dictionary: identifier, enabled, ready, loaded, name, error;
//   lookup ID WORD  asks that dictionary for the word and prints its article as HTML (or its text);
//                   exit status 3 when it found nothing;
//   import ARCHIVE  imports the dictionaries of a ".zip", ".7z" or ".rar" archive (any volume of a
//                   RAR set) and prints one line per imported dictionary, as list does;
//   remove ID       takes the dictionary out of the list and deletes its files.
// Settings (and the legacy list settings) are read from DATA_DIR/Settings/ApplicationSettings.json.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Lexiwand;
using Core::Dictionaries::DictionariesDataController;

namespace {

void Print(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

Platform::Task<void> WaitForEngine(Platform::SharedTask<void> started) { co_await started; }

int List(DictionariesDataController& controller) {
    for (const auto& dictionary : controller.ActiveDictionaries()) {
        auto flag = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
        Print(QStringList{dictionary->Identifier(), QStringLiteral("enabled=") + flag(dictionary->IsEnabled()),
                          QStringLiteral("ready=") + flag(dictionary->IsReady()),
                          QStringLiteral("loaded=") + flag(dictionary->IsLoaded()), dictionary->Name(),
                          dictionary->LastError().value_or(QString())}
                  .join(u'\t'));
    }
    return 0;
}

int Lookup(DictionariesDataController& controller, const QString& identifier, const QString& word) {
    const auto dictionary = controller.FindDictionary(identifier);
    if (!dictionary) {
        std::fprintf(stderr, "lexiwand-dictionaries: no dictionary '%s' in the list\n", qPrintable(identifier));
        return 2;
    }
    const auto answer = Platform::RunSync(dictionary->GetDataAsync(word, word, {}, {}, {}));
    if (!answer) {
        Print(QStringLiteral("(nothing found)"));
        return 3;
    }
    if (answer->Article)
        Print(Core::Dictionaries::Engine::ArticleHtmlRenderer::Render(*answer->Article, identifier));
    else
        Print(answer->Text.value_or(QString()));
    return 0;
}

int Import(DictionariesDataController& controller, const QString& archive) {
    const int imported = Platform::RunSync(controller.ImportCustomDictionaryAsync(QFileInfo(archive).absoluteFilePath()));
    for (const auto& dictionary : controller.ActiveDictionaries())
        if (dictionary->IsCustom() && dictionary->LastError()) {
            std::fprintf(stderr, "lexiwand-dictionaries: %s: %s\n", qPrintable(dictionary->Identifier()),
                         qPrintable(*dictionary->LastError()));
        }
    Print(QStringLiteral("imported %1 dictionaries").arg(imported));
    List(controller);
    return imported > 0 ? 0 : 1;
}

Platform::Task<bool> DeleteFiles(Core::Dictionaries::Models::DictionaryPtr dictionary) {
    co_return co_await dictionary->DeleteAsync();
}

int Remove(DictionariesDataController& controller, const QString& identifier) {
    const auto dictionary = controller.FindDictionary(identifier);
    if (!dictionary || controller.ActiveDictionaries().IndexOf(dictionary) < 0) {
        std::fprintf(stderr, "lexiwand-dictionaries: no dictionary '%s' in the list\n", qPrintable(identifier));
        return 2;
    }
    // The same steps as Remove, but waiting for the files to go before the process ends.
    controller.ForgetDictionary(dictionary);
    return Platform::RunSync(DeleteFiles(dictionary)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool list = args.size() == 3 && args[2] == QLatin1String("list");
    const bool lookup = args.size() == 5 && args[2] == QLatin1String("lookup");
    const bool import = args.size() == 4 && args[2] == QLatin1String("import");
    const bool remove = args.size() == 4 && args[2] == QLatin1String("remove");
    if (!list && !lookup && !import && !remove) {
        std::fprintf(stderr, "usage: lexiwand-dictionaries DATA_DIR list | lookup ID WORD | import ARCHIVE | remove ID\n");
        return 2;
    }
    try {
        const QString dataDir = QDir(args[1]).absolutePath();
        if (!QDir(dataDir).exists()) throw Platform::DirectoryNotFound(QStringLiteral("No folder '%1'.").arg(dataDir));
        Platform::SettingsContainer settingsFile(QDir(dataDir).filePath(QStringLiteral("Settings/ApplicationSettings.json")));
        Core::Settings::SettingsController settings(settingsFile, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages());
        DictionariesDataController controller(DictionariesDataController::Options{
            .LocalFolder = dataDir, .LegacySettings = &settingsFile, .Settings = &settings,
            .Stems = &Core::Segmentation::Hunspell::HunspellEngineService::Instance()});
        Platform::RunSync(WaitForEngine(controller.EngineStarted()));
        if (import) return Import(controller, args[3]);
        if (remove) return Remove(controller, args[3]);
        return list ? List(controller) : Lookup(controller, args[3], args[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-dictionaries: %s\n", qPrintable(Platform::MessageOf(e)));
        return 1;
    }
}
