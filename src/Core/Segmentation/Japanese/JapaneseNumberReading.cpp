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

// A group before 万, 億 or 兆 reads 1000 as いっせん.
QString LargeGroupReading(int value) {
    QString reading = GroupReading(value);
    if (value / 1000 == 1) reading.replace(0, 2, QStringLiteral("いっせん"));
    return reading;
}

// A group before 兆 changes its last sound: いっちょう, じゅういっちょう, はっちょう, じゅっちょう.
QString BeforeCho(int value) {
    QString reading = LargeGroupReading(value);
    if (value % 10 == 1) reading = reading.chopped(2) + QStringLiteral("いっ");
    else if (value % 10 == 8) reading = reading.chopped(2) + QStringLiteral("はっ");
    else if (value % 100 == 10) reading = reading.chopped(3) + QStringLiteral("じゅっ");
    return reading;
}

// The last word a whole number is read with: a digit 1–9, or じゅう, ひゃく, せん, まん, おく, ちょう.
enum class Tail { None, Ten = 10, Hundred = 100, Thousand = 1000, Man, Oku, Cho };

struct Whole {
    qint64 Value = 0;
    QString Reading;
    int Ones = 0;             // the last digit, 0 when the number ends in a unit
    Tail Unit = Tail::None;   // the unit the number ends in when Ones is 0
    int UnitLength = 0;       // the characters of that unit's word at the end of Reading
};

bool IsDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

std::optional<Whole> ReadWhole(QStringView digits) {
    if (!IsDigits(digits)) return std::nullopt;
    QStringView trimmed = digits;
    while (trimmed.size() > 1 && trimmed.front() == u'0') trimmed = trimmed.mid(1);
    if (trimmed.size() > 16) return std::nullopt;
    Whole whole;
    const qint64 value = whole.Value = trimmed.toLongLong();
    if (value == 0) {
        whole.Reading = QStringLiteral("ぜろ");
        return whole;
    }
    const int cho = static_cast<int>(value / 1000000000000LL % 10000);
    const int oku = static_cast<int>(value / 100000000LL % 10000);
    const int man = static_cast<int>(value / 10000 % 10000);
    const int rest = static_cast<int>(value % 10000);
    QString& out = whole.Reading;
    if (cho > 0) out += BeforeCho(cho) + QStringLiteral("ちょう");
    if (oku > 0) out += (oku == 1 ? QStringLiteral("いち") : LargeGroupReading(oku)) + QStringLiteral("おく");
    if (man > 0) out += (man == 1 ? QStringLiteral("いち") : LargeGroupReading(man)) + QStringLiteral("まん");
    if (rest > 0) out += GroupReading(rest);
    whole.Ones = static_cast<int>(value % 10);
    if (whole.Ones > 0) return whole;
    if (rest % 100 > 0) whole.Unit = Tail::Ten, whole.UnitLength = 3;
    else if (rest % 1000 > 0) whole.Unit = Tail::Hundred, whole.UnitLength = 3;
    else if (rest > 0) whole.Unit = Tail::Thousand, whole.UnitLength = 2;
    else if (man > 0) whole.Unit = Tail::Man, whole.UnitLength = 2;
    else if (oku > 0) whole.Unit = Tail::Oku, whole.UnitLength = 2;
    else whole.Unit = Tail::Cho, whole.UnitLength = 3;
    return whole;
}

// The reading without its last word, and that word.
QString Head(const Whole& w) {
    return w.Reading.chopped(w.Ones > 0 ? static_cast<int>(QString::fromUtf16(kDigits[w.Ones]).size()) : w.UnitLength);
}

// The last word shortened before a doubled consonant (いっ, ろっ, はっ, じゅっ, ひゃっ), or none.
std::optional<QString> Geminated(const Whole& w, bool sixAndHundred) {
    switch (w.Ones) {
        case 1: return Head(w) + QStringLiteral("いっ");
        case 6: return sixAndHundred ? std::optional(Head(w) + QStringLiteral("ろっ")) : std::nullopt;
        case 8: return Head(w) + QStringLiteral("はっ");
        case 0: break;
        default: return std::nullopt;
    }
    if (w.Unit == Tail::Ten) return Head(w) + QStringLiteral("じゅっ");
    if (w.Unit == Tail::Hundred && sixAndHundred) return w.Reading.chopped(1) + QStringLiteral("っ");
    return std::nullopt;
}

// A number ending in ん (3, 1000, and for some counters 4).
bool EndsInN(const Whole& w, bool four) { return w.Ones == 3 || (four && w.Ones == 4) || w.Unit == Tail::Thousand; }

