/*
 * A test prepares files and settings first and then calls `Start`, which points a new controller
 * at them and blocks until its engine is up. The stem engine and gateway here answer from memory
 * and count their calls, so tests can check how often they were asked. The fixture hands the
 * controller plain pointers to its own members, so the controller has to go before them. It does
 * not install the gateway itself.
 */
#pragma once
// What the dictionary list tests share: a private local data folder with its settings, small
// StarDict dictionaries written into "content", a gateway that counts its calls, and a controller
// started over the folder.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Engine/EngineTestFiles.h"
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

namespace Lexiwand::Testing {

// A StarDict dictionary "<content>/<identifier>" with plain-text articles.
inline void WriteTextDictionary(const QString& contentFolder, const QString& identifier,
                                const std::vector<std::pair<std::string, std::string>>& articles,
                                const std::string& bookName = "Test dictionary") {
    // The identifier doubles as the folder name below `contentFolder`.
    const QString folder = QDir(contentFolder).filePath(identifier);
    QDir().mkpath(folder);
    std::vector<DictionaryFiles::StarDictEntry> entries;
    for (const auto& [word, text] : articles) entries.push_back({word, QByteArray::fromStdString(text)});
    // A StarDict index has to be ordered for lookup, so callers may pass articles in any order.
    // The comparison is by bytes, which puts "Zebra" before "apple".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.word < b.word; });
    // The word count is taken from the entries so that it agrees with the index, and the type "m"
    // declares the articles to be plain text.
    DictionaryFiles::WriteStarDict(folder, QStringLiteral("dict"), entries,
                                   {"bookname=" + bookName, "wordcount=" + std::to_string(entries.size()),
                                    "sametypesequence=m"});
}

// Stems from a fixed table; other words have none.
class TableStemEngine : public Core::Segmentation::Hunspell::IStemEngine {
public:
    explicit TableStemEngine(std::map<QString, QString> stems) : m_stems(std::move(stems)) {}
    // Counts misses as well as hits. The table is not changed after construction, so concurrent
    // lookups need no lock.
    QString Stem(const QString& word) override {
        ++calls;
        auto it = m_stems.find(word);
        return it == m_stems.end() ? QString() : it->second;
    }
    std::atomic<int> calls = 0;

private:
    std::map<QString, QString> m_stems;
};

// Answers from fixed texts, counting calls; `failNext` makes the next call throw.
class CountingGateway : public Utils::Gateway::API {
public:
    // The call is counted before the failure check, so failed requests show up in the counter too.
    Platform::Task<std::optional<Utils::Gateway::DictionaryCatalogResponse>> GetDictionaryCatalog(
        Platform::CancellationToken) override {
        ++catalogCalls;
        // Stays in force until the test clears it, unlike `failNext`, which is used up by one
        // call.
        if (catalogFails) throw Platform::SocketError(QStringLiteral("connection refused"));
        co_return catalog;
    }
    // The strings are taken by value, so the coroutine owns them for as long as it runs.
    Platform::Task<Utils::Gateway::WordContextTranslateResponse> TranslateWordContext(
        QString contextHtml, QString targetLanguageTag, QString, QString, QString, QString,
        Platform::CancellationToken) override {
        ++translateCalls;
        // Reading and clearing are one atomic step, so of two simultaneous calls just one fails.
        if (failNext.exchange(false)) throw Platform::SocketError(QStringLiteral("connection reset"));
        // Echoes its input so a test can see what was sent: tag "fr" and context "chat" give
        // "fr:chat".
        co_return Utils::Gateway::WordContextTranslateResponse{targetLanguageTag + u':' + contextHtml};
    }
    // Does not look at `failNext`, so a failure armed for translation is left pending by this
    // call. Word "cat" with definition tag "en" gives the definition "en:cat".
    Platform::Task<Utils::Gateway::LexinookResponse> Lexinook(QString word, QString, QString definitionLanguageTag,
                                                              QString, QString, QString, QString, QString,
                                                              Platform::CancellationToken) override {
        ++lexinookCalls;
        Utils::Gateway::LexinookResponse response;
        response.Headword = word;
        response.Definition = definitionLanguageTag + u':' + word;
        co_return response;
    }

