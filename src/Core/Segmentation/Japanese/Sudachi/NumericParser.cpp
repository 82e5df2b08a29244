/*
 * Reads a number one character at a time, mixing digits, kanji units, commas and a decimal point,
 * and writes it as plain decimal text. Digits gather in m_pending; 十, 百 and 千 scale them into
 * m_subtotal; 万, 億 and 兆 scale the subtotal into m_total. Clear starts a number, Append takes each
 * character, and Done folds what remains into the total. For 二万三百 the total becomes 2 × 10^4, the
 * subtotal 3 × 10^2, and Done joins them to 20300.
 */
#include "Core/Segmentation/Japanese/Sudachi/NumericParser.h"

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

// ---- StringNumber ----

void NumericParser::StringNumber::Clear() {
    m_significand.clear();
    m_scale = 0;
    m_point = -1;
    m_allZero = true;
}

void NumericParser::StringNumber::Append(int digit) {
    if (digit != 0) m_allZero = false;
    m_significand.push_back(static_cast<char>('0' + digit));
}

void NumericParser::StringNumber::ShiftScale(int32_t by) {
    if (IsZero()) m_significand.push_back('1');  // a unit without digits counts one: 十 is 10
    m_scale += by;
}

bool NumericParser::StringNumber::SetPoint() {
    if (m_scale != 0 || m_point >= 0) return false;
    m_point = static_cast<int32_t>(m_significand.size());
    return true;
}

// Uses up the scale by moving the point right. 1.5万 has digits 15, one of them a fraction, and
// scale 4: the point goes and scale 3 is left, 15000. With digits 125, point 1 and scale 1, the
// point moves to 2, giving 12.5.
void NumericParser::StringNumber::NormalizeScale() {
    if (m_point < 0) return;
    const int32_t fraction = static_cast<int32_t>(m_significand.size()) - m_point;
    if (m_scale < fraction) {
        m_point += m_scale;
        m_scale = 0;
    } else {
        m_scale -= fraction;
        m_point = -1;
    }
}

int32_t NumericParser::StringNumber::IntLength() {
    NormalizeScale();
    return m_point >= 0 ? m_point : static_cast<int32_t>(m_significand.size()) + m_scale;
}

bool NumericParser::StringNumber::Add(StringNumber& other) {
    if (other.IsZero()) return true;
    if (IsZero()) {
        m_significand = other.m_significand;
        m_scale = other.m_scale;
        m_point = other.m_point;
        return true;
    }
    NormalizeScale();
    const int32_t length = other.IntLength();
    // The other number must fit in this one's trailing zeros, which forces units to descend. 2 ×
    // 10^4 takes 300: one zero is padded, the digits become 203 and the scale 2. It refuses 12345,
    // whose five digits don't fit in four zeros.
    if (m_scale < length) return false;
    m_significand.append(static_cast<size_t>(m_scale - length), '0');
    // The other's point counts from its own first digit, so it is shifted by the digits already
    // here, before the append changes that count.
    if (other.m_point >= 0) m_point = other.m_point + static_cast<int32_t>(m_significand.size());
    m_significand += other.m_significand;
    m_scale = other.m_scale;
    return true;
}

QString NumericParser::StringNumber::ToString() {
    if (IsZero()) return QStringLiteral("0");
    NormalizeScale();
    if (m_scale > 0) {
        m_significand.append(static_cast<size_t>(m_scale), '0');
    } else if (m_point >= 0) {
        // Trailing zeros of a fraction are dropped, and the point with them when nothing follows
        // it: 1.50 gives 1.5 and 2.0 gives 2.
        m_significand.insert(static_cast<size_t>(m_point), 1, '.');
        if (m_point == 0) m_significand.insert(0, 1, '0');
        while (!m_significand.empty() && m_significand.back() == '0') m_significand.pop_back();
        if (!m_significand.empty() && m_significand.back() == '.') m_significand.pop_back();
    }
    return QString::fromLatin1(m_significand);
}

// ---- NumericParser ----

bool NumericParser::CharToNum(QChar c, int& value) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        value = u - u'0';
        return true;
    }
    // A unit is stored as its negated power of ten, so the sign alone tells Append a unit from a
    // digit.
    static constexpr std::pair<char16_t, int> kTable[] = {
        {u'〇', 0}, {u'一', 1}, {u'二', 2}, {u'三', 3}, {u'四', 4}, {u'五', 5}, {u'六', 6}, {u'七', 7},
        {u'八', 8}, {u'九', 9}, {u'十', -1}, {u'百', -2}, {u'千', -3}, {u'万', -4}, {u'億', -8}, {u'兆', -12},
    };
    for (const auto& [character, number] : kTable) {
        if (character == u) {
            value = number;
            return true;
        }
    }
    return false;
}

void NumericParser::Clear() {
    m_digitCount = 0;
    m_error = Error::None;
    m_firstDigitExpected = true;
    m_hasComma = false;
    m_hangingPoint = false;
    m_total.Clear();
    m_subtotal.Clear();
    m_pending.Clear();
}

bool NumericParser::Append(QChar c) {
    if (c == u'.') {
        // Stays set until a digit follows, so Done rejects a text ending in a point, such as
        // "12.".
        m_hangingPoint = true;
        if (m_firstDigitExpected) {
            m_error = Error::Point;
            return false;
        }
        if (m_hasComma && !CheckComma()) {
            m_error = Error::Comma;
            return false;
        }
        if (!m_pending.SetPoint()) {
            m_error = Error::Point;
            return false;
        }
        m_hasComma = false;
        return true;
    }
    if (c == u',') {
        if (!CheckComma()) {
            m_error = Error::Comma;
            return false;
        }
        m_hasComma = true;
        m_digitCount = 0;
        return true;
    }
    int value = 0;
    if (!CharToNum(c, value)) return false;
    if (value < 0) return AppendUnit(value);
    m_pending.Append(value);
    m_firstDigitExpected = false;
    ++m_digitCount;
    m_hangingPoint = false;
    return true;
}

bool NumericParser::AppendUnit(int value) {
    if (value <= -4) {
        if (!m_subtotal.Add(m_pending)) return false;
        // A large unit needs something before it: 万 alone is refused, while 十 alone counts as ten.
        if (m_subtotal.IsZero()) return false;
        m_subtotal.ShiftScale(-value);
        if (!m_total.Add(m_subtotal)) return false;
        m_subtotal.Clear();
    } else {
        m_pending.ShiftScale(-value);
        if (!m_subtotal.Add(m_pending)) return false;
    }
    m_pending.Clear();
    // A comma or point directly after a unit is refused because a digit is expected again.
    m_firstDigitExpected = true;
    m_digitCount = 0;
    m_hasComma = false;
    return true;
}

bool NumericParser::Done() {
    const bool result = m_subtotal.Add(m_pending) && m_total.Add(m_subtotal);
    if (m_hangingPoint) {
        m_error = Error::Point;
        return false;
    }
    // The last comma group is checked here, as no later comma or point does it: "1,234" passes and
    // "1,23" fails.
    if (m_hasComma && m_digitCount != 3) {
        m_error = Error::Comma;
        return false;
    }
    return result;
}

// The first group may have one to three digits, not all zero; later ones need exactly three. So
// "12,345,678" passes, while "1234,567" and "0,123" fail at their first comma.
bool NumericParser::CheckComma() const {
    if (m_firstDigitExpected) return false;
    if (m_hasComma) return m_digitCount == 3;
    if (m_digitCount > 3) return false;
    return !m_pending.IsZero() && !m_pending.IsAllZero();
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
