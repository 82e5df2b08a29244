#pragma once
// A translator that runs on this machine, without the gateway. Translation boxes hand it batches
// of paragraphs; it answers one text per input, in order. Callable from any thread; the answer
// completes wherever the implementation resumes. A cancellation throws OperationCanceled.

#include "Platform/CancellationToken.h"
#include "Platform/Exceptions.h"
#include "Platform/Task.h"

#include <QString>
#include <vector>

namespace Lexiwand::Utils::TranslateGemma {

LEXIWAND_EXCEPTION(LocalTranslatorNotConfigured, Platform::InvalidOperation);

class ILocalTranslator {
public:
    virtual ~ILocalTranslator() = default;
    virtual Platform::Task<std::vector<QString>> TranslateAsync(std::vector<QString> texts, QString sourceLanguageTag,
                                                                QString targetLanguageTag,
                                                                Platform::CancellationToken token) = 0;
};

}  // namespace Lexiwand::Utils::TranslateGemma
