#pragma once
// The localised text of a key of the dictionary views (the key itself when no table has it, so a
// missing string shows up instead of an empty label).

#include "Platform/AppHandles.h"

#include <QString>

namespace Lexiwand::Core::Dictionaries::Views {

inline QString ViewText(const char* key) { return Platform::LocalizedText(key, key); }

}  // namespace Lexiwand::Core::Dictionaries::Views
