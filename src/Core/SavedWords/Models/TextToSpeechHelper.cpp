#include "Core/SavedWords/Models/TextToSpeechHelper.h"

#include <mutex>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
std::mutex g_mutex;
std::shared_ptr<ITextToSpeechSynthesizer> g_synthesizer;

std::shared_ptr<ITextToSpeechSynthesizer> Current() {
    std::lock_guard lock(g_mutex);
    return g_synthesizer;
}
}  // namespace

void TextToSpeechHelper::SetSynthesizer(std::shared_ptr<ITextToSpeechSynthesizer> synthesizer) {
    std::lock_guard lock(g_mutex);
    g_synthesizer = std::move(synthesizer);
}

Platform::Task<std::optional<QString>> TextToSpeechHelper::Synthesize(QString text, QString languageTag,
                                                                      QString targetPath,
                                                                      Platform::CancellationToken token) {
    auto synthesizer = Current();
    if (!synthesizer || text.trimmed().isEmpty() || languageTag.trimmed().isEmpty()) co_return std::nullopt;
    co_return co_await synthesizer->Synthesize(std::move(text), std::move(languageTag), std::move(targetPath),
                                               std::move(token));
}

}  // namespace Lexiwand::Core::SavedWords::Models
