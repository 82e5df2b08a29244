#pragma once
// Decoding of HTML character references (Anki sort fields, dictionary text): the named references of
// HTML 4 (plus "&apos;") and decimal or hexadecimal numeric references, each ending in ";".

#include <QString>

namespace Lexiwand::Helpers {

class HtmlCharacterReferences {
public:
    // Decodes every reference once ("&amp;lt;" becomes "&lt;"); a reference that is not recognised,
    // and an ampersand that starts none, stay as they are. Pure; any thread.
    static QString Decode(const QString& text);
};

}  // namespace Lexiwand::Helpers
