/*
 * Converts between one tick count and calendar fields, SQL text, system clock times and Julian day
 * numbers. The factories reduce their input to 100 ns ticks since 0001-01-01 and check the range
 * before a value is made. Calendar work goes through std::chrono's day count, shifted because that
 * count starts at 1970. Parse moves a Scanner over the text from left to right, and a reader that
 * fails ends the parse with a FormatError.
 */
#include "Sql/DateTime.h"

#include "Platform/Exceptions.h"

#include <cmath>

namespace Lexiwand::Sql {

using Platform::ArgumentError;
using Platform::FormatError;

namespace {
constexpr int64_t kDaysFromYearOneToUnixEpoch = 719'162;
constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kMillisPerDay = 86'400'000;
// 1899-12-30, day zero of the OLE date that Julian day numbers are read through.
constexpr int64_t kOleEpochMillis = 59'926'435'200'000;

// The division drops the time of day. Ticks 0 give day index 0, which the shift turns into 719,162
// days before 1970-01-01, that is 0001-01-01.
std::chrono::year_month_day CivilDate(int64_t ticks) {
    const int64_t dayIndex = ticks / DateTime::TicksPerDay;
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{dayIndex - kDaysFromYearOneToUnixEpoch}}};
}

int64_t DayIndex(int year, int month, int day) {
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                          std::chrono::day{unsigned(day)}};
    // -1 marks a date that does not exist, such as 2023-02-29. It cannot be mistaken for a real
    // day, because callers admit only years from 1 and 0001-01-01 has index 0.
    if (!date.ok()) return -1;
    return std::chrono::sys_days{date}.time_since_epoch().count() + kDaysFromYearOneToUnixEpoch;
}

// A cursor over the text being parsed; every reader returns false on a mismatch.
struct Scanner {
    QStringView text;
    qsizetype pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    // At the end this is the null character, so Accept and the sign test in ReadZone simply fail
    // to match there without a test of their own.
    QChar Peek() const { return AtEnd() ? QChar() : text[pos]; }
    bool Accept(QChar c) {
        if (Peek() != c) return false;
        ++pos;
        return true;
    }
    void SkipSpaces() {
        while (!AtEnd() && text[pos].isSpace()) ++pos;
    }
    // minDigits..maxDigits ASCII digits.
    bool Number(int minDigits, int maxDigits, int& value) {
        int count = 0;
        value = 0;
        // Digits beyond maxDigits stay unread: a month written "123" is read as 12, and the
        // left-over 3 then fails the test for the hyphen.
        while (count < maxDigits && !AtEnd() && text[pos] >= u'0' && text[pos] <= u'9') {
            value = value * 10 + (text[pos].unicode() - u'0');
            ++pos;
            ++count;
        }
        // Digits already read stay consumed on failure; callers must give up, not try another form
        // from here.
        return count >= minDigits;
    }
    // Digits after the point, rounded to ticks.
    bool Fraction(int64_t& ticks) {
        const qsizetype start = pos;
        double fraction = 0, scale = 0.1;
        while (!AtEnd() && text[pos] >= u'0' && text[pos] <= u'9') {
            fraction += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        // ".5" becomes 5,000,000 ticks. Digits past the seventh only affect the rounding, so
        // ".99999999" becomes 10,000,000 ticks, a whole second, which carries over when Parse adds
        // it to the total.
        ticks = std::llround(fraction * DateTime::TicksPerSecond);
        return pos > start;
    }
};

[[noreturn]] void ThrowUnparsable(QStringView text) {
    throw FormatError(QStringLiteral("String '%1' was not recognized as a valid DateTime.").arg(text));
}

// A zone designator: 'Z', or +hh, +hhmm, +hh:mm (and '-'); the offset in ticks to subtract.
bool ReadZone(Scanner& s, int64_t& offsetTicks) {
    offsetTicks = 0;
    if (s.Accept(u'Z') || s.Accept(u'z')) return true;
    const QChar sign = s.Peek();
    // Text without a designator counts as UTC. Other characters are left unread for Parse, which
    // rejects what remains.
    if (sign != u'+' && sign != u'-') return true;
    ++s.pos;
    int hours = 0, minutes = 0;
    if (!s.Number(2, 2, hours)) return false;
    s.Accept(u':');
    if (!s.AtEnd() && !s.Peek().isSpace() && !s.Number(2, 2, minutes)) return false;
    if (hours > 14 || minutes > 59) return false;
    // "+02:30" gives 150 minutes, or 90,000,000,000 ticks. Parse subtracts them, so 12:00+02:30
    // becomes 09:30 UTC.
    offsetTicks = (hours * 60LL + minutes) * 60 * DateTime::TicksPerSecond * (sign == u'-' ? -1 : 1);
    return true;
}
}  // namespace

DateTime DateTime::FromTicks(int64_t ticks) {
    if (ticks < 0 || ticks > MaxTicks)
        throw ArgumentError(QStringLiteral("Ticks %1 lie outside the range of a date-time.").arg(ticks));
    return DateTime(ticks);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, int64_t fractionTicks) {
    // The year is checked here because std::chrono's calendar also accepts years below 1 and above
    // 9999.
    const int64_t dayIndex = (year >= 1 && year <= 9999) ? DayIndex(year, month, day) : -1;
    if (dayIndex < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        fractionTicks < 0 || fractionTicks >= TicksPerSecond)
        throw ArgumentError(QStringLiteral("%1-%2-%3 %4:%5:%6 is not a valid date-time.")
                                .arg(year).arg(month).arg(day).arg(hour).arg(minute).arg(second));
    return DateTime(dayIndex * TicksPerDay + ((hour * 60LL + minute) * 60 + second) * TicksPerSecond + fractionTicks);
}

