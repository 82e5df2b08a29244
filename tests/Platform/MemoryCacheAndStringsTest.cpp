/*
 * Checks a timed cache, placeholder formatting, text lookup with language fallback, and folder
 * creation. Expiry is tested by moving an injected clock by hand instead of sleeping. Number
 * formatting follows Qt's process-wide default locale, so the test that changes it has to put it
 * back. The fallback and folder tests work in temporary directories.
 */
#include "Platform/Exceptions.h"
#include "Platform/MemoryCache.h"
#include "Platform/PackageInfo.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <limits>
#include <thread>

using namespace Lexiwand::Platform;
using namespace std::chrono_literals;

TEST(MemoryCache, EntriesExpireOnTheInjectedClock) {
    ManualClock clock;
    MemoryCache cache(clock);
    cache.Set(QStringLiteral("a"), QStringLiteral("alpha"), 10s);
    cache.Set(QStringLiteral("b"), 7, 1s);
    EXPECT_EQ(cache.Get<QString>(QStringLiteral("a")), QStringLiteral("alpha"));
    EXPECT_FALSE(cache.Get<int>(QStringLiteral("a")).has_value()) << "wrong type reads as absent";
    // Entry b was stored for 1 s, and an advance of exactly 1 s already expires it; a still has 9
    // s left.
    clock.Advance(1s);
    EXPECT_FALSE(cache.Get<int>(QStringLiteral("b")).has_value());
    cache.PurgeExpired();
    EXPECT_EQ(cache.Count(), 1u);
    cache.Clear();
    EXPECT_FALSE(cache.Get<QString>(QStringLiteral("a")).has_value());
}

TEST(MemoryCache, ClearWhileReadingGivesWholeValuesOrNothing) {
    MemoryCache cache;
    // Long enough that a value caught half written would show up in the comparison.
    const QString value(1000, QLatin1Char('x'));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            cache.Set(QStringLiteral("k"), value, 1h);
            cache.Clear();
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // An empty result is fine here, since the writer keeps clearing; only a present but
        // incomplete value is a failure.
        auto got = cache.Get<QString>(QStringLiteral("k"));
        if (got) {
            ASSERT_EQ(*got, value);
        }
    }
    // Has to come before join, which would otherwise wait for ever on the writer's loop. The
    // writer uses these locals by reference, so it must end before they do.
    stop = true;
    writer.join();
}

// Doubled braces stand for literal ones. A format or alignment after the index is accepted but has
// no effect, so {0:N2} and {0,5} both give 1. A hole whose index has no argument, or a brace that
// opens no hole, stays as written.
TEST(StringFormat, NetStyleCompositeFormatting) {
    struct Case {
        const char* format;
        QStringList args;
        const char* expected;
    } cases[] = {
        {"{0} of {1}", {"3", "7"}, "3 of 7"},
        {"{1}{0}{1}", {"a", "b"}, "bab"},
        {"{{0}} is {0}", {"x"}, "{0} is x"},
        {"{0:N2} and {0,5}", {"1"}, "1 and 1"},
        {"{2} missing", {"a"}, "{2} missing"},
        {"{ not a hole", {}, "{ not a hole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatString(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(Format(QStringLiteral("{0}: {1}"), QStringLiteral("n"), 42), QStringLiteral("n: 42"));
}

// Counts read as the locale writes numbers, like the grouped ones beside them.
TEST(StringFormat, WholeNumbersAreGroupedAsTheLocaleGroupsThem) {
    // Holds the default in force at this point. Without restoring it, later tests would run in the
    // C locale, the last one set below.
    const QLocale original;
    struct Case {
        const char* name;
        QLocale locale;
        const char* expected;
    } cases[] = {
        {"English", QLocale(QLocale::English, QLocale::UnitedStates), "12,345 of 1,234,567; 999; -4,096; 18,446,744,073,709,551,615"},
        {"German", QLocale(QLocale::German, QLocale::Germany), "12.345 of 1.234.567; 999; -4.096; 18.446.744.073.709.551.615"},
        {"C", QLocale::c(), "12345 of 1234567; 999; -4096; 18446744073709551615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(c.locale);
        // The integers differ in width and sign. The largest quint64 does not fit a signed 64-bit
        // type, so converting it through one would print a negative number.
        EXPECT_EQ(Format(QStringLiteral("{0} of {1}; {2}; {3}; {4}"), 12345, qint64(1234567), short(999), -4096,
                         std::numeric_limits<quint64>::max()),
                  QString::fromUtf8(c.expected));
        // Fractions and flags are written as before; text stays as it is.
        EXPECT_EQ(Format(QStringLiteral("{0} {1} {2}"), 1234.5, true, QStringLiteral("8765")), QStringLiteral("1234.5 1 8765"));
    }
    QLocale::setDefault(original);
}

TEST(ResourceLoader, FallsBackFromRegionToLanguageToEnglishAndEmpty) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const char* json) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Opening a file for writing creates the file but not its folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    write("en/core.json", R"({"A":"english A","B":"english B"})");
    write("en/other.json", R"({"C":"english C"})");
    write("pt/core.json", R"({"A":"portuguese A","B":"portuguese B"})");
    write("pt-BR/core.json", R"({"A":"brazilian A"})");
    // The underscore form finds the folder pt-BR. Each key is tried there, then in pt, then in en:
    // B is missing from the first, C from the first two.
    ResourceLoader loader(QStringLiteral("pt_BR"), dir.path());
    EXPECT_EQ(loader.GetString(QStringLiteral("A")), QStringLiteral("brazilian A"));
    EXPECT_EQ(loader.GetString(QStringLiteral("B")), QStringLiteral("portuguese B"));
    // C is in other.json, so the lookup is not limited to core.json.
    EXPECT_EQ(loader.GetString(QStringLiteral("C")), QStringLiteral("english C"));
    EXPECT_EQ(loader.GetString(QStringLiteral("Missing")), QString());
}

TEST(ResourceLoader, ShippedTablesHoldTheNetworkText) {
    for (const char* language : {"en", "ru", "zh"}) {
        ResourceLoader loader(QString::fromLatin1(language));
        EXPECT_FALSE(loader.GetString(QStringLiteral("NetworkFailure_NoConnection")).isEmpty()) << language;
    }
}

namespace {

// A folder that cannot be made says why: the reason reaches the fatal dialog of a read-only home.
TEST(PackageInfo, AFolderThatCannotBeMadeNamesTheSystemsReason) {
    QTemporaryDir temp;
    // A regular file stands where a folder is needed, so creating anything below it fails whatever
    // rights the user has.
    QFile file(temp.filePath(QStringLiteral("home")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        Lexiwand::Platform::PackageInfo::EnsureFolder(temp.filePath(QStringLiteral("home/.local/share/Lexiwand")), true);
        // Reached only if EnsureFolder returns, so that a missing exception does not pass
        // unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const Lexiwand::Platform::IoError& error) {
        EXPECT_TRUE(error.Message().endsWith(QStringLiteral(": Not a directory."))) << error.Message().toStdString();
    }
    const QString made = temp.filePath(QStringLiteral("a/b/c"));
    Lexiwand::Platform::PackageInfo::EnsureFolder(made, true);
    EXPECT_TRUE(QFileInfo(made).isDir());
    // Neither the group nor others may read the innermost folder; the comparison is with an empty
    // set of flags.
    EXPECT_EQ(QFileInfo(made).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

}  // namespace
