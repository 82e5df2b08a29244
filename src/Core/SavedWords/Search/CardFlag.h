#pragma once
// A named predicate of the search ("is:incomplete"). Compare flags by address.

#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Models/CardRepeats.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Search {

class CardFlag {
public:
    // `repeats` may be null: then no card counts as repeated.
    using Predicate = std::function<bool(const Models::Card&, const Models::CardRepeats* repeats)>;

    CardFlag(QString name, Predicate predicate) : m_name(std::move(name)), m_predicate(std::move(predicate)) {}

    const QString& Name() const { return m_name; }
    // "SavedWords_SearchFlag_<Name>", read once.
    const QString& DisplayName() const;
    bool Matches(const Models::Card& card, const Models::CardRepeats* repeats) const {
        return m_predicate(card, repeats);
    }

    // "incomplete", "complete", "repeated".
    static const std::vector<const CardFlag*>& All();
    static const CardFlag* Find(const QString& name);

private:
    QString m_name;
    Predicate m_predicate;
    mutable std::optional<QString> m_displayName;
};

}  // namespace Lexiwand::Core::SavedWords::Search
