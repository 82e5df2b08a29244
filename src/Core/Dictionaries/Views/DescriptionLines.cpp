/*
 * Lays out each paragraph as a label would, counting every line but keeping text only up to the
 * limit. Counting goes on past the limit because the total decides whether the text was cut.
 */
#include "Core/Dictionaries/Views/DescriptionLines.h"

#include <QTextLayout>

namespace Lexiwand::Core::Dictionaries::Views {

DescriptionLines CutToLines(const QString& text, const QFont& font, int width, int maxLines) {
    DescriptionLines result;
    QStringList kept;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            if (++result.LineCount <= maxLines) kept.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++result.LineCount;
            if (result.LineCount <= maxLines) {
                // Only a paragraph's first line opens a new entry; wrapped lines are joined to it,
                // so Shown has no breaks the text lacked.
                if (line.textStart() == 0) kept.append(QString());
                kept.last() += paragraph.mid(line.textStart(), line.textLength());
            }
        }
        layout.endLayout();
    }
    result.Trimmed = result.LineCount > maxLines;
    result.Shown = kept.join(QLatin1Char('\n'));
    // "a", an empty line and "b" with maxLines 2 keep "a\n"; trimming first gives "a…", not an
    // ellipsis on its own line.
    if (result.Trimmed) result.Shown = result.Shown.trimmed() + QStringLiteral("…");
    return result;
}

}  // namespace Lexiwand::Core::Dictionaries::Views