// Counters whose first sound changes: plain reading, after a doubled consonant, after ん.
struct SoundChange {
    char16_t Counter;
    const char16_t* Plain;
    const char16_t* AfterDouble;
    const char16_t* AfterN;
    bool SixAndHundred;  // 6 and 100 double as 1, 8 and 10 do
    bool FourIsN;        // よん changes the sound as さん does
};
constexpr SoundChange kSoundChanges[] = {
    {u'本', u"ほん", u"ぽん", u"ぼん", true, false}, {u'匹', u"ひき", u"ぴき", u"びき", true, false},
    {u'杯', u"はい", u"ぱい", u"ばい", true, false}, {u'個', u"こ", u"こ", u"こ", true, false},
    {u'回', u"かい", u"かい", u"かい", true, false}, {u'階', u"かい", u"かい", u"がい", true, false},
    {u'軒', u"けん", u"けん", u"げん", true, false}, {u'足', u"そく", u"そく", u"ぞく", false, false},
    {u'分', u"ふん", u"ぷん", u"ぷん", true, true},
};

std::optional<QString> DayReading(const Whole& w) {
    static const char16_t* const kDays[] = {nullptr, nullptr, u"ふつか", u"みっか", u"よっか", u"いつか",
                                            u"むいか", u"なのか", u"ようか", u"ここのか", u"とおか"};
    // 1日 is ついたち on a date and いちにち as a length of time: which one, the text does not say.
    if (w.Value <= 1) return std::nullopt;
    if (w.Value <= 10) return QString::fromUtf16(kDays[w.Value]);
    if (w.Value == 20) return QStringLiteral("はつか");
    if (w.Ones == 4) return Head(w) + QStringLiteral("よっか");
    if (w.Ones == 7) return Head(w) + QStringLiteral("しちにち");
    if (w.Ones == 9) return Head(w) + QStringLiteral("くにち");
    return w.Reading + QStringLiteral("にち");
}

std::optional<QString> PeopleReading(const Whole& w) {
    if (w.Value == 0) return std::nullopt;
    if (w.Value == 1) return QStringLiteral("ひとり");
    if (w.Value == 2) return QStringLiteral("ふたり");
    if (w.Ones == 4) return Head(w) + QStringLiteral("よにん");
    return w.Reading + QStringLiteral("にん");
}

std::optional<QString> ThingsReading(const Whole& w) {
    static const char16_t* const kThings[] = {nullptr,  u"ひとつ", u"ふたつ", u"みっつ", u"よっつ", u"いつつ",
                                              u"むっつ", u"ななつ", u"やっつ", u"ここのつ", u"とお"};
    if (w.Value < 1 || w.Value > 10) return std::nullopt;
    return QString::fromUtf16(kThings[w.Value]);
}
}  // namespace

std::optional<QString> JapaneseCounterReading(const QString& digits, const QString& counter) {
    if (counter.size() != 1) return std::nullopt;
    const std::optional<Whole> whole = ReadWhole(digits);
    if (!whole) return std::nullopt;
    const char16_t c = counter.front().unicode();
    if (c == u'日') return DayReading(*whole);
    if (c == u'人') return PeopleReading(*whole);
    if (c == u'つ') return ThingsReading(*whole);
    for (const SoundChange& change : kSoundChanges) {
        if (change.Counter != c) continue;
        // Past 万 the readings waver; 0 has no settled one either.
        if (whole->Value == 0 || whole->Unit == Tail::Man || whole->Unit == Tail::Oku || whole->Unit == Tail::Cho)
            return std::nullopt;
        if (const auto doubled = Geminated(*whole, change.SixAndHundred))
            return *doubled + QString::fromUtf16(change.AfterDouble);
        if (EndsInN(*whole, change.FourIsN)) return whole->Reading + QString::fromUtf16(change.AfterN);
        return whole->Reading + QString::fromUtf16(change.Plain);
    }
    return std::nullopt;
}

std::optional<QString> JapaneseNumberReading(const QString& digits) {
    const qsizetype point = digits.indexOf(u'.');
    if (point < 0) {
        auto whole = ReadWhole(digits);
        return whole ? std::optional(std::move(whole->Reading)) : std::nullopt;
    }
    // A decimal: the whole part, てん, then the digits one by one (3.14 → さんてんいちよん).
    const QStringView fraction = QStringView(digits).mid(point + 1);
    const std::optional<Whole> whole = ReadWhole(QStringView(digits).left(point));
    if (!whole || !IsDigits(fraction)) return std::nullopt;
    QString out;
    if (whole->Ones == 1 || whole->Ones == 8 || whole->Unit == Tail::Ten)
        out = *Geminated(*whole, false) + QStringLiteral("てん");
    else
        out = whole->Reading + QStringLiteral("てん");
    for (const QChar d : fraction) out += d == u'0' ? QStringLiteral("ぜろ") : QString::fromUtf16(kDigits[d.unicode() - u'0']);
    return out;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
