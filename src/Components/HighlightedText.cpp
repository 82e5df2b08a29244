/*
 * Turns tagged text into a list of runs and such a list into the stored form, plain text,
 * highlight ranges or Qt rich text. Parse cuts the text at the <u> pairs and AppendSegment cuts
 * the pieces again at ruby; the other conversions work on the resulting list. Character references
 * are decoded after the cutting, so an escaped "&lt;u&gt;" becomes visible text and not a
 * highlight.
 */
#include "Components/HighlightedText.h"

#include "Helpers/HtmlCharacterReferences.h"
#include "Lookups/Logic/HtmlTags.h"

#include <QRegularExpression>

namespace Lexiwand::Components {

namespace {

QString Decode(const QString& text) { return Helpers::HtmlCharacterReferences::Decode(text); }

// Appends plain (possibly ruby-bearing) text, highlighted or not.
void AppendSegment(QList<HighlightedRun>& runs, const QString& segment, bool highlighted) {
    static const QRegularExpression ruby(QStringLiteral("<ruby>(.*?)<rt>(.*?)</rt>\\s*</ruby>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    int last = 0;
    auto plain = [&](const QString& text) {
        if (!text.isEmpty()) runs.append({Decode(text), highlighted, {}});
    };
    // "A<ruby>B<rt>c</rt></ruby>D" gives the runs "A", "B" with the reading "c", and "D"; last
    // marks where the text not yet taken begins.
    for (auto it = ruby.globalMatch(segment); it.hasNext();) {
        const auto match = it.next();
        plain(segment.mid(last, match.capturedStart() - last));
        runs.append({Decode(match.captured(1)), highlighted, Decode(match.captured(2))});
        last = match.capturedEnd();
    }
    plain(segment.mid(last));
}

}  // namespace

QList<HighlightedRun> HighlightedText::Parse(const QString& taggedText) {
    QList<HighlightedRun> runs;
    if (taggedText.isEmpty()) return runs;
    QString text = taggedText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static const QRegularExpression span(QStringLiteral("</?span>"));
    // Done before the other searches, so that a bare span tag between </rt> and </ruby> does not
    // stop the ruby match.
    text.remove(span);
    // The shortest match keeps two highlights in one text apart, and the dot option lets a
    // highlight run over line breaks. A <u> without its closing tag does not match and stays as
    // text.
    static const QRegularExpression underline(QStringLiteral("<u>(.*?)</u>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    int last = 0;
    for (auto it = underline.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        AppendSegment(runs, text.mid(last, match.capturedStart() - last), false);
        AppendSegment(runs, match.captured(1), true);
        last = match.capturedEnd();
    }
    AppendSegment(runs, text.mid(last), false);
    return runs;
}

QString HighlightedText::ToTaggedHtml(const QList<HighlightedRun>& runs) {
    QString out;
    bool open = false;
    for (const HighlightedRun& run : runs) {
        // Skipped before the tags are handled, so an empty run neither opens nor closes a
        // highlight. Neighbouring highlighted runs "a" and "b" share one pair: "<u>ab</u>".
        if (run.Text.isEmpty()) continue;
        if (run.Highlighted != open) out += run.Highlighted ? QStringLiteral("<u>") : QStringLiteral("</u>");
        open = run.Highlighted;
        out += run.Text.toHtmlEscaped();
    }
    if (open) out += QStringLiteral("</u>");
    return out;
}

QString HighlightedText::TranslationForCard(const QString& translationHtml) {
    return ToTaggedHtml(Parse(Lookups::Logic::RemoveSpanTags(translationHtml)));
}

QString HighlightedText::PlainText(const QList<HighlightedRun>& runs) {
    QString text;
    for (const auto& run : runs) text += run.Text;
    return text;
}

// Offsets index the string PlainText returns for the same runs. Plain "ab", then highlighted "cd"
// and "e", give one range: it starts as 2, 2 and grows to 2, 3 because it ends at 4, where "e"
// begins.
QList<HighlightRange> HighlightedText::Highlights(const QList<HighlightedRun>& runs) {
    QList<HighlightRange> ranges;
    int shown = 0;
    for (const auto& run : runs) {
        if (run.Highlighted) {
            // Neighbouring highlighted runs (a ruby inside <u>) form one range.
            if (!ranges.isEmpty() && ranges.last().Start + ranges.last().Length == shown)
                ranges.last().Length += run.Text.size();
            else
                ranges.append({shown, static_cast<int>(run.Text.size())});
        }
        shown += run.Text.size();
    }
    return ranges;
}

QString HighlightedText::ToQtHtml(const QList<HighlightedRun>& runs, const QString& highlightColor) {
    QString html;
    for (const auto& run : runs) {
        // Escaping comes first; the other way round the inserted line break tags would be escaped
        // too.
        QString piece = run.Text.toHtmlEscaped().replace(u'\n', QLatin1String("<br/>"));
        if (!run.Reading.isEmpty())
            piece += QStringLiteral("<span style=\"font-size:small\">(%1)</span>").arg(run.Reading.toHtmlEscaped());
        // Both arguments go into one arg call, so a "%1" in the shown text is not taken for a
        // placeholder.
        if (run.Highlighted)
            piece = QStringLiteral("<span style=\"background-color:%1\">%2</span>").arg(highlightColor, piece);
        html += piece;
    }
    return html;
}

}  // namespace Lexiwand::Components
