#pragma once
// The colours a natively drawn article uses: body text, secondary text (grammar, pronunciation,
// examples, labels, sense numbers, sound buttons), links, and whether the card is dark (colours
// taken from the article are then lightened). An immutable value.

#include <QColor>
#include <QString>

namespace Lexiwand::Lookups::Rendering {

class ArticlePalette {
public:
    QColor Text;
    QColor Secondary;
    QColor Accent;
    bool Dark = false;

    static ArticlePalette Light();
    static ArticlePalette DarkTheme();
    static ArticlePalette ForTheme(bool dark) { return dark ? DarkTheme() : Light(); }

    // "ArticlePalette { Text = #1b1b1b, Secondary = …, Accent = …, Dark = False }".
    QString ToString() const;

    friend bool operator==(const ArticlePalette&, const ArticlePalette&) = default;
};

}  // namespace Lexiwand::Lookups::Rendering
