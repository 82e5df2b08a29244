/*
 * Writes a term row as one HTML string, for glossaries holding structured content. Markup writes
 * the headword and walks the glossary; Content and Element call each other down the content tree,
 * and Element adds attributes through Link, Attribute, Style and Data. All of them append to the
 * same string in document order. Element names and style properties come from fixed lists, and
 * text from the dictionary is escaped as it is written.
 */
#include "Core/Dictionaries/Engine/YomitanMarkup.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/Utf8.h"

#include <algorithm>
#include <array>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
using namespace YomitanJson;
using simdjson::SUCCESS;
using simdjson::dom::element_type;

// The match is exact and case-sensitive. A tag outside the list is written as a span, so its
// content still appears.
constexpr std::array<std::string_view, 20> kElements = {
    "br", "img", "a", "details", "ruby", "rt", "rp", "table", "thead", "tbody",
    "tfoot", "tr", "td", "th", "span", "div", "ol", "ul", "li", "summary",
};

// Names are spelled as in the JSON; Hyphenate turns them into CSS names on output. A property not
// listed here is dropped.
constexpr std::array<std::string_view, 32> kStyles = {
    "fontStyle", "fontWeight", "fontSize", "color", "background", "backgroundColor",
    "textDecorationLine", "textDecorationStyle", "textDecorationColor", "borderColor", "borderStyle", "borderRadius",
    "borderWidth", "clipPath", "verticalAlign", "cursor", "textAlign", "textEmphasis",
    "textShadow", "margin", "marginTop", "marginLeft", "marginRight", "marginBottom",
    "padding", "paddingTop", "paddingLeft", "paddingRight", "paddingBottom", "wordBreak",
    "whiteSpace", "listStyleType",
};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// Also escapes the double quote, so the result fits both text and double-quoted attributes. Single
// quotes pass unchanged, so attributes must not be written with them. Working byte by byte is fine
// for UTF-8, whose multi-byte characters contain no ASCII bytes.
void Escape(std::string_view text, std::string& out) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// A string as it stands, a number in its shortest form followed by `unit`; "" for anything else.
std::string ValueText(YomitanJson::Element value, std::string_view unit = {}) {
    // The unit goes to JSON numbers only: with "em", 1.5 becomes "1.5em" while the string "1.5"
    // stays "1.5". Booleans, null, arrays and objects give "".
    std::string_view text;
    if (value.get(text) == SUCCESS) return std::string(text);
    return IsNumber(value) ? Number(value) + std::string(unit) : std::string();
}

// ` name="value"`, the value escaped.
void WriteAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    Escape(value, out);
    out += '"';
}

// Callers place the result between the quotes of an href without calling Escape, so it has to be
// ready for an attribute as returned.
std::string LookupAddress(std::string_view word) { return ArticleHtml::LookupReference(ToQString(word)).toStdString(); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    // Adding on the left avoids the unsigned wrap that text.size() - lowerNeedle.size() would
    // produce for a text shorter than the needle.
    for (size_t i = 0; i + lowerNeedle.size() <= text.size(); ++i)
        if (StartsWithIgnoringCase(text.substr(i), lowerNeedle)) return true;
    return false;
}

// Style values are written into a style attribute: a value holding a declaration or rule break,
// an escape, a comment or markup could reach past the allow-list, and url( or image-set( (with
// or without -webkit-) could load anything.
bool IsSafeStyleValue(std::string_view value) {
    if (ContainsIgnoringCase(value, "url(") || ContainsIgnoringCase(value, "image-set(")) return false;
    // The backslash matters because a CSS escape can spell a letter: \75rl( means url( without
    // matching the search above.
    if (value.find_first_of(";{}\\<") != std::string_view::npos) return false;
    return value.find("/*") == std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences whose bytes form valid UTF-8 decoded; any other escape kept as written.
std::string PercentDecode(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // The run of escapes starting here, decoded.
        std::string bytes;
        // A character may span several escapes, so the whole run is decoded to bytes before UTF-8
        // is checked: "%E7%8C%AB" gives three bytes that are only valid together.
        size_t end = i;
        while (end + 2 < text.size() && text[end] == '%' && HexValue(text[end + 1]) >= 0 && HexValue(text[end + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[end + 1]) * 16 + HexValue(text[end + 2]));
            end += 3;
        }
        // No complete escape starts here, as in "100%" or "%zz". The percent sign is kept and the
        // scan moves on by one character.
        if (bytes.empty()) {
            out += text[i++];
            continue;
        }
        size_t at = 0;
        while (at < bytes.size()) {
            const auto decoded = Utf8::DecodeOne(reinterpret_cast<const unsigned char*>(bytes.data() + at), bytes.size() - at);
            // DecodeOne reports bad bytes as the replacement character, which can also be properly
            // encoded in the input. Only its real three-byte form counts as valid; otherwise the
            // original escapes are copied. Each byte came from three characters, so byte `at`
            // starts at i + at * 3: "%41%FF" gives "A" followed by the untouched "%FF".
            const bool valid = decoded.codePoint != Utf8::kReplacement ||
                               (decoded.length == 3 && bytes.compare(at, 3, "\xEF\xBF\xBD") == 0);
            if (valid)
                out.append(bytes, at, static_cast<size_t>(decoded.length));
            else
                out.append(text.substr(i + at * 3, static_cast<size_t>(decoded.length) * 3));
            at += static_cast<size_t>(decoded.length);
        }
        i = end;
    }
    return out;
}
}  // namespace

