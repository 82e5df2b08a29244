#pragma once
// Decoding of HTML character references in dictionary text (Helpers::HtmlCharacterReferences):
// named entities (the HTML 4 set plus "apos"), decimal "&#NNN;" and hexadecimal "&#xHH;". A reference
// that is not terminated by ";", names no known entity or gives no valid code point stays as it is.

#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine::HtmlEntities {

QString Decode(QStringView text);

}  // namespace Lexiwand::Core::Dictionaries::Engine::HtmlEntities
