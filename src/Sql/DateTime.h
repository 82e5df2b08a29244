#pragma once
// A point in time with 100-nanosecond resolution, always UTC, from 0001-01-01 to 9999-12-31.
// The database stores it as text ("2024-01-02 03:04:05.5"); reading accepts that form, ISO 8601
// with 'T' and a zone (converted to UTC), a date alone, and Julian day numbers.

#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <cstdint>
#include <ratio>

namespace Lexiwand::Sql {

class DateTime {
public:
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, Ticks>;

    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerDay = 86'400 * TicksPerSecond;
    static constexpr int64_t MaxTicks = 3'652'059 * TicksPerDay - 1;  // 9999-12-31 23:59:59.9999999

    // 0001-01-01 00:00:00.
    constexpr DateTime() = default;
    // Ticks of 100 ns since 0001-01-01 00:00:00 UTC. Throws ArgumentError outside the range.
    static DateTime FromTicks(int64_t ticks);
    // Throws ArgumentError for a field out of range (fraction in ticks, 0..9,999,999).
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int64_t fractionTicks = 0);
    // Rounds down to the tick. Throws ArgumentError outside the range.
    static DateTime FromTimePoint(std::chrono::system_clock::time_point time);
    static DateTime UtcNow();

    constexpr int64_t TotalTicks() const { return m_ticks; }
    TimePoint ToTimePoint() const;
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // The part of the second, in ticks.
    int64_t FractionTicks() const { return m_ticks % TicksPerSecond; }

    // "yyyy-MM-dd HH:mm:ss" then "." and up to seven fraction digits, trailing zeros dropped
    // (no point when the fraction is zero). No zone designator.
    QString ToSqlText() const;
    // Reads ToSqlText's form and the ISO forms above. Throws FormatError naming the text.
    static DateTime Parse(QStringView text);
    // A Julian day number as SQLite's date functions use it, rounded to the millisecond.
    // Throws ArgumentError outside the range.
    static DateTime FromJulianDay(double julianDay);

    friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    constexpr explicit DateTime(int64_t ticks) : m_ticks(ticks) {}
    int64_t m_ticks = 0;
};

}  // namespace Lexiwand::Sql
