#pragma once
// A real web article view over a real dictionary engine, for the web view tests.

#include "Lookups/Rendering/ArticleWebView.h"
#include "Lookups/Rendering/WebViewEnvironment.h"

#include "ArticleFakes.h"
#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QWebEngineView>

#include <memory>

namespace Lexiwand::Testing::Articles {

// The engine service as the card serves files from it.
class EngineSource : public Lookups::Rendering::IArticleResourceSource {
public:
    explicit EngineSource(std::shared_ptr<Core::Dictionaries::DictionaryEngineService> engine)
        : m_engine(std::move(engine)) {}
    std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString& identifier,
                                                                              const QString& url) const override {
        return m_engine->GetResource(identifier, url);
    }

private:
    std::shared_ptr<Core::Dictionaries::DictionaryEngineService> m_engine;
};

// Runs a script in the view's program world and waits for its answer.
inline QVariant Evaluate(Lookups::Rendering::ArticleWebView& view, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    auto run = [](Lookups::Rendering::ArticleWebView* v, QString s,
                  std::shared_ptr<std::optional<QVariant>> out) -> Platform::Task<void> {
        *out = co_await v->RunScriptAsync(std::move(s));
    };
    Platform::FireAndForget(run(&view, script, result), QStringLiteral("test"));
    if (!WaitUntil([&] { return result->has_value(); }, 30000)) return QVariant();
    return **result;
}

// One view in a shown window, counting its Ready events.
struct ShownView {
    ShownView(std::shared_ptr<const Lookups::Rendering::IArticleResourceSource> source,
              Core::Settings::SettingsController& settings, Lookups::Rendering::IArticleEntry& entry)
        : view(std::move(source), settings) {
        view.SetEntry(&entry);
        view.resize(500, 1);
        view.setMinimumWidth(500);
        view.show();
        subscription = view.Ready().Subscribe([this] { ++readies; });
    }
    // Shows the answer and waits for the page to be sized.
    bool ShowAndWait(const Lookups::Rendering::ArticleAnswer& answer) {
        const int before = readies;
        view.Show(answer);
        return WaitUntil([&] { return readies > before; }, 60000);
    }
    QString Url() const { return view.Browser() ? view.Browser()->url().toString() : QString(); }

    Lookups::Rendering::ArticleWebView view;
    int readies = 0;
    Platform::Event<>::Subscription subscription;
};

}  // namespace Lexiwand::Testing::Articles