// Keeps a reference to the tag notes, so the map must outlive this object. The file base, host
// plus encoded key and a slash, is built once because each image address starts with it.
YomitanMarkup::YomitanMarkup(const std::map<std::string, std::string>& tagNotes, const QString& key)
    : m_tagNotes(tagNotes),
      m_fileBase((ArticleHosts::Base(ArticleHosts::kFileHost) + ArticleHtml::PercentEncode(key) + u'/').toStdString()) {}

// The HTML counterpart of YomitanArticle::Drawn, with the same headword rules: a reading equal to
// the term is left out, and a tag's note becomes its title.
ArticleSection YomitanMarkup::Markup(std::string_view term, std::string_view reading, const std::vector<std::string_view>& tags,
                                     const std::vector<YomitanJson::Element>& glossary) const {
    std::string out = "<div class=\"yomitan_headword\"><span class=\"yomitan_term\">";
    Escape(term, out);
    out += "</span>";
    if (!reading.empty() && reading != term) {
        out += "<span class=\"yomitan_reading\">";
        Escape(reading, out);
        out += "</span>";
    }
    for (const std::string_view tag : tags) {
        out += "<span class=\"yomitan_tag\"";
        if (const auto notes = m_tagNotes.find(std::string(tag)); notes != m_tagNotes.end()) WriteAttribute(out, "title", notes->second);
        out += '>';
        Escape(tag, out);
        out += "</span>";
    }
    out += "</div>";
    // Each item gets its own div, even one that writes nothing into it. An object of unknown type
    // falls back to its "text" property, and an array is written only when it starts with a
    // string, the base form to link to.
    for (const YomitanJson::Element item : glossary) {
        out += "<div class=\"yomitan_glossary\">";
        std::string_view text;
        Array array;
        if (item.get(text) == SUCCESS) {
            Escape(text, out);
        } else if (item.type() == element_type::OBJECT) {
            const std::string_view type = Property(item, "type");
            if (type == "structured-content") {
                if (const auto content = Member(item, "content")) Content(*content, out);
            } else if (type == "image") {
                Image(item, out);
            } else {
                Escape(Property(item, "text"), out);
            }
        } else if (item.get(array) == SUCCESS && array.size() > 0 && IsString(array.at(0))) {
            const std::string_view base = Text(array, 0);
            out += "\u2192 <a class=\"yomitan_ref\" href=\"" + LookupAddress(base) + "\">";
            Escape(base, out);
            out += "</a>";
        }
        out += "</div>";
    }
    ArticleSection section;
    section.Class = QStringLiteral("yomitan_entry");
    // Setting Html is what marks this section as markup for YomitanArticle::Finish.
    section.Html = QString::fromStdString(out);
    return section;
}

// Content may be a string, an object or an array nested to any depth the parser accepts; that
// limit also bounds this recursion. ["a", {"tag": "b", "content": "c"}] writes a, then c inside a
// span, since b is not a listed element. Numbers, booleans and null write nothing.
void YomitanMarkup::Content(YomitanJson::Element node, std::string& out) const {
    std::string_view text;
    Array array;
    if (node.type() == element_type::OBJECT)
        Element(node, out);
    else if (node.get(array) == SUCCESS)
        for (const YomitanJson::Element child : array) Content(child, out);
    else if (node.get(text) == SUCCESS)
        Escape(text, out);
}

// Inside the class the name Element means this method, so the JSON type has to be written as
// YomitanJson::Element.
void YomitanMarkup::Element(YomitanJson::Element element, std::string& out) const {
    const std::string_view tag = Property(element, "tag");
    // From here on `name` is a listed element name or "span", never free text from the dictionary,
    // which is why it is written without escaping. A missing tag also ends up as a span.
    const std::string_view name = Contains(kElements, tag) ? tag : std::string_view("span");
    // br and img have no end tag and no content, so both return before the common path that writes
    // them.
    if (name == "br") {
        out += "<br>";
        return;
    }
    if (name == "img") {
        Image(element, out);
        return;
    }
    const bool isLink = name == "a";
    out += '<';
    out += name;
    out += " class=\"gloss-sc-";
    out += name;
    if (isLink && Property(element, "href").starts_with('?')) out += " yomitan_ref";
    out += '"';
    if (isLink) out += Link(element);
    Attribute(element, "lang", "lang", out);
    Attribute(element, "title", "title", out);
    Attribute(element, "colSpan", "colspan", out);
    Attribute(element, "rowSpan", "rowspan", out);
    // Only a JSON true opens the element; the string "true" or a number leaves it closed.
    if (name == "details") {
        const auto open = Member(element, "open");
        bool value = false;
        if (open && open->get(value) == SUCCESS && value) out += " open";
    }
    Style(element, out);
    Data(element, out);
    out += '>';
    if (const auto content = Member(element, "content")) Content(*content, out);
    out += "</";
    out += name;
    out += '>';
}

