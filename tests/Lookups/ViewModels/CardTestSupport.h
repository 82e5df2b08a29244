#pragma once
// What the card tests share: a controller over small StarDict dictionaries written into a private
// content folder, dictionaries that log each word they are asked (offline ones answer from the
// real engine, online ones run a scripted answer), a gate that holds an answer back, and a crash
// sink that records reports.

#include "support/MinimalGateway.h"
#include "support/RecordingCrashSink.h"
#include "Core/Dictionaries/Models/LexinookDictionary.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Lookups/Models/LexinookData.h"
#include "Lookups/Models/TranslatorData.h"
#include "Platform/CrashReporting.h"
#include "Platform/MemoryCache.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include "Core/Dictionaries/DictionaryTestSupport.h"

#include <QStringList>

#include <functional>
#include <mutex>

namespace Lexiwand::Testing {

using Lookups::Models::DictionaryDataPtr;

// Every word asked of the logging dictionaries, as "identifier:word", in asking order.
class AskLog {
public:
    void Add(const QString& identifier, const QString& word) {
        std::lock_guard lock(m_mutex);
        m_entries << identifier + u':' + word;
    }
    QStringList Entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    QStringList For(const QString& identifier) {
        QStringList words;
        for (const QString& e : Entries())
            if (e.startsWith(identifier + u':')) words << e.mid(identifier.size() + 1);
        return words;
    }

private:
    std::mutex m_mutex;
    QStringList m_entries;
};

class LoggingOffline : public Core::Dictionaries::Models::OfflineDictionary {
public:
    LoggingOffline(const QString& identifier, std::shared_ptr<AskLog> log)
        : OfflineDictionary(identifier), m_log(std::move(log)) {}

protected:
    Platform::Task<DictionaryDataPtr> GetDataFromSourceAsync(QString word, QString contextHtml, QString executableName,
                                                             QString windowTitle, QString lookupId,
                                                             Platform::CancellationToken token) override {
        m_log->Add(Identifier(), word);
        co_return co_await OfflineDictionary::GetDataFromSourceAsync(word, contextHtml, executableName, windowTitle,
                                                                     lookupId, token);
    }

private:
    std::shared_ptr<AskLog> m_log;
};

// The online kinds answer with a script: it gets the word and the token and answers or throws.
using OnlineScript = std::function<Platform::Task<DictionaryDataPtr>(QString word, Platform::CancellationToken)>;

template <typename Base>
class ScriptedOnline : public Base {
public:
    ScriptedOnline(Core::Settings::SettingsController* settings, std::shared_ptr<AskLog> log, OnlineScript script)
        : Base(settings), m_log(std::move(log)), m_script(std::move(script)) {
        // A private cache: answers of one test never reach another.
        this->SetCache(&m_cache);
    }

protected:
    Platform::Task<DictionaryDataPtr> GetDataFromSourceAsync(QString word, QString, QString, QString, QString,
                                                             Platform::CancellationToken token) override {
        m_log->Add(this->Identifier(), word);
        co_return co_await m_script(word, token);
    }

private:
    std::shared_ptr<AskLog> m_log;
    OnlineScript m_script;
    Platform::MemoryCache m_cache;
};

using ScriptedLexinook = ScriptedOnline<Core::Dictionaries::Models::LexinookDictionary>;
using ScriptedTranslator = ScriptedOnline<Core::Dictionaries::Models::TranslatorDictionary>;

inline DictionaryDataPtr VendorAnswer(const QString& headword) {
    auto data = std::make_shared<Lookups::Models::LexinookData>();
    data->DictionaryIdentifier = QStringLiteral("Lexinook");
    data->SourceKind = 1;
    data->LexinookResponse.Headword = headword;
    data->LexinookResponse.Definition = QStringLiteral("definition of ") + headword;
    data->Text = data->LexinookResponse.Definition;
    return data;
}

inline DictionaryDataPtr TranslatorAnswer(const QString& text, const QString& tag = QStringLiteral("de")) {
    auto data = std::make_shared<Lookups::Models::TranslatorData>();
    data->DictionaryIdentifier = QStringLiteral("Translator");
    data->SourceKind = 1;
    data->TranslationHtml = text;
    data->TranslationLanguageTag = tag;
    data->Text = text;
    return data;
}

// Scripts.
inline OnlineScript Answers(std::function<DictionaryDataPtr(const QString&)> answer) {
    return [answer](QString word, Platform::CancellationToken) -> Platform::Task<DictionaryDataPtr> {
        co_return answer(word);
    };
}
template <typename E>
OnlineScript Throws(QString message) {
    return [message](QString, Platform::CancellationToken) -> Platform::Task<DictionaryDataPtr> {
        throw E(message);
        co_return nullptr;
    };
}

// Holds answers back until Open; awaited on the asking thread's terms.
class Gate {
public:
    Platform::Task<void> Wait(Platform::CancellationToken token = {}) { co_await m_semaphore.WaitAsync(token); }
    void Open() { m_semaphore.Release(); }

private:
    Platform::AsyncSemaphore m_semaphore{0};
};

// A controller over two written StarDict dictionaries: "walks" knows "walk", "go", "run" and
// "walked"; "lemmas" knows only "walk" and "go".
class CardFixture : public DictionaryFolderTest {
protected:
    void SetUp() override {
        WriteTextDictionary(content, QStringLiteral("walks"),
                            {{"walk", "to move on foot"}, {"go", "to move"}, {"run", "to move fast"}, {"walked", "past of walk"}});
        WriteTextDictionary(content, QStringLiteral("lemmas"), {{"walk", "lemma walk"}, {"go", "lemma go"}});
        WriteList(R"([
          {"Identifier":"walks","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null},
          {"Identifier":"lemmas","IsEnabled":true,"IsReady":true,"Custom":null,"Catalog":null}
        ])");
        Start();
        Platform::CrashReporting::SetSink(sink);
        // The online kinds get entries only where a gateway is configured; their answers are scripted.
        Utils::Gateway::GatewayAPIService::Install(std::make_shared<MinimalGateway>());
    }
    void TearDown() override {
        Utils::Gateway::GatewayAPIService::Install(nullptr);
        Platform::CrashReporting::SetSink(nullptr);
    }

    // An offline model over an open dictionary of the controller that logs what it is asked.
    std::shared_ptr<LoggingOffline> Offline(const QString& identifier) {
        auto dictionary = std::make_shared<LoggingOffline>(identifier, log);
        dictionary->SetIsReady(true);
        dictionary->AttachController(controller.get());
        return dictionary;
    }
    std::shared_ptr<ScriptedLexinook> Vendor(OnlineScript script) {
        return std::make_shared<ScriptedLexinook>(&settings, log, std::move(script));
    }
    std::shared_ptr<ScriptedTranslator> Translator(OnlineScript script) {
        return std::make_shared<ScriptedTranslator>(&settings, log, std::move(script));
    }
    // Makes `dictionaries` the user's list, in this order.
    void UseList(const std::vector<Core::Dictionaries::Models::DictionaryPtr>& dictionaries) {
        auto& active = controller->ActiveDictionaries();
        while (active.Count() > 0) active.RemoveAt(active.Count() - 1);
        for (const auto& d : dictionaries) active.Add(d);
    }

    std::shared_ptr<AskLog> log = std::make_shared<AskLog>();
    std::shared_ptr<RecordingCrashSink> sink = std::make_shared<RecordingCrashSink>();
};

}  // namespace Lexiwand::Testing
