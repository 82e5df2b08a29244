#pragma once
// Cutting a description to its first lines as a word-wrapping label of a given width would show
// them (Qt labels have no line limit of their own).

#include <QFont>
#include <QString>

namespace Lexiwand::Core::Dictionaries::Views {

struct DescriptionLines {
    QString Shown;         // the first lines, ending in "…" when cut
    bool Trimmed = false;  // whether lines were left out
    int LineCount = 0;     // the lines of the whole text
};

// Line breaks in the text start new lines; long paragraphs wrap at word boundaries (or anywhere
// for a word wider than the width).
DescriptionLines CutToLines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace Lexiwand::Core::Dictionaries::Views
