#pragma once
// Turns the free-text description of a dictionary file (often HTML) into plain text with line
// breaks and bullets, for a text block and for the stored metadata of imported dictionaries.
// Stateless and thread-safe; never fails.
//
// Entities are decoded with this formatter's own small table (nbsp becomes an ordinary space, names
// are case-sensitive, bodies of at most 9 characters), after tags are gone, so an encoded tag
// stays visible text.

#include <QString>

#include <optional>

namespace Lexiwand::Core::Dictionaries {

class DictionaryDescriptionFormatter {
public:
    // "" for empty or blank text; HTML (anything that looks like a tag) becomes text; plain text
    // keeps its own line breaks.
    static QString Format(const QString& description);

    static QString HtmlToPlainText(const QString& html);
    static QString DecodeEntities(const QString& text);
    // `body` includes the leading "#": "#x41", "#66". Nothing for a malformed number or a value that
    // is not a Unicode scalar value.
    static std::optional<QString> TryParseNumericEntity(QStringView body);
    // CR LF and CR become LF, every line is trimmed, at most one empty line in a row, whole text
    // trimmed; spaces inside a line stay.
    static QString NormalizeWhitespace(const QString& text);
};

}  // namespace Lexiwand::Core::Dictionaries
