/*
 * Builds the JSON values of the col row and turns them into text. Models and Decks make one object
 * per entry of the collection, keyed by its id, while the configuration and the options group are
 * constants apart from the current model id. The ordered JSON type keeps members in the order
 * written here, so moving a line changes the output. Serialize works in two steps, a plain dump
 * followed by a pass that escapes HTML-significant characters.
 */
#include "AnkiPackage/CollectionFile/JsonColumns.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Lexiwand::AnkiPackage::CollectionFile {

using nlohmann::ordered_json;

namespace {

const char* const kLatexPre =
    "\\documentclass[12pt]{article}\n"
    "\\special{papersize=3in,5in}\n"
    "\\usepackage[utf8]{inputenc}\n"
    "\\usepackage{amssymb,amsmath}\n"
    "\\pagestyle{empty}\n"
    "\\setlength{\\parindent}{0in}\n"
    "\\begin{document}\n";
const char* const kLatexPost = "\\end{document}";

// The JSON library expects UTF-8 and its dump throws on malformed bytes, so Qt's UTF-16 text is
// converted here.
std::string Utf8(const QString& text) { return text.toStdString(); }

// JSON object keys have to be strings, so an id such as 1 becomes "1"; the "id" member inside the
// object stays a number.
std::string Key(int64_t id) { return std::to_string(id); }

ordered_json PairOfZeros() { return ordered_json::array({0, 0}); }

// The ordinal comes from the card type itself, unlike a field's, which is its position in the
// list.
ordered_json CardTemplate(const AnkiCardType& cardType) {
    return ordered_json{
        {"name", Utf8(cardType.Name)}, {"ord", cardType.Ordinal},      {"did", nullptr},
        {"afmt", Utf8(cardType.AnswerFormat)}, {"bafmt", ""},          {"qfmt", Utf8(cardType.QuestionFormat)},
        {"bqfmt", ""},                 {"bfont", ""},                  {"bsize", 0},
    };
}

// The position becomes "ord", so reordering the note type's field names renumbers the fields that
// requirements refer to.
ordered_json Field(const QString& name, int position) {
    return ordered_json{
        {"name", Utf8(name)}, {"ord", position},  {"rtl", false},       {"sticky", false},
        {"font", "Arial"},    {"size", 20},       {"description", ""}, {"media", nullptr},
    };
}

ordered_json Model(const AnkiNoteType& noteType) {
    ordered_json templates = ordered_json::array();
    for (const AnkiCardType& cardType : noteType.CardTypes()) templates.push_back(CardTemplate(cardType));
    ordered_json fields = ordered_json::array();
    for (int i = 0; i < noteType.FieldNames().size(); ++i) fields.push_back(Field(noteType.FieldNames()[i], i));
    // Anki reads "req" as a list of [card ordinal, "any"|"all", [field ordinals]] triples.
    ordered_json required = ordered_json::array();
    // A requirement with ordinal 0, All false and field ordinals 0 and 2 becomes [0,"any",[0,2]].
    for (const AnkiCardRequirement& requirement : noteType.Requirements())
        required.push_back(ordered_json::array(
            {requirement.Ordinal, requirement.All ? "all" : "any", ordered_json(requirement.FieldOrdinals)}));
    // A note type without CSS gets an empty string here, not null. The three arrays are moved in
    // and must not be read afterwards.
    return ordered_json{
        {"id", noteType.Id()},
        {"name", Utf8(noteType.Name())},
        {"mod", 0},
        {"css", Utf8(noteType.Css().value_or(QString()))},
        {"did", nullptr},
        {"type", 0},
        {"usn", 0},
        {"vers", nullptr},
        {"latexPost", kLatexPost},
        {"latexPre", kLatexPre},
        {"latexsvg", false},
        {"sortf", 0},
        {"tags", nullptr},
        {"tmpls", std::move(templates)},
        {"flds", std::move(fields)},
        {"req", std::move(required)},
    };
}

// The "conf" value 1 refers to the options group that DecksConfiguration stores under the key "1";
// change both together.
ordered_json Deck(const AnkiDeck& deck) {
    return ordered_json{
        {"id", deck.Id},
        {"mod", 0},
        {"name", Utf8(deck.Name)},
        {"usn", 0},
        {"newToday", PairOfZeros()},
        {"revToday", PairOfZeros()},
        {"lrnToday", PairOfZeros()},
        {"timeToday", PairOfZeros()},
        {"collapsed", false},
        {"browserCollapsed", false},
        {"desc", ""},
        {"dyn", 0},
        {"conf", 1},
        {"extendNew", 0},
        {"extendRev", 0},
    };
}

// Writes \uXXXX for the characters that must not appear raw in HTML-embedded JSON.
std::string EscapeHtmlSignificant(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    // Only characters inside strings may be replaced: a "+" in a number's exponent, as in 1e+20,
    // has to stay raw because an escape there is invalid JSON.
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (inString && !escaped) {
            const char* replacement = nullptr;
            switch (c) {
                case '<': replacement = "\\u003C"; break;
                case '>': replacement = "\\u003E"; break;
                case '&': replacement = "\\u0026"; break;
                case '\'': replacement = "\\u0027"; break;
                case '+': replacement = "\\u002B"; break;
                case '`': replacement = "\\u0060"; break;
                default: break;
            }
            if (replacement) {
                out += replacement;
                // Skipping the state update is fine because none of the replaced characters is a
                // quote or a backslash.
                continue;
            }
        }
        out += c;
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            // A backslash protects exactly the next character. In \" the quote therefore does not
            // end the string, while in \\" the second backslash is used up and the quote does.
            escaped = inString;
        } else if (c == '"') {
            inString = !inString;
        }
    }
    return out;
}

}  // namespace

