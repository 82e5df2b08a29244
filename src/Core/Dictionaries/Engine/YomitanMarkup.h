#pragma once
// Yomitan term entries whose glossary holds structured content, written as ready HTML. The content
// comes from downloaded dictionaries, so it passes through allow-lists: a fixed set of elements,
// attributes and style properties; every text and attribute value escaped; links only to lookups
// or http(s) addresses; images only from the dictionary's own files; style values that could load
// or inject anything dropped. Stateless apart from its inputs; one per entry.

#include "Core/Dictionaries/Engine/ArticleSection.h"
#include "Core/Dictionaries/Engine/YomitanJson.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class YomitanMarkup {
public:
    YomitanMarkup(const std::map<std::string, std::string>& tagNotes, const QString& key);

    // The entry: its headword line, then one "yomitan_glossary" div per glossary item.
    ArticleSection Markup(std::string_view term, std::string_view reading, const std::vector<std::string_view>& tags,
                          const std::vector<YomitanJson::Element>& glossary) const;
    // One structured-content node (text, array of nodes or element object).
    void Content(YomitanJson::Element node, std::string& out) const;

    // The percent-decoded value of parameter `name` in the query string `href` ("?a=b&c=d").
    static std::string Query(std::string_view href, std::string_view name);
    // "fontSize" -> "font-size": capitals become "-" and the lower-case letter; only letters,
    // digits, "-" and "_" are kept.
    static std::string Hyphenate(std::string_view name);

private:
    void Element(YomitanJson::Element element, std::string& out) const;
    static std::string Link(YomitanJson::Element element);
    void Image(YomitanJson::Element element, std::string& out) const;
    static void Attribute(YomitanJson::Element element, std::string_view property, std::string_view attribute, std::string& out);
    static void Style(YomitanJson::Element element, std::string& out);
    static void Data(YomitanJson::Element element, std::string& out);

    const std::map<std::string, std::string>& m_tagNotes;
    std::string m_fileBase;  // the file host and the encoded key, with a final "/"
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
