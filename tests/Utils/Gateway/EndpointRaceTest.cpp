// The race of gateway probes on a ManualClock: which probes start when, and which route wins.

#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/EndpointRace.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;
using namespace std::chrono_literals;

namespace {

// A probe whose key has no script answers nullopt at once, yet its start is still recorded, so the
// last loop of the test reports it as unexpected.
struct ProbeScript {
    std::chrono::milliseconds after;  // when the probe answers, from its start
    bool ok;
};

// A key is the host letter plus "+" when the probe is told to use the proxy. Without a proxy the
// single probe of a gateway still gets that flag, so its key ends in "+" too.
struct RaceCase {
    const char* name;
    bool proxy;
    bool china;
    std::map<QString, ProbeScript> probes;  // "a+", "a-" (direct), "b+", "c+", …
    std::optional<QString> winner;
    std::map<QString, std::chrono::milliseconds> started;  // probes that must start, and when
};

}  // namespace

TEST(EndpointRace, EdgeCases) {
    // Worked example, the proxied failure: a+ fails at 100 ms, a- starts at that moment and wins
    // at 200 ms. The head start of b- would end at 500 ms, so b- is missing from the expected
    // starts.
    const RaceCase cases[] = {
        {"no proxy: one probe per gateway, China after the head start",
         false, true, {{"a+", {2000ms, false}}, {"b+", {2000ms, false}}, {"c+", {100ms, true}}}, QStringLiteral("c+"),
         {{"a+", 0ms}, {"b+", 0ms}, {"c+", 500ms}}},
        {"China starts as soon as both primaries failed",
         false, true, {{"a+", {100ms, false}}, {"b+", {200ms, false}}, {"c+", {100ms, true}}}, QStringLiteral("c+"),
         {{"a+", 0ms}, {"b+", 0ms}, {"c+", 200ms}}},
        {"a primary success keeps China out",
         false, true, {{"a+", {300ms, true}}, {"b+", {2000ms, false}}, {"c+", {100ms, true}}}, QStringLiteral("a+"),
         {{"a+", 0ms}, {"b+", 0ms}}},
        {"proxy: direct probe 0.5 s after the proxied one",
         true, false, {{"a+", {3000ms, false}}, {"a-", {100ms, true}}, {"b+", {3000ms, false}}, {"b-", {3000ms, false}}},
         QStringLiteral("a-"), {{"a+", 0ms}, {"a-", 500ms}, {"b+", 0ms}, {"b-", 500ms}}},
        {"a proxied success within the head start sends no direct probe",
         true, false, {{"a+", {200ms, true}}, {"b+", {3000ms, false}}}, QStringLiteral("a+"), {{"a+", 0ms}, {"b+", 0ms}}},
        {"a proxied failure starts the direct probe at once",
         true, false, {{"a+", {100ms, false}}, {"a-", {100ms, true}}, {"b+", {3000ms, false}}, {"b-", {3000ms, false}}},
         QStringLiteral("a-"), {{"a+", 0ms}, {"a-", 100ms}, {"b+", 0ms}}},
        {"all failing gives no route",
         false, false, {{"a+", {100ms, false}}, {"b+", {100ms, false}}}, std::nullopt, {{"a+", 0ms}, {"b+", 0ms}}},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ManualClock clock;
        const Platform::SteadyTime start = clock.Now();
        std::map<QString, std::chrono::milliseconds> started;
        // The address and the token are taken by value because the body suspends in Delay, and a
        // reference to the caller's argument could dangle by the time it resumes.
        auto probe = [&](QUrl address, bool useProxy, Platform::CancellationToken token) -> Platform::Task<std::optional<GatewayRoute>> {
            const QString key = address.host() + (useProxy ? QStringLiteral("+") : QStringLiteral("-"));
            // Noted before the first wait, so this is the start of the probe and not the moment of
            // its answer.
            started[key] = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start);
            const auto script = c.probes.find(key);
            if (script == c.probes.end()) co_return std::nullopt;
            co_await Platform::Delay(script->second.after, token, clock);
            if (!script->second.ok) co_return std::nullopt;
            co_return GatewayRoute{address, useProxy};
        };
        std::optional<QUrl> china;
        if (c.china) china = QUrl(QStringLiteral("https://c"));
        Platform::SharedTask<std::optional<GatewayRoute>> race(EndpointRace::RunAsync(
            {QUrl(QStringLiteral("https://a")), QUrl(QStringLiteral("https://b"))}, china, probe,
            [&](const QUrl&) { return c.proxy; }, clock));
        // 100 steps of 50 ms give 5 s of clock time, more than the slowest script needs (500 ms +
        // 3000 ms). Events run before a step so that new waits get registered, and after it so
        // that expired ones resume.
        for (int i = 0; i < 100 && !race.IsCompleted(); ++i) {
            QCoreApplication::processEvents();
            clock.Advance(50ms);
            QCoreApplication::processEvents();
        }
        // An unfinished race must stop the test here, since nothing moves the clock during
        // RunSync.
        ASSERT_TRUE(race.IsCompleted());
        const auto run = [](Platform::SharedTask<std::optional<GatewayRoute>> task) -> Platform::Task<std::optional<GatewayRoute>> {
            co_return co_await task;
        };
        const std::optional<GatewayRoute> winner = Platform::RunSync(run(race));
        if (c.winner) {
            ASSERT_TRUE(winner);
            EXPECT_EQ(winner->BaseAddress.host() + (winner->UseProxy ? QStringLiteral("+") : QStringLiteral("-")), *c.winner);
        } else {
            EXPECT_FALSE(winner);
        }
        for (const auto& [key, when] : c.started) {
            SCOPED_TRACE(key.toStdString());
            // Has to come before started[key], which would insert a missing key as 0 ms and could
            // then pass as a start at zero.
            ASSERT_TRUE(started.count(key));
            // The tolerance is one clock step.
            EXPECT_NEAR(double(started[key].count()), double(when.count()), 50.0);
        }
        // The reverse check: a probe that should have been held back, such as c+ after a primary
        // success, fails here.
        for (const auto& [key, when] : started) EXPECT_TRUE(c.started.count(key)) << key.toStdString() << " started";
    }
}
