#include "Lookups/Rendering/PageScript.h"

#include "Platform/Tasks.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

namespace Lexiwand::Lookups::Rendering {

namespace {
// Continues the coroutine with the script's value. Qt calls back on this thread, also (with an
// empty value) when the page is destroyed first.
struct ScriptAwaiter {
    struct State {
        Platform::detail::Rendezvous rendezvous;
        QVariant value;
    };
    QPointer<QWebEnginePage> page;
    QString script;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return page.isNull(); }
    bool await_suspend(std::coroutine_handle<> handle) {
        state->rendezvous.Prepare(handle);
        page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state = state](const QVariant& value) {
            state->value = value;
            state->rendezvous.Complete();
        });
        return state->rendezvous.Suspend();
    }
    QVariant await_resume() const { return state->value; }
};
}  // namespace

Platform::Task<QVariant> RunPageScriptAsync(QPointer<QWebEnginePage> page, QString script) {
    co_return co_await ScriptAwaiter{std::move(page), std::move(script)};
}

}  // namespace Lexiwand::Lookups::Rendering
