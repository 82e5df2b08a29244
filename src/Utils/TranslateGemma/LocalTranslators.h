#pragma once
// The process-wide local translator of each engine (1: on the processor, 2: on the graphics card).
// The local model installs its translators at start-up; until then asking for one throws
// LocalTranslatorNotConfigured, which translation boxes show as their error. Thread-safe.

#include "Utils/TranslateGemma/ILocalTranslator.h"

#include <memory>

namespace Lexiwand::Utils::TranslateGemma {

class LocalTranslators {
public:
    // Throws LocalTranslatorNotConfigured when no translator is installed for the engine.
    static std::shared_ptr<ILocalTranslator> TranslatorFor(int engine);
    // Installs (or, with null, removes) the translator of an engine.
    static void Install(int engine, std::shared_ptr<ILocalTranslator> translator);
};

}  // namespace Lexiwand::Utils::TranslateGemma