std::string YomitanMarkup::Link(YomitanJson::Element element) {
    const std::string_view href = Property(element, "href");
    if (href.empty()) return {};
    if (href.front() == '?') {
        const std::string query = Query(href, "query");
        return query.empty() ? std::string() : " href=\"" + LookupAddress(query) + '"';
    }
    if (!StartsWithIgnoringCase(href, "https://") && !StartsWithIgnoringCase(href, "http://")) return {};
    std::string out;
    WriteAttribute(out, "href", href);
    return out;
}

// Returns the first parameter called `name`, decoded, or "" when there is none. Parts without "="
// or with nothing before it are skipped.
std::string YomitanMarkup::Query(std::string_view href, std::string_view name) {
    // Drops the leading question mark. The min keeps an empty href from making substr throw.
    std::string_view rest = href.substr(std::min<size_t>(1, href.size()));
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const size_t equals = part.find('=');
        if (equals == 0 || equals == std::string_view::npos || part.substr(0, equals) != name) continue;
        std::string value(part.substr(equals + 1));
        // Has to happen before the percent escapes are decoded: "a+b%2Bc" becomes "a b+c", whereas
        // the other order would turn the escaped plus into a space too.
        std::replace(value.begin(), value.end(), '+', ' ');
        return PercentDecode(value);
    }
    return {};
}

// Serves both img elements inside structured content and glossary items of type "image". Without a
// path nothing is written.
void YomitanMarkup::Image(YomitanJson::Element element, std::string& out) const {
    const std::string_view path = Property(element, "path");
    if (path.empty()) return;
    out += "<img class=\"yomitan_image\"";
    WriteAttribute(out, "src", m_fileBase + std::string(path));  // the base is plain ASCII
    Attribute(element, "alt", "alt", out);
    Attribute(element, "title", "title", out);
    const std::string_view units = Property(element, "sizeUnits") == "px" ? "px" : "em";
    std::string css;
    // Only JSON numbers count as dimensions. A width of 2 gives "width:2em;", or "width:2px;" when
    // sizeUnits is "px". Since the css holds just numbers and fixed words, it can be written below
    // without escaping.
    for (const char* dimension : {"width", "height"}) {
        const auto value = Member(element, dimension);
        if (value && IsNumber(*value)) css += std::string(dimension) + ':' + Number(*value) + std::string(units) + ';';
    }
    const auto pixelated = Member(element, "pixelated");
    bool crisp = false;
    if (pixelated && pixelated->get(crisp) == SUCCESS && crisp) css += "image-rendering:pixelated;";
    if (!css.empty()) out += " style=\"" + css + '"';
    out += '>';
}

// Numbers are accepted as well as strings, so a colSpan of 2 gives colspan="2". A missing or empty
// value leaves the attribute out altogether.
void YomitanMarkup::Attribute(YomitanJson::Element element, std::string_view property, std::string_view attribute, std::string& out) {
    const auto member = Member(element, property);
    if (!member) return;
    if (const std::string value = ValueText(*member); !value.empty()) WriteAttribute(out, attribute, value);
}

// Builds one declaration per listed property, in document order: {"fontSize": 1.5, "color": "red"}
// gives "font-size:1.5em;color:red;". A rejected value costs only its own declaration, and no
// style attribute is written if none remains.
void YomitanMarkup::Style(YomitanJson::Element element, std::string& out) {
    const auto style = Member(element, "style");
    Object properties;
    if (!style || style->get(properties) != SUCCESS) return;
    std::string css;
    for (const auto field : properties) {
        if (!Contains(kStyles, field.key)) continue;
        const std::string text = ValueText(field.value, "em");
        if (text.empty() || !IsSafeStyleValue(text)) continue;
        css += Hyphenate(field.key) + ':' + text + ';';
    }
    // The escaping done here is still needed: the value check lets quotes through, and they would
    // end the attribute.
    if (!css.empty()) WriteAttribute(out, "style", css);
}

// Only string values are written. The key "partOfSpeech" becomes the attribute
// data-sc-part-of-speech, the prefix keeping these names apart from real attributes.
void YomitanMarkup::Data(YomitanJson::Element element, std::string& out) {
    const auto data = Member(element, "data");
    Object values;
    if (!data || data->get(values) != SUCCESS) return;
    for (const auto field : values) {
        std::string_view value;
        if (field.value.get(value) != SUCCESS) continue;
        WriteAttribute(out, "data-sc-" + Hyphenate(field.key), value);
    }
}

// "backgroundColor" becomes "background-color". Characters other than ASCII letters, digits,
// hyphen and underscore are dropped. Data relies on that, since WriteAttribute escapes the value
// but not the name: a space or quote in a key would otherwise break the tag.
std::string YomitanMarkup::Hyphenate(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            out += '-';
            out += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += c;
        }
    }
    return out;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
