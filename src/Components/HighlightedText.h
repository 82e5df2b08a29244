#pragma once
// Tagged text as the card shows it: runs in <u> are highlighted, <span> is dropped, <ruby>base
// <rt>reading</rt></ruby> keeps both parts, and HTML character references are decoded. Any other
// markup is shown literally: the text comes from the screen, dictionaries and the gateway, and
// is never interpreted as rich text. A pure parse; any thread.

#include <QList>
#include <QString>

namespace Lexiwand::Components {

struct HighlightedRun {
    QString Text;
    bool Highlighted = false;
    QString Reading;  // a ruby reading of Text, "" when none
    bool operator==(const HighlightedRun&) const = default;
};

struct HighlightRange {
    int Start = 0;   // characters shown before the run (tags not counted), UTF-16 code units
    int Length = 0;
    bool operator==(const HighlightRange&) const = default;
};

class HighlightedText {
public:
    // Decodes: the runs of stored tagged HTML, their texts as shown.
    static QList<HighlightedRun> Parse(const QString& taggedText);
    // Encodes: the stored form of runs, every text HTML-escaped (so typed "<" or "&" stays text)
    // and highlighted runs in <u>; readings are left out. Parse of the result gives the runs back.
    static QString ToTaggedHtml(const QList<HighlightedRun>& runs);
    // A translator's answer as a card keeps it (saved from a lookup or filled in later alike): its
    // spans dropped, its text escaped, only the <u> marks kept.
    static QString TranslationForCard(const QString& translationHtml);
    // The shown characters (readings left out) and where the highlights are in them.
    static QString PlainText(const QList<HighlightedRun>& runs);
    static QList<HighlightRange> Highlights(const QList<HighlightedRun>& runs);
    // Qt rich text built only from escaped run texts: highlights as a background, readings in
    // small type after their base.
    static QString ToQtHtml(const QList<HighlightedRun>& runs, const QString& highlightColor);
};

}  // namespace Lexiwand::Components
