/*
 * Holds one recognised word and derives its upright box and wrap-hyphen flag during construction.
 * A word can be split into one word per character, each of which passes through the same
 * constructor. Line joining later reads the flag to drop the hyphen of a word cut by a line wrap.
 */
#include "OCR/Models/OcrWord.h"

#include <QHash>

namespace Lexiwand::OCR::Models {

namespace {
size_t HashRotated(size_t seed, const cv::RotatedRect& r) {
    return qHashMulti(seed, r.center.x, r.center.y, r.size.width, r.size.height, r.angle);
}
}  // namespace

OcrWord::OcrWord(Fields fields) : m_fields(std::move(fields)) {
    // Characters() dereferences this list, so a null one is replaced here.
    if (!m_fields.Characters) m_fields.Characters = EmptyCharacterList();
    m_boundingRect = BoundingRectOf(m_fields.RotatedRect);
    const QString& text = m_fields.Text;
    // "exam-" with ContinuesOnNextLine set gives true. A lone "-" gives false, so joining never
    // removes a whole word. The size check also comes first because back() needs a non-empty
    // string.
    m_endsWithWrapHyphen = m_fields.ContinuesOnNextLine && text.size() > 1 && IsWrapHyphen(text.back());
}

std::vector<OcrWord> OcrWord::SplitCharacters() const {
    std::vector<OcrWord> split;
    split.reserve(Characters().size());
    int32_t index = 0;
    for (const OcrCharacter& character : Characters()) {
        // Starts from default fields rather than a copy of this word, so the parts carry no
        // analysis and no continuation, and a split "-" is never taken for a wrap hyphen.
        Fields fields;
        fields.RotatedRect = character.RotatedRect;
        fields.Text = character.Text;
        fields.LineIndex = LineIndex();
        fields.WordIndex = WordIndex();
        // Counts from 0 in list order, which sets the parts apart from whole words with their -1.
        fields.CharacterIndex = index++;
        split.emplace_back(std::move(fields));
    }
    return split;
}

bool OcrWord::operator==(const OcrWord& other) const {
    const Fields& a = m_fields;
    const Fields& b = other.m_fields;
    // Absent analyses equal each other; when both are present, WordAnalysis compares them.
    return SameRotatedRect(a.RotatedRect, b.RotatedRect) && a.Text == b.Text && a.LineIndex == b.LineIndex &&
           a.WordIndex == b.WordIndex && a.Analysis == b.Analysis && a.ContinuesOnNextLine == b.ContinuesOnNextLine &&
           a.Characters == b.Characters && a.CharacterIndex == b.CharacterIndex;
}

QString OcrWord::ToString() const {
    return QStringLiteral("OcrWord { RotatedRect = %1, Text = %2, LineIndex = %3, WordIndex = %4, Analysis = %5, "
                          "ContinuesOnNextLine = %6, EndsWithWrapHyphen = %7, Characters = [%8], CharacterIndex = %9, "
                          "BoundingRect = %10 }")
        .arg(RotatedRectText(RotatedRect()), Text())
        .arg(LineIndex())
        .arg(WordIndex())
        .arg(Analysis() ? Analysis()->ToString() : QString(), BoolText(ContinuesOnNextLine()),
             BoolText(EndsWithWrapHyphen()))
        .arg(Characters().size())
        .arg(CharacterIndex())
        .arg(RectText(BoundingRect()));
}

size_t qHash(const OcrWord& w, size_t seed) {
    seed = HashRotated(seed, w.RotatedRect());
    seed = qHashMulti(seed, w.Text(), w.LineIndex(), w.WordIndex(), w.ContinuesOnNextLine(),
                      reinterpret_cast<quintptr>(w.Stored().Characters.get()), w.CharacterIndex());
    // The seed already covers the other members, so a word without analysis returns it unchanged,
    // and equal words still get equal hashes.
    return w.Analysis() ? qHash(*w.Analysis(), seed) : seed;
}

const OcrWordList& EmptyWordList() {
    static const OcrWordList empty = std::make_shared<const std::vector<OcrWord>>();
    return empty;
}

}  // namespace Lexiwand::OCR::Models
