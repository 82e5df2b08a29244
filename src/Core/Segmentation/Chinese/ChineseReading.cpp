/*
 * Turns tone digits into accented vowels, one syllable at a time. WithToneMarks splits the text at
 * spaces and passes each piece to MarkSyllable, which takes off the digit, lets MarkedVowel choose
 * the letter and swaps in the accented form from the table.
 */
#include "Core/Segmentation/Chinese/ChineseReading.h"

#include <QList>

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
// Rows a, e, i, o, u, ü; columns tones 1 to 4.
constexpr char16_t kMarks[6][4] = {
    {u'\u0101', u'\u00E1', u'\u01CE', u'\u00E0'}, {u'\u0113', u'\u00E9', u'\u011B', u'\u00E8'},
    {u'\u012B', u'\u00ED', u'\u01D0', u'\u00EC'}, {u'\u014D', u'\u00F3', u'\u01D2', u'\u00F2'},
    {u'\u016B', u'\u00FA', u'\u01D4', u'\u00F9'}, {u'\u01D6', u'\u01D8', u'\u01DA', u'\u01DC'},
};
// The position of a vowel here is its row in kMarks, so both must keep the same order.
constexpr char16_t kVowels[] = u"aeiouü";

QString ReplaceUmlauts(QStringView text) {
    QString out = text.toString();
    out.replace(QLatin1String("u:"), QStringLiteral("ü"));
    out.replace(QLatin1String("U:"), QStringLiteral("Ü"));
    return out;
}

// Position of the vowel that carries the mark, or -1.
qsizetype MarkedVowel(const QString& body) {
    // The first a or e wins, then the o of "ou", then the last of the other vowels: "hao" marks a,
    // "gui" marks i and "guo" marks o.
    const qsizetype ae = [&] {
        for (qsizetype i = 0; i < body.size(); ++i)
            if (QStringView(u"aeAE").contains(body[i])) return i;
        return qsizetype(-1);
    }();
    if (ae >= 0) return ae;
    const qsizetype ou = body.indexOf(QLatin1String("ou"), 0, Qt::CaseInsensitive);
    if (ou >= 0) return ou;
    for (qsizetype i = body.size() - 1; i >= 0; --i)
        if (QStringView(u"iouüIOUÜ").contains(body[i])) return i;
    return -1;
}
}  // namespace

QString ChineseReading::MarkSyllable(QStringView syllable) {
    const QChar last = syllable.isEmpty() ? QChar() : syllable.back();
    if (syllable.size() < 2 || last < u'1' || last > u'5') return ReplaceUmlauts(syllable);
    const int tone = last.unicode() - u'0';
    // Umlauts are replaced before the vowel is sought: "lu:4" becomes "lü", then row 5, column 3
    // gives "lǜ".
    QString body = ReplaceUmlauts(syllable.chopped(1));
    if (tone == 5) return body;
    const qsizetype at = MarkedVowel(body);
    // Without a vowel the digit is still dropped, so "m2" gives "m".
    if (at < 0) return body;
    const QChar vowel = body[at];
    const QChar lower = vowel.toLower();
    const qsizetype row = QStringView(kVowels).indexOf(lower);
    if (row < 0) return body;
    QChar marked(kMarks[row][tone - 1]);
    if (vowel != lower) marked = marked.toUpper();
    body[at] = marked;
    return body;
}

QString ChineseReading::WithToneMarks(QStringView numbered) {
    QString out;
    out.reserve(numbered.size());
    for (QStringView piece : numbered.split(u' ')) {
        // The test looks at the output, not the piece, so empty pieces add a space only once
        // something has been written.
        if (!out.isEmpty()) out += u' ';
        out += MarkSyllable(piece);
    }
    return out;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
