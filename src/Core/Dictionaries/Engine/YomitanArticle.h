#pragma once
// The article of one Yomitan lookup: term rows become one section each (article blocks, or ready
// HTML when a glossary holds structured content), kanji rows one section each, and all meta rows
// of the word (frequencies, pitch accents, IPA) one closing section. Used by one lookup on one
// thread.

#include "Core/Dictionaries/Engine/Article.h"
#include "Core/Dictionaries/Engine/YomitanJson.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class YomitanArticle {
public:
    using TagNotes = std::map<std::string, std::string>;

    YomitanArticle(const TagNotes& tagNotes, bool rankBased, const QString& key)
        : m_tagNotes(tagNotes), m_rankBased(rankBased), m_key(key) {}

    // Each ignores a row that is not JSON, not an array or too short.
    void AppendTerm(const QByteArray& row);
    void AppendKanji(const QByteArray& row);
    void AppendMetadata(const std::vector<QByteArray>& rows);

    // The sections gathered, led by a link to the dictionary's stylesheet `stylesName` (when not
    // empty) if any section is HTML; nothing when no row gave a section.
    std::optional<Article> Finish(const QString& stylesName);

    // The text of a frequency value ("#" before a plain rank in rank-based dictionaries).
    static std::string FrequencyText(YomitanJson::Element value, bool rankBased);

private:
    ArticleSection Drawn(std::string_view term, std::string_view reading, const std::vector<std::string_view>& tags,
                         const std::vector<YomitanJson::Element>& glossary) const;
    void Frequency(YomitanJson::Element data, std::vector<ArticleBlock>& lines) const;
    static void Pitch(YomitanJson::Element data, std::vector<ArticleBlock>& lines);
    static void Ipa(YomitanJson::Element data, std::vector<ArticleBlock>& lines);

    const TagNotes& m_tagNotes;
    bool m_rankBased;
    QString m_key;
    Article m_article;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
