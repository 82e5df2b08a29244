#pragma once
// Reads the numeral of a run of path nodes character by character (digits, kanji numerals, the
// units 十百千万億兆, commas and a decimal point) and keeps its value as decimal text, the way
// Sudachi's numeric-joining plugin does. One parser per joining pass.

#include <QChar>
#include <QString>
#include <cstdint>
#include <string>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

class NumericParser {
public:
    enum class Error { None = 0, Point = 1, Comma = 2 };

    // A decimal number as digit text, a power-of-ten scale and an optional point position.
    class StringNumber {
    public:
        void Clear();
        void Append(int digit);
        void ShiftScale(int32_t by);
        // Adds `other` written below this number's last digits; false when it does not fit.
        bool Add(StringNumber& other);
        bool SetPoint();
        int32_t IntLength();
        void NormalizeScale();
        bool IsZero() const { return m_significand.empty(); }
        bool IsAllZero() const { return m_allZero; }
        // The value as text ("0", "12000", "3.14"); rewrites the digits, so taken once.
        QString ToString();

    private:
        std::string m_significand;
        int32_t m_scale = 0;
        int32_t m_point = -1;
        bool m_allZero = true;
    };

    // The value of a numeral character: 0–9 for digits (ASCII and kanji), -1/-2/-3 for 十百千,
    // -4/-8/-12 for 万億兆; false for anything else.
    static bool CharToNum(QChar c, int& value);

    void Clear();
    // Feeds one character; false when the run is not a numeral (ErrorState says why).
    bool Append(QChar c);
    // Ends the run; false when it does not make a number (ErrorState says why).
    bool Done();
    bool CheckComma() const;
    Error ErrorState() const { return m_error; }
    // The accumulated value as text; taken once, after Done succeeded.
    QString Value() { return m_total.ToString(); }

private:
    bool AppendUnit(int value);

    StringNumber m_total;
    StringNumber m_subtotal;
    StringNumber m_pending;
    int32_t m_digitCount = 0;
    Error m_error = Error::None;
    bool m_firstDigitExpected = true;
    bool m_hasComma = false;
    bool m_hangingPoint = false;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