    // Unset by default, in which case the request succeeds but carries no catalogue.
    std::optional<Utils::Gateway::DictionaryCatalogResponse> catalog;
    std::atomic<int> catalogCalls = 0, translateCalls = 0, lexinookCalls = 0;
    std::atomic<bool> failNext = false;
    std::atomic<bool> catalogFails = false;  // the catalogue fails as an unreachable gateway does
};

// A private local data folder, settings on private files and a controller over them.
class DictionaryFolderTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so `folder` and `local` must stay declared
    // ahead of the paths built from them. The stem lambda reads `stemEngine` when it is called, so
    // a test may replace the engine before it is first asked for.
    DictionaryFolderTest()
        : local(folder.path()),
          content(QDir(local).filePath(QStringLiteral("content"))),
          legacy(QDir(local).filePath(QStringLiteral("legacy-settings.json"))),
          settingsContainer(QDir(local).filePath(QStringLiteral("settings.json"))),
          settings(settingsContainer, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()),
          stems([this](const QString&) { return stemEngine; }) {
        QDir().mkpath(content);
    }
    // Waits for a start still in progress, so that the engine is not being opened while the
    // fixture is taken apart.
    ~DictionaryFolderTest() override {
        if (controller) Platform::RunSync(WaitForStart());
    }

    // Needs an existing controller; callers check for one first or have just created it.
    Platform::Task<void> WaitForStart() { co_await controller->EngineStarted(); }

    void WriteList(const QByteArray& json) {
        QFile file(QDir(local).filePath(QStringLiteral("dictionaries.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // A missing file reads as empty bytes, the same as an empty one.
    QByteArray ReadList() const {
        QFile file(QDir(local).filePath(QStringLiteral("dictionaries.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Constructs the controller and waits until its engine has started.
    Core::Dictionaries::DictionariesDataController& Start(int parallelism = 4) {
        // On a repeated call the old controller finishes starting and is destroyed before the new
        // one opens the same folder, so two never share it.
        if (controller) Platform::RunSync(WaitForStart());
        controller.reset();
        Core::Dictionaries::DictionariesDataController::Options options;
        options.LocalFolder = local;
        options.LegacySettings = &legacy;
        options.Settings = &settings;
        options.Stems = &stems;
        options.OpenParallelism = parallelism;
        options.Downloader = downloader;
        options.TemporaryFolder = QDir(local).filePath(QStringLiteral("temp"));
        controller = std::make_unique<Core::Dictionaries::DictionariesDataController>(options);
        Platform::RunSync(WaitForStart());
        return *controller;
    }

    // Requires an earlier `Start`; gives null when no active dictionary has the identifier.
    Core::Dictionaries::Models::DictionaryPtr Active(const QString& identifier) const {
        for (const auto& dictionary : controller->ActiveDictionaries())
            if (dictionary->Identifier() == identifier) return dictionary;
        return nullptr;
    }
    QStringList ActiveIdentifiers() const {
        QStringList ids;
        for (const auto& dictionary : controller->ActiveDictionaries()) ids << dictionary->Identifier();
        return ids;
    }

    // Deletes the folder with its contents when destroyed. Being declared first it is destroyed
    // last, after everything that uses files inside it.
    QTemporaryDir folder;
    QString local;
    QString content;
    // Kept in a different file from the current settings, so tests can change the old values
    // independently.
    Platform::SettingsContainer legacy;
    Platform::SettingsContainer settingsContainer;
    Core::Settings::SettingsController settings;
    std::shared_ptr<TableStemEngine> stemEngine = std::make_shared<TableStemEngine>(std::map<QString, QString>{});
    Core::Segmentation::Hunspell::HunspellEngineService stems;
    Utils::Downloads::ILexiwandServerDownload* downloader = nullptr;  // null: none is used
    // Declared last so that it is destroyed first, while the settings and stems it points to still
    // exist.
    std::unique_ptr<Core::Dictionaries::DictionariesDataController> controller;
};

}  // namespace Lexiwand::Testing
