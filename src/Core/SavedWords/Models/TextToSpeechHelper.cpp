/*
 * Turns a text into a speech file and goes to the gateway only when the memory cache has no bytes
 * for that text and language. Synthesize runs the sequence: cache, then FetchTTS on a miss, then
 * SaveAudioToFileAsync, then the cache again. FetchTTS answers failures with nothing, while a
 * failed write throws, so callers have to handle both.
 */
#include "Core/SavedWords/Models/TextToSpeechHelper.h"

#include "Helpers/NetworkFailure.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
constexpr auto kCacheLifetime = std::chrono::minutes(10);

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

QString CacheKey(const QString& text, const QString& languageTag) {
    // Built from the text as given, before FetchTTS adds a full stop, so "Hund" and "Hund." are
    // separate entries.
    return QStringLiteral("tts_") + text + u'_' + languageTag;
}
}  // namespace

Platform::Task<std::optional<QString>> TextToSpeechHelper::Synthesize(QString text, QString languageTag,
                                                                      QString targetPath,
                                                                      Platform::CancellationToken token) {
    if (IsBlank(text) || IsBlank(languageTag)) co_return std::nullopt;
    auto& cache = Platform::AppHandles::MemoryCache();
    const QString key = CacheKey(text, languageTag);
    std::optional<QByteArray> audio = cache.Get<QByteArray>(key);
    if (!audio) audio = co_await FetchTTS(text, languageTag, token);
    if (!audio) co_return std::nullopt;
    // Written first: if this throws, fresh audio is not cached and an existing entry is not
    // renewed.
    co_await SaveAudioToFileAsync(*audio, targetPath, token);
    // Stored after every synthesis, so a hit renews the ten minutes.
    cache.Set(key, *audio, kCacheLifetime);
    co_return targetPath;
}

Platform::Task<std::optional<QByteArray>> TextToSpeechHelper::FetchTTS(QString text, QString languageTag,
                                                                       Platform::CancellationToken token) {
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?')) text += u'.';
    std::exception_ptr failure;
    QByteArray audio;
    try {
        // Inside: a gateway that is not configured is an expected failure like a lost connection.
        auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
        audio = co_await api->TTS(text, languageTag, token);
    } catch (const Platform::OperationCanceled&) {
        // Passed on so that a cancelled request is not mistaken for missing audio.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!Helpers::NetworkFailure::IsExpected(failure))
            Platform::CrashReporting::CaptureException(failure, QStringLiteral("TextToSpeechHelper.FetchTTS"));
        co_return std::nullopt;
    }
    // Keeps empty audio out of both the cache and the target file.
    if (audio.isEmpty()) co_return std::nullopt;
    co_return audio;
}

Platform::Task<void> TextToSpeechHelper::SaveAudioToFileAsync(QByteArray bytes, QString path,
                                                             Platform::CancellationToken token) {
    // The token is looked at only here; once begun, the write runs to its end.
    token.ThrowIfCancellationRequested();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) throw Platform::IoError(QStringLiteral("Cannot create the folder %1").arg(folder));
    // Without a successful commit the new data is discarded and a file already at the path stays
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Platform::IoError(QStringLiteral("Cannot write the audio file %1: %2").arg(path, file.errorString()));
    co_return;
}

}  // namespace Lexiwand::Core::SavedWords::Models
