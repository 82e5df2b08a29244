#include "Core/Segmentation/Japanese/JapaneseNumberReading.h"

#include <array>

namespace Lexiwand::Core::Segmentation::Japanese {

namespace {
const std::array<const char16_t*, 10> kDigits = {u"", u"いち", u"に", u"さん", u"よん", u"ご", u"ろく", u"なな", u"はち", u"きゅう"};

// 1–9999 inside one group of four digits.
QString GroupReading(int value) {
    QString out;
    const int thousands = value / 1000, hundreds = value / 100 % 10, tens = value / 10 % 10, ones = value % 10;
    if (thousands == 1) out += u"せん";
    else if (thousands == 3) out += u"さんぜん";
    else if (thousands == 8) out += u"はっせん";
    else if (thousands > 0) out += QString::fromUtf16(kDigits[thousands]) + QStringLiteral("せん");
    if (hundreds == 1) out += u"ひゃく";
    else if (hundreds == 3) out += u"さんびゃく";
    else if (hundreds == 6) out += u"ろっぴゃく";
    else if (hundreds == 8) out += u"はっぴゃく";
    else if (hundreds > 0) out += QString::fromUtf16(kDigits[hundreds]) + QStringLiteral("ひゃく");
    if (tens == 1) out += u"じゅう";
    else if (tens > 0) out += QString::fromUtf16(kDigits[tens]) + QStringLiteral("じゅう");
    out += QString::fromUtf16(kDigits[ones]);
    return out;
}

// A group before 兆 changes its last sound: いっちょう, はっちょう, じゅっちょう.
QString BeforeCho(int value) {
    QString reading = GroupReading(value);
    if (value % 10 == 1 && value % 100 != 11) reading = reading.chopped(2) + QStringLiteral("いっ");
    else if (value % 10 == 8) reading = reading.chopped(2) + QStringLiteral("はっ");
    else if (value % 100 == 10) reading = reading.chopped(3) + QStringLiteral("じゅっ");
    return reading;
}
}  // namespace

std::optional<QString> JapaneseNumberReading(const QString& digits) {
    if (digits.isEmpty()) return std::nullopt;
    QString trimmed = digits;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    while (trimmed.size() > 1 && trimmed.front() == u'0') trimmed.remove(0, 1);
    if (trimmed.size() > 16) return std::nullopt;
    const qint64 value = trimmed.toLongLong();
    if (value == 0) return QStringLiteral("ぜろ");
    const int cho = static_cast<int>(value / 1000000000000LL % 10000);
    const int oku = static_cast<int>(value / 100000000LL % 10000);
    const int man = static_cast<int>(value / 10000 % 10000);
    const int rest = static_cast<int>(value % 10000);
    QString out;
    if (cho > 0) out += BeforeCho(cho) + QStringLiteral("ちょう");
    if (oku > 0) out += (oku == 1 ? QStringLiteral("いち") : GroupReading(oku)) + QStringLiteral("おく");
    if (man > 0) out += (man == 1 ? QStringLiteral("いち") : GroupReading(man)) + QStringLiteral("まん");
    if (rest > 0) out += GroupReading(rest);
    return out;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
