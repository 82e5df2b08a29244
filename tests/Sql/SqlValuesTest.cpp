/*
 * Checks the two value types that are stored as text, dates and GUIDs, in both directions. Writing
 * gives one fixed form for each, while reading also accepts other common spellings and brings them
 * to the same value. Input that cannot be read as text raises FormatError, and numbers or bytes
 * outside the allowed range raise ArgumentError.
 */
#include "Platform/Exceptions.h"
#include "Sql/DateTime.h"
#include "Sql/GuidFormat.h"
#include "Sql/Printers.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Sql;
using Lexiwand::Platform::ArgumentError;
using Lexiwand::Platform::FormatError;

// The last argument of FromParts counts ticks of 100 ns. 5'000'000 ticks are half a second and are
// written as .5, because trailing zeros are dropped; a single tick needs all seven digits, and
// zero ticks leave out the point as well.
TEST(DateTime, WritesTheStoredTextForm) {
    struct Case {
        const char* name;
        DateTime value;
        const char* text;
    } cases[] = {
        {"half second", DateTime::FromParts(2024, 1, 2, 3, 4, 5, 5'000'000), "2024-01-02 03:04:05.5"},
        {"no fraction", DateTime::FromParts(2024, 1, 2, 3, 4, 5), "2024-01-02 03:04:05"},
        {"all seven digits", DateTime::FromParts(2024, 1, 2, 3, 4, 5, 1'234'567), "2024-01-02 03:04:05.1234567"},
        {"one tick", DateTime::FromParts(1999, 12, 31, 23, 59, 59, 1), "1999-12-31 23:59:59.0000001"},
        {"first day", DateTime(), "0001-01-01 00:00:00"},
        {"last tick", DateTime::FromTicks(DateTime::MaxTicks), "9999-12-31 23:59:59.9999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.ToSqlText(), QString::fromLatin1(c.text));
        // Reading the written text must give back the same tick, at both ends of the range too.
        EXPECT_EQ(DateTime::Parse(c.value.ToSqlText()), c.value);
    }
}

// An offset is subtracted to reach UTC: 05:04 at +02:00 is 03:04, and 22:04 on 1 January at -0500
// is 03:04 on 2 January. Text without an offset is taken as UTC already. Outer spaces, an eighth
// fraction digit and single-digit months are accepted.
TEST(DateTime, ReadsIsoFormsAsUtc) {
    const DateTime expected = DateTime::FromParts(2024, 1, 2, 3, 4, 5, 5'000'000);
    struct Case {
        const char* text;
        DateTime value;
    } cases[] = {
        {"2024-01-02T03:04:05.5", expected},
        {"2024-01-02T03:04:05.5Z", expected},
        {"2024-01-02T05:04:05.5+02:00", expected},
        {"2024-01-01T22:04:05.5-0500", expected},
        {" 2024-01-02 03:04:05.50000000 ", expected},
        {"2024-01-02", DateTime::FromParts(2024, 1, 2)},
        {"2024-1-2 3:04", DateTime::FromParts(2024, 1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTime::Parse(QString::fromLatin1(c.text)), c.value);
    }
    // The last entry is well formed, but taking off its hour would lead to a moment before the
    // first day of year 1.
    for (const char* bad : {"", "2024-13-01", "2024-02-30 00:00:00", "2024-01-02 24:00:00", "yesterday",
                            "2024-01-02 03:04:05 extra", "0001-01-01 00:00:00+01:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DateTime::Parse(QString::fromLatin1(bad)), FormatError);
    }
}

TEST(DateTime, ConvertsJulianDaysAndTimePoints) {
    // Julian days begin at noon, so a whole number means 12:00 and a half means midnight. Day 0
    // lies long before year 1 and cannot be represented.
    EXPECT_EQ(DateTime::FromJulianDay(2451545.0), DateTime::FromParts(2000, 1, 1, 12));
    EXPECT_EQ(DateTime::FromJulianDay(2460310.5), DateTime::FromParts(2024, 1, 1));
    EXPECT_THROW(DateTime::FromJulianDay(0), ArgumentError);

    const auto unixEpoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(DateTime::FromTimePoint(unixEpoch), DateTime::FromParts(1970, 1, 1));
    // That is 1 s and 234,567,891 ns. The last 91 ns do not fill a tick and are cut off, which
    // leaves .2345678, or 12,345,678 ticks after the epoch.
    const auto later = unixEpoch + std::chrono::nanoseconds(1'234'567'891);
    EXPECT_EQ(DateTime::FromTimePoint(later).ToSqlText(), QStringLiteral("1970-01-01 00:00:01.2345678"));
    EXPECT_EQ(DateTime::FromTimePoint(later).ToTimePoint().time_since_epoch().count(), 12'345'678);
    EXPECT_THROW(DateTime::FromParts(2023, 2, 29), ArgumentError);
}

TEST(GuidFormat, WritesUpperCaseAndReadsEveryCommonForm) {
    const QUuid guid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(GuidFormat::ToSqlText(guid), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    for (const char* text : {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5bd9cb469fa16570867728950e",
                             "{0f8fad5b-d9cb-469f-a165-70867728950e}", "(0F8FAD5B-D9CB-469F-A165-70867728950E)",
                             "  0f8fad5b-d9cb-469f-a165-70867728950e\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GuidFormat::Parse(QString::fromLatin1(text)), guid);
    }
    // In order: nothing at all, one digit too few, a plus sign in place of a hyphen, a brace
    // closed by a parenthesis, and a G, which is no hexadecimal digit.
    for (const char* bad : {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5B+D9CB-469F-A165-70867728950E",
                            "{0F8FAD5B-D9CB-469F-A165-70867728950E)", "0F8FAD5B-D9CB-469F-A165-70867728950G"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GuidFormat::Parse(QString::fromLatin1(bad)), FormatError);
    }
}

TEST(GuidFormat, ReadsSixteenBytesInDotNetOrder) {
    // The first three groups little-endian, the rest as written.
    const QByteArray bytes = QByteArray::fromHex("5bad8f0fcbd99f46a16570867728950e");
    EXPECT_EQ(GuidFormat::FromDotNetBytes(bytes), QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    EXPECT_THROW(GuidFormat::FromDotNetBytes(bytes.left(15)), ArgumentError);
}
