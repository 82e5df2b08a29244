/*
 * Builds the text of one visual line from its words and decides where a space belongs between two
 * of them. The constructor joins the words once and stores the result, so later reads cost
 * nothing. Joining asks NeedsSpace at each seam inside the line, and NeedsSpace classifies the
 * characters on both sides, looking past quotes and dashes to the script they lean on. Equality
 * and hashing use the stored fields only, with the word list compared by address.
 */
#include "OCR/Models/OcrLine.h"

#include <QHash>

namespace Lexiwand::OCR::Models {

OcrLine::OcrLine(Fields fields) : m_fields(std::move(fields)) {
    // Must come before the join below, which dereferences the list; Words() relies on it as well.
    if (!m_fields.Words) m_fields.Words = EmptyWordList();
    m_text = JoinWords(*m_fields.Words);
    m_boundingRect = BoundingRectOf(m_fields.RotatedRect);
}

bool OcrLine::IsSpaceLessScript(QChar unit) {
    const char16_t c = unit.unicode();
    // Shortcut for Latin text: the lowest range below starts at U+0E00, so the result is the same
    // without it.
    if (c <= 0x02FF) return false;
    auto in = [c](char16_t low, char16_t high) { return c >= low && c <= high; };
    // Hangul syllables (from U+AC00) fall between the ideograph ranges and so return false, which
    // keeps the spaces between Korean words.
    return in(0x0E00, 0x0EFF)                       // Thai, Lao
           || in(0x1000, 0x109F) || in(0x1780, 0x17FF)  // Myanmar, Khmer
           || in(0x2E80, 0x2EFF)                    // CJK radicals
           || in(0x3000, 0x30FF) || in(0x31F0, 0x31FF)  // CJK punctuation, kana
           || in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) || in(0xF900, 0xFAFF)  // ideographs
           || in(0xFF00, 0xFFEF);                   // half- and full-width forms
}

bool OcrLine::IsNeutralPunctuation(QChar unit) {
    const char16_t c = unit.unicode();
    return c == 0x00B7 || (c >= 0x2013 && c <= 0x2015) || (c >= 0x2018 && c <= 0x201F) || c == 0x2025 || c == 0x2026;
}

namespace {
enum class Side { SpaceLess, Spaced, Neutral };

// Neutral punctuation must be filtered out before this call, since it lies in no space-less range
// and would count as Spaced.
Side SideOf(QChar unit) { return OcrLine::IsSpaceLessScript(unit) ? Side::SpaceLess : Side::Spaced; }

// What the punctuation at one end of a word leans on: the nearest other character of the word,
// or Neutral when the word is punctuation only.
Side Leaning(const QString& text, bool fromEnd) {
    // Walks inward from the chosen end. For 现在” from the end, k = 0 skips the quote and k = 1
    // finds 在, giving SpaceLess.
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar unit = text[fromEnd ? text.size() - 1 - k : k];
        if (!OcrLine::IsNeutralPunctuation(unit)) return SideOf(unit);
    }
    return Side::Neutral;
}
}  // namespace

bool OcrLine::NeedsSpace(const QString& before, const QString& after) {
    if (before.isEmpty() || after.isEmpty()) return false;
    const bool neutralBefore = IsNeutralPunctuation(before.back()), neutralAfter = IsNeutralPunctuation(after.front());
    // Without neutral punctuation at the seam the two touching characters decide: 他 and 说 get no
    // space, while "hello" and 世 do, because one side is Spaced.
    if (!neutralBefore && !neutralAfter) return !(IsSpaceLessScript(before.back()) && IsSpaceLessScript(after.front()));
    // Quotes, dashes and ellipses take no space next to a space-less script: 但“现在”的, 他说“hello”.
    const Side left = Leaning(before, true), right = Leaning(after, false);
    // Covers two space-less sides, two words of punctuation only, and a mix of both. Past this
    // line at least one side is Spaced.
    if (left != Side::Spaced && right != Side::Spaced) return false;
    if (neutralBefore && (left == Side::SpaceLess || right == Side::SpaceLess)) return false;
    // For 说 followed by “hello”, left is SpaceLess and right is Spaced, since the quote leans on
    // h, so no space is added. For "said" followed by “hello” both sides are Spaced, and the code
    // falls through to true.
    if (neutralAfter && (left == Side::SpaceLess || right == Side::SpaceLess)) return false;
    return true;
}

QString OcrLine::JoinWords(std::span<const OcrWord> words) {
    if (words.empty()) return QStringLiteral("");
    QString text = words[0].Text();
    for (size_t i = 1; i < words.size(); ++i) {
        const OcrWord& previous = words[i - 1];
        if (!previous.ContinuesOnNextLine()) {
            if (NeedsSpace(previous.Text(), words[i].Text())) text += u' ';
        } else if (previous.EndsWithWrapHyphen() && !text.isEmpty()) {
            // The previous word was appended last, so its hyphen is the last character of text:
            // "exam-" continued by "ple" becomes "example". A hyphen on a word that does not
            // continue is kept.
            text.chop(1);
        }
        text += words[i].Text();
    }
    return text;
}

bool OcrLine::operator==(const OcrLine& other) const {
    // Text and bounding box are left out because they are derived from the members compared here.
    // Separately built word lists with equal content make the lines unequal.
    return SameRotatedRect(RotatedRect(), other.RotatedRect()) && m_fields.Words == other.m_fields.Words &&
           LineIndex() == other.LineIndex() && ParagraphId() == other.ParagraphId();
}

QString OcrLine::ToString() const {
    // Text goes in with the last arg call, which replaces its markers in one pass; in an earlier
    // call, a "%6" read off the screen would be taken for a marker.
    return QStringLiteral("OcrLine { RotatedRect = %1, Words = [%2], LineIndex = %3, ParagraphId = %4, Text = %5, "
                          "BoundingRect = %6 }")
        .arg(RotatedRectText(RotatedRect()))
        .arg(Words().size())
        .arg(LineIndex())
        .arg(ParagraphId())
        .arg(Text(), RectText(BoundingRect()));
}

size_t qHash(const OcrLine& l, size_t seed) {
    const cv::RotatedRect& r = l.RotatedRect();
    // Hashes the list's address, not its words, to agree with the identity comparison in
    // operator==.
    return qHashMulti(seed, r.center.x, r.center.y, r.size.width, r.size.height, r.angle,
                      reinterpret_cast<quintptr>(l.WordList().get()), l.LineIndex(), l.ParagraphId());
}

const OcrLineList& EmptyLineList() {
    // One shared instance, so lines built without words hold the same pointer and can compare
    // equal.
    static const OcrLineList empty = std::make_shared<const std::vector<OcrLine>>();
    return empty;
}

}  // namespace Lexiwand::OCR::Models
