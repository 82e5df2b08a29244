#pragma once
// The card views' bindings are the shared table of the components; the text-direction test is the
// card's own.

#include "Components/BindingTable.h"

#include <QString>

namespace Lexiwand::Lookups::Views {

using Components::BindingTable;

// Whether text in this language runs right to left (ICU's view of the tag's script).
bool IsRightToLeftLanguage(const QString& languageTag);

}  // namespace Lexiwand::Lookups::Views