ordered_json JsonColumns::Float32(float value) {
    // Whole numbers become integers because a double would be dumped as 10.0. The upper bound
    // keeps the cast well inside the int64_t range.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15f)
        return static_cast<int64_t>(value);
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // Widening 1.3f directly would print 1.2999999523162842; going through the shortest text "1.3"
    // gives the double that prints as 1.3. The std::string supplies the terminating null that
    // to_chars does not write.
    return std::strtod(std::string(text, result.ptr).c_str(), nullptr);
}

ordered_json JsonColumns::Configuration(int64_t currentModelId) {
    // Both "curDeck" and "activeDecks" name deck 1, so they have to change together.
    return ordered_json{
        {"sortBackwards", false},
        {"curDeck", 1},
        {"dueCounts", true},
        {"sortType", "noteFld"},
        {"curModel", currentModelId},
        {"timeLim", 0},
        {"newSpread", 0},
        {"collapseTime", 1200},
        {"estTimes", true},
        {"addToCur", true},
        {"nextPos", 1},
        {"dayLearnFirst", false},
        {"schedVer", 2},
        {"creationOffset", -480},
        {"activeDecks", ordered_json::array({1})},
        {"newBury", false},
        {"lastUnburied", 0},
        {"activeCols", nullptr},
    };
}

ordered_json JsonColumns::Models(const AnkiCollection& collection) {
    ordered_json models = ordered_json::object();
    // Assigning to a new key appends it, which carries the collection's order over to the JSON
    // object.
    for (const auto& [id, noteType] : collection.NoteTypes()) models[Key(id)] = Model(noteType);
    return models;
}

ordered_json JsonColumns::Decks(const AnkiCollection& collection) {
    ordered_json decks = ordered_json::object();
    for (const auto& [id, deck] : collection.Decks()) decks[Key(id)] = Deck(deck);
    return decks;
}

// The three sections are built first and then moved into the group. Float32 wraps the values that
// are floats, so delays of 1 and 10 are written without a decimal point.
ordered_json JsonColumns::DecksConfiguration() {
    ordered_json lapse{
        {"delays", ordered_json::array({Float32(10)})},
        {"leechAction", 1},
        {"leechFails", 8},
        {"minInt", 1},
        {"mult", Float32(0)},
    };
    ordered_json newCards{
        {"bury", false},
        {"delays", ordered_json::array({Float32(1), Float32(10)})},
        {"initialFactor", 2500},
        {"ints", ordered_json::array({1, 4, 0})},
        {"order", 1},
        {"perDay", 20},
        {"separate", 0},
    };
    ordered_json review{
        {"bury", false},       {"ease4", Float32(1.3f)}, {"fuzz", 0},      {"ivlFct", Float32(1)},
        {"maxIvl", 36500},     {"minSpace", 0},          {"perDay", 200},  {"hardFactor", Float32(1.2f)},
    };
    ordered_json group{
        {"id", 1},
        {"mod", 0},
        {"name", "Default"},
        {"usn", 0},
        {"autoplay", true},
        {"replayq", true},
        {"timer", 0},
        {"dyn", false},
        {"maxTaken", 0},
        {"lapse", std::move(lapse)},
        {"new", std::move(newCards)},
        {"rev", std::move(review)},
    };
    ordered_json configurations = ordered_json::object();
    configurations["1"] = std::move(group);
    return configurations;
}

std::string JsonColumns::Serialize(const ordered_json& value) {
    // The third argument makes the dump pure ASCII, so the escaping pass can work byte by byte.
    // Escaping before the dump would fail, as the dump would double each added backslash.
    return EscapeHtmlSignificant(value.dump(-1, ' ', true));
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
