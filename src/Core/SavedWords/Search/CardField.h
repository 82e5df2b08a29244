#pragma once
// One searchable field of a saved card: the name typed before ":" in the search box, how its text
// is read and whether the list row shows it itself. The 18 fields are fixed; compare them by
// address.

#include "Core/SavedWords/Models/Card.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Search {

class CardField {
public:
    using Getter = std::function<std::optional<QString>(const Models::Card&)>;
    using Matcher = std::function<bool(const Models::Card&, const QString&)>;

    CardField(QString name, Getter getter, bool shownInRow, Matcher matcher = {});

    const QString& Name() const { return m_name; }
    // The text searched in, as the card is now (grammar fields in their localised form).
    std::optional<QString> Get(const Models::Card& card) const { return m_getter(card); }
    bool ShownInRow() const { return m_shownInRow; }
    bool IsLanguageField() const { return static_cast<bool>(m_matcher); }
    // "SavedWords_SearchField_<Name>", read once.
    const QString& DisplayName() const;

    // Where the query is in the field; the language field answers with its matcher (and the whole
    // name as the hit).
    bool TryFind(const Models::Card& card, const QString& query, int& index, int& length) const;

    // In the order matches are collected.
    static const std::vector<const CardField*>& All();
    static const CardField* Find(const QString& name);
    // Fields whose values the search box offers as completions.
    static const std::vector<const CardField*>& ValueSuggested();

    // The language's name in the UI language ("und": the localised "undetermined"; a tag that is not
    // well-formed: itself); null for an empty tag. Cached per tag, thread-safe.
    static std::optional<QString> LanguageName(const QString& tag);
    // The name equals the query ignoring case, or the written tag does ("lang:german", "lang:de").
    static bool IsLanguage(const QString& tag, const QString& query);

private:
    // A field that is a column of the card as it is stored: searched without copying its text.
    static CardField* Stored(QString name, std::optional<QString> Models::Card::*member, bool shownInRow);
    static CardField* Stored(QString name, QString Models::Card::*member, bool shownInRow);

    QString m_name;
    Getter m_getter;
    std::optional<QString> Models::Card::*m_optionalColumn = nullptr;
    QString Models::Card::*m_column = nullptr;
    Matcher m_matcher;
    bool m_shownInRow;
    mutable std::optional<QString> m_displayName;
};

}  // namespace Lexiwand::Core::SavedWords::Search
