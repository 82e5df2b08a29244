/*
 * Decodes character references by giving the shared helper an owned copy of the viewed text.
 */
#include "Core/Dictionaries/Engine/HtmlEntities.h"

#include "Helpers/HtmlCharacterReferences.h"

namespace Lexiwand::Core::Dictionaries::Engine::HtmlEntities {

QString Decode(QStringView text) { return Helpers::HtmlCharacterReferences::Decode(text.toString()); }

}  // namespace Lexiwand::Core::Dictionaries::Engine::HtmlEntities