DateTime DateTime::FromTimePoint(std::chrono::system_clock::time_point time) {
    // Times before 1970 are negative, and plain truncation would move them forward: -150 ns must
    // become -2 ticks, not -1.
    const auto sinceUnix = std::chrono::floor<Ticks>(time.time_since_epoch()).count();
    return FromTicks(sinceUnix + kDaysFromYearOneToUnixEpoch * TicksPerDay);
}

DateTime DateTime::UtcNow() { return FromTimePoint(std::chrono::system_clock::now()); }

DateTime::TimePoint DateTime::ToTimePoint() const {
    return TimePoint{Ticks{m_ticks - kDaysFromYearOneToUnixEpoch * TicksPerDay}};
}

int DateTime::Year() const { return int(CivilDate(m_ticks).year()); }
int DateTime::Month() const { return int(unsigned(CivilDate(m_ticks).month())); }
int DateTime::Day() const { return int(unsigned(CivilDate(m_ticks).day())); }
// The remainder by the next larger unit is divided by the field's own unit. For 15:04:05, 54,245
// seconds into the day, this gives 15, then 245 / 60 = 4, then 5. Ticks are never negative, so
// neither are the remainders.
int DateTime::Hour() const { return int(m_ticks % TicksPerDay / (3600 * TicksPerSecond)); }
int DateTime::Minute() const { return int(m_ticks % (3600 * TicksPerSecond) / (60 * TicksPerSecond)); }
int DateTime::Second() const { return int(m_ticks % (60 * TicksPerSecond) / TicksPerSecond); }

QString DateTime::ToSqlText() const {
    // Fixed-width ASCII, independent of any locale.
    char buffer[32];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", Year(), Month(), Day(), Hour(),
                               Minute(), Second());
    int64_t fraction = FractionTicks();
    if (fraction != 0) {
        // Each zero dropped from the right also narrows the field, and the padding keeps the zeros
        // on the left: 500,000 ticks lose five zeros, leaving 5 in two digits, written ".05". The
        // loop ends because the fraction is not zero.
        int digits = 7;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        length += std::snprintf(buffer + length, sizeof buffer - length, ".%0*lld", digits, (long long)fraction);
    }
    return QString::fromLatin1(buffer, length);
}

DateTime DateTime::Parse(QStringView text) {
    Scanner s{text};
    s.SkipSpaces();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t fraction = 0, offset = 0;
    if (!s.Number(4, 4, year) || !s.Accept(u'-') || !s.Number(1, 2, month) || !s.Accept(u'-') ||
        !s.Number(1, 2, day))
        ThrowUnparsable(text);
    // A blank starts a time only when something other than blanks follows it, so a date with
    // trailing blanks means midnight. A 'T' must be followed by a time.
    if (s.Accept(u'T') || (s.Accept(u' ') && (s.SkipSpaces(), !s.AtEnd()))) {
        if (!s.Number(1, 2, hour) || !s.Accept(u':') || !s.Number(1, 2, minute)) ThrowUnparsable(text);
        if (s.Accept(u':')) {
            if (!s.Number(1, 2, second)) ThrowUnparsable(text);
            if (s.Accept(u'.') && !s.Fraction(fraction)) ThrowUnparsable(text);
        }
    }
    s.SkipSpaces();
    if (!ReadZone(s, offset)) ThrowUnparsable(text);
    s.SkipSpaces();
    if (!s.AtEnd()) ThrowUnparsable(text);

    int64_t dayIndex = (year >= 1 && year <= 9999) ? DayIndex(year, month, day) : -1;
    // Upper limits are enough for the time, since Number reads no sign.
    if (dayIndex < 0 || hour > 23 || minute > 59 || second > 59) ThrowUnparsable(text);
    const int64_t ticks =
        dayIndex * TicksPerDay + ((hour * 60LL + minute) * 60 + second) * TicksPerSecond + fraction - offset;
    // The offset can push a valid local time out of range: 0001-01-01 00:00+01:00 would be an hour
    // before tick 0.
    if (ticks < 0 || ticks > MaxTicks) ThrowUnparsable(text);
    return DateTime(ticks);
}

DateTime DateTime::FromJulianDay(double julianDay) {
    // Read the way OLE dates are: milliseconds, rounded half away from zero; before day zero the
    // fraction still counts forward from midnight.
    const double oleDate = julianDay - 2'415'018.5;
    // Written as a negated test so that NaN, which fails both comparisons, is rejected before the
    // cast to an integer.
    if (!(oleDate < 2'958'466.0 && oleDate > -657'435.0))
        throw ArgumentError(QStringLiteral("Julian day %1 lies outside the range of a date-time.").arg(julianDay));
    // Julian day 2451545.0 gives 36,526.5 days, or 3,155,889,600,000 ms, which is 2000-01-01
    // 12:00.
    int64_t millis = int64_t(oleDate * kMillisPerDay + (oleDate >= 0 ? 0.5 : -0.5));
    // -1.25 days is -108,000,000 ms with a remainder of -21,600,000; taking off twice that leaves
    // -64,800,000, which is 1899-12-29 06:00.
    if (millis < 0) millis -= (millis % kMillisPerDay) * 2;
    // A value that rounds up to the start of year 10000 passes the test above and is refused by
    // FromTicks.
    return FromTicks((millis + kOleEpochMillis) * kTicksPerMillisecond);
}

}  // namespace Lexiwand::Sql
