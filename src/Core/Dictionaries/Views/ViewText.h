#pragma once
// The localised text of a key of the dictionary views (the key itself when no table has it, so a
// missing string shows up instead of an empty label).

#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QString>

namespace Lexiwand::Core::Dictionaries::Views {

inline QString ViewText(const char* key) {
    const QString name = QString::fromLatin1(key);
    const QString text = Platform::AppHandles::ResourceLoader().GetString(name);
    return text.isEmpty() ? name : text;
}

}  // namespace Lexiwand::Core::Dictionaries::Views
