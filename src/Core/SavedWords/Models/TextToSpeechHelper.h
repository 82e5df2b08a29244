#pragma once
// Spoken audio for saved cards through the gateway's speech service. The audio bytes are kept in
// the shared memory cache for ten minutes under "tts_" + text + "_" + language, so saying the same
// word again soon writes the file without asking the gateway.

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

class TextToSpeechHelper {
public:
    // Writes speech for `text` in `languageTag` to `targetPath` and answers the path; nothing for a
    // blank text or language, or when no audio came back (then no file is written). A failure to
    // write the file and cancellation propagate.
    static Platform::Task<std::optional<QString>> Synthesize(QString text, QString languageTag, QString targetPath,
                                                             Platform::CancellationToken token);
    // The gateway's audio for `text`, ended like a sentence ("." added unless it ends in ".", "!" or
    // "?"). Nothing without a gateway, for empty audio or on a failure (reported unless it is an
    // ordinary network failure); cancellation propagates.
    static Platform::Task<std::optional<QByteArray>> FetchTTS(QString text, QString languageTag,
                                                              Platform::CancellationToken token);
    // Writes `bytes` to `path` (its folder made first), replacing a file that is there.
    static Platform::Task<void> SaveAudioToFileAsync(QByteArray bytes, QString path, Platform::CancellationToken token);
};

}  // namespace Lexiwand::Core::SavedWords::Models
