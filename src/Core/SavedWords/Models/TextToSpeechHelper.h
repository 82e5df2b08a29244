#pragma once
// Speech for saved cards. The program's speech service plugs its synthesizer in at start-up;
// until one is installed no speech is produced and callers get nothing.

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <QString>

#include <memory>
#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

class ITextToSpeechSynthesizer {
public:
    virtual ~ITextToSpeechSynthesizer() = default;
    // Writes speech for `text` in `languageTag` to `targetPath`; answers the path, or nothing when
    // no speech came back. Cancellation and unexpected failures propagate.
    virtual Platform::Task<std::optional<QString>> Synthesize(QString text, QString languageTag, QString targetPath,
                                                              Platform::CancellationToken token) = 0;
};

class TextToSpeechHelper {
public:
    // Replaces the synthesizer (null: none). Thread-safe.
    static void SetSynthesizer(std::shared_ptr<ITextToSpeechSynthesizer> synthesizer);
    // Nothing for an empty or blank text or language, or without a synthesizer.
    static Platform::Task<std::optional<QString>> Synthesize(QString text, QString languageTag, QString targetPath,
                                                             Platform::CancellationToken token);
};

}  // namespace Lexiwand::Core::SavedWords::Models
