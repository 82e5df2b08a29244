#pragma once

#include <cstdint>

namespace Lexiwand::Core::SavedWords::Models {

// What a complete card needs (Card::MissingFields lists what it lacks).
enum class RequiredField : int32_t {
    DictionaryForm = 0,
    WordAudio = 1,
    ContextTranslation = 2,
    Definition = 3,
    Language = 4,
};

}  // namespace Lexiwand::Core::SavedWords::Models
