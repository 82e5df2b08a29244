#pragma once
// Quizlet's import format: one card a line, the term and its definition separated by a tab. Both
// are put on one line, since a line break or tab inside either would split the card.

#include "Core/SavedWords/Models/Card.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace Lexiwand::Core::SavedWords::Export {

class QuizletExporter {
public:
    // One line per card in the given order: the dictionary form (the word as met when the form is
    // blank), a tab, the word's translation (nothing when it has none).
    static QStringList BuildLines(const std::vector<Models::CardPtr>& cards);
    static QString BuildLine(const Models::Card& card);
    // Every run of white space (any Unicode white space, line breaks and tabs included) becomes one
    // space; white space at both ends is removed.
    static QString Flatten(const QString& text);
};

}  // namespace Lexiwand::Core::SavedWords::Export
