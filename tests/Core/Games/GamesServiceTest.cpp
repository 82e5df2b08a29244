// Game profiles: the games.json file as written and read, Resolve's rules, icons beside the list
// and the gateway's defaults.
#include "Core/Games/GameIcons.h"
#include "Core/Games/GameStore.h"
#include "Core/Games/GamesService.h"
#include "Platform/Clock.h"
#include "Platform/CrashReporting.h"
#include "support/RecordingCrashSink.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Lexiwand::Core::Games {
namespace {

using Testing::WaitUntil;
using Utils::Gateway::GameDefaults;
using Utils::Gateway::GameDefaultsResponse;

// A file that cannot be opened reads as empty bytes, just like an empty one, so the tests that
// care whether a file is there ask QFile::exists instead.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly replaces whatever the file held, and the bytes are on disk once the QFile goes out of
// scope here, so a service made afterwards reads them all. The assertion leaves only this helper:
// the calling test is marked failed but goes on.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(GameStore, WritesTheExactLayoutAndReadsItBack) {
    const std::vector<GameRecord> records{
        {QStringLiteral("game.exe"), QStringLiteral("Der \"Spiel\" 日本"), true, GameFreezeMode::Process, {}, true},
        {QStringLiteral("other"), QStringLiteral("Other"), false, GameFreezeMode::Frame, QStringLiteral("other.icon"), false}};
    const QString text = GameStore::Serialize(records);
    // Sections 0 to 8 are nine lines: the opening bracket, the first object's brace, its six keys,
    // and its closing brace with the comma. The quotes in the name are escaped while the Japanese
    // characters are written as they are, the freeze mode is a number, and an empty icon name
    // becomes null. The second record is covered only by the round trip below.
    EXPECT_EQ(text.section(QStringLiteral("\r\n"), 0, 8),
              QStringLiteral("[\r\n  {\r\n    \"ExecutableName\": \"game.exe\",\r\n    \"DisplayName\": \"Der \\\"Spiel\\\" 日本\",\r\n"
                             "    \"FocusOverlay\": true,\r\n    \"FreezeMode\": 2,\r\n    \"IconFile\": null,\r\n"
                             "    \"IsUserModified\": true\r\n  },"));
    // Finds a line feed whose preceding character is not a carriage return, which covers the lines
    // that the comparison above does not reach.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    EXPECT_EQ(GameStore::Parse(text.toUtf8()), records);
    EXPECT_EQ(GameStore::Serialize({}), QStringLiteral("[]"));
}

TEST(GameStore, ReadsWhatItCanAndRefusesTheRest) {
    struct Case {
        const char* name;
        QByteArray file;
        int count;  // -1: refused
    };
    // The byte-order mark row is an ordinary literal because a raw string would keep the \x
    // escapes as text. One value of the wrong type refuses the whole file, while an unknown key
    // costs nothing but itself.
    const Case cases[] = {
        {"null document", "null", -1},
        {"truncated array", R"([{"ExecutableName":"a.exe","DisplayName":"A")", -1},
        {"not a list", R"({"ExecutableName":"a.exe"})", -1},
        {"wrong value type", R"([{"ExecutableName":"a.exe","FocusOverlay":"yes"}])", -1},
        {"extra key", R"([{"ExecutableName":"a.exe","Unknown":1,"FreezeMode":1}])", 1},
        {"byte-order mark", "\xEF\xBB\xBF[{\"ExecutableName\":\"a.exe\"}]", 1},
        {"keys in other case are unknown", R"([{"executablename":"a.exe"}])", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.count < 0) {
            EXPECT_THROW(GameStore::Parse(c.file), Platform::InvalidData);
        } else {
            EXPECT_EQ(int(GameStore::Parse(c.file).size()), c.count);
        }
    }
    // The first row above already asserts that this input throws; this block only looks at the
    // wording of the message.
    try {
        GameStore::Parse("null");
    } catch (const Platform::InvalidData& error) {
        EXPECT_EQ(Platform::MessageOf(error), QStringLiteral("games.json deserialized to null."));
    }
    // A key in the wrong case is skipped as unknown and not treated as an error, so the object
    // still yields a record, with every field at its default and the name empty.
    const GameRecord missing = GameStore::Parse(R"([{"executablename":"a.exe"}])").front();
    EXPECT_EQ(missing, GameRecord{});
}

// Gives each test its own folder and a crash sink that records reports. The sink is installed
// globally, so the destructor takes it out again before the members go. Services hold a callback
// into the fixture and files in its folder; the tests keep them as locals, so they are gone before
// either.
class GamesServiceTest : public ::testing::Test {
protected:
    GamesServiceTest() { Platform::CrashReporting::SetSink(sink); }
    ~GamesServiceTest() override { Platform::CrashReporting::SetSink(nullptr); }

    // Options set by a test are kept, apart from the folder. The default icon callback reads the
    // icon member when it runs, not when the service is made, so a test has to fill that member
    // before the first Resolve. Left alone, it is a null image, meaning no icon.
    std::unique_ptr<GamesService> Make(GamesService::Options options = {}) {
        options.Folder = folder.path();
        if (!options.Icons) options.Icons = [this](Platform::X11::WindowId, const QString&) { return icon; };
        return std::make_unique<GamesService>(std::move(options));
    }
    QString ListPath() const { return folder.filePath(QStringLiteral("games.json")); }
    // Reads the file and not the service, so wait for pending saves first; otherwise the answer
    // may be the list as it stood before the last change.
    QStringList StoredNames() {
        QStringList names;
        for (const GameRecord& record : GameStore::Parse(ReadAll(ListPath()))) names << record.ExecutableName;
        return names;
    }
    static QStringList Names(GamesService& games) {
        QStringList names;
        for (const GameProfilePtr& profile : games.Games()) names << profile->ExecutableName();
        return names;
    }

    QTemporaryDir folder;
    QImage icon;
    std::shared_ptr<Testing::RecordingCrashSink> sink = std::make_shared<Testing::RecordingCrashSink>();
};

TEST_F(GamesServiceTest, ResolveListsGamesMostRecentFirstAndSkipsTheDesktop) {
    auto games = Make();
    // The names are compared without regard to case, and an empty name is refused as well. A
    // refusal returns null and leaves no profile behind, as the count afterwards shows.
    for (const char* never : {"EXPLORER.EXE", "lexiwand", "Lexiwand.exe", "Xorg", ""})
        EXPECT_EQ(games->Resolve(QString::fromLatin1(never), QStringLiteral("t"), QStringLiteral("/x")), nullptr) << never;
    EXPECT_EQ(games->Games().Count(), 0);

    // Each new game goes to the front: a, then b a, then c b a. The file must show that same
    // order.
    for (const char* name : {"a.exe", "b.exe", "c.exe"}) games->Resolve(QString::fromLatin1(name), {}, {});
    games->WaitForPendingSaves();
    EXPECT_EQ(StoredNames(), (QStringList{"c.exe", "b.exe", "a.exe"}));
    // The third game comes first, in the list and in the file.
    const GameProfilePtr a = games->Resolve(QStringLiteral("A.EXE"), QStringLiteral("ignored"), {});
    ASSERT_NE(a, nullptr);
    // The game was created without a title, so its display name fell back to the executable name.
    // Finding it again as A.EXE changes neither that name nor the stored spelling; the title
    // passed in counts only at creation.
    EXPECT_EQ(a->DisplayName(), QStringLiteral("a.exe"));
    games->WaitForPendingSaves();
    EXPECT_EQ(Names(*games), (QStringList{"a.exe", "c.exe", "b.exe"}));
    EXPECT_EQ(StoredNames(), Names(*games));
    // The first game again: nothing to save.
    QFile::remove(ListPath());
    // The list file has just been deleted, so any save at all would bring it back. Resolving the
    // game that is already first changes no order and must therefore write nothing.
    games->Resolve(QStringLiteral("a.exe"), {}, {});
    games->WaitForPendingSaves();
    EXPECT_FALSE(QFile::exists(ListPath()));

    // A reloaded service has the same order and values.
    games->Resolve(QStringLiteral("b.exe"), {}, {})->SetFreezeMode(GameFreezeMode::Frame);
    // The service is destroyed right after the save is queued, with no wait in between. The reload
    // below finds the new freeze mode only if destruction lets the queued save finish.
    games->SaveInBackground();
    games.reset();
    auto again = Make();
    EXPECT_EQ(Names(*again), (QStringList{"b.exe", "a.exe", "c.exe"}));
    EXPECT_EQ(again->Games()[0]->FreezeMode(), GameFreezeMode::Frame);
}

TEST_F(GamesServiceTest, NewProfilesTakeTheShortenedTitleAndTheSuspendRule) {
    auto games = Make();
    // The two spaces sit right after the 119 letters, so a cut that lands there leaves a space at
    // the end unless the title is trimmed again. A cut at 120, for example, would keep the letters
    // and one space. The leading spaces added below must go too.
    const QString longTitle = QString(119, QLatin1Char('x')) + QStringLiteral("  tail of the title");
    EXPECT_EQ(games->Resolve(QStringLiteral("long.exe"), QStringLiteral("  ") + longTitle, {})->DisplayName(),
              QString(119, QLatin1Char('x')));
    // A title of nothing but spaces counts as no title, so the executable name is used.
    EXPECT_EQ(games->Resolve(QStringLiteral("blank.exe"), QStringLiteral("    "), {})->DisplayName(), QStringLiteral("blank.exe"));
    EXPECT_FALSE(games->Resolve(QStringLiteral("DevEnv.exe"), QStringLiteral("VS"), {})->CanSuspend());
    EXPECT_TRUE(games->Resolve(QStringLiteral("game"), QStringLiteral("Game"), {})->CanSuspend());
}

TEST_F(GamesServiceTest, IconsAreStoredBesideTheListAndGoWithTheirGame) {
    icon = QImage(48, 48, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    auto games = Make();
    const GameProfilePtr game = games->Resolve(QStringLiteral("game.exe"), QStringLiteral("Game"), QStringLiteral("/usr/bin/game"));
    // Resolve returns before the icon is there; the profile receives it later, so the test has to
    // poll for it.
    ASSERT_TRUE(WaitUntil([&] { return !game->Icon().isNull(); }));
    EXPECT_EQ(game->IconFile(), QStringLiteral("game.exe.icon"));
    const QString iconPath = games->IconFolder() + QStringLiteral("/game.exe.icon");
    EXPECT_TRUE(QFile::exists(iconPath));
    EXPECT_EQ(game->Icon().width(), GameIcons::kSize);
    games->WaitForPendingSaves();
    EXPECT_EQ(GameStore::Parse(ReadAll(ListPath())).front().IconFile, QStringLiteral("game.exe.icon"));

    // A name that is not one path segment gets no icon file anywhere.
    const GameProfilePtr odd = games->Resolve(QStringLiteral("../escape"), QStringLiteral("Odd"), {});
    games->WaitForPendingSaves();
    // The condition is never true, so this is a plain pause of 200 ms. It gives an icon that
    // arrives late the time to be written, without which the checks for its absence could pass too
    // early.
    Testing::WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(odd->IconFile().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("escape.icon"))));

    // Removing a game deletes its icon file as well. The second game has none, and removing it
    // must work all the same.
    games->Remove(game);
    games->Remove(odd);
    games->WaitForPendingSaves();
    EXPECT_FALSE(QFile::exists(iconPath));
    EXPECT_EQ(StoredNames(), QStringList());
}

TEST_F(GamesServiceTest, IconNamesFromTheFileStayInsideTheIconFolder) {
    // The icon folder has to exist, or "game_icons/../outside.png" would lead nowhere and the test
    // would pass without any check of the name. The image is a real PNG for the same reason: if it
    // were read, the icon would not be null.
    QDir(folder.path()).mkpath(QStringLiteral("game_icons"));
    QImage(8, 8, QImage::Format_ARGB32).save(folder.filePath(QStringLiteral("outside.png")), "PNG");
    Write(ListPath(), R"([{"ExecutableName":"a.exe","IconFile":"../outside.png"}])");
    auto games = Make();
    ASSERT_EQ(games->Games().Count(), 1);
    EXPECT_TRUE(games->Games()[0]->Icon().isNull());
    // Remove normally deletes the icon file named by the profile, so this is the step that could
    // delete a file outside the icon folder.
    games->Remove(games->Games()[0]);
    games->WaitForPendingSaves();
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("outside.png"))));
}

TEST_F(GamesServiceTest, ABrokenListLoadsEmptyIsReportedAndIsReplacedByTheNextSave) {
    Write(ListPath(), R"([{"ExecutableName":"a.exe")");
    auto games = Make();
    EXPECT_EQ(games->Games().Count(), 0);
    EXPECT_EQ(sink->Reports().size(), 1);
    EXPECT_EQ(ReadAll(ListPath()), QByteArray(R"([{"ExecutableName":"a.exe")")) << "kept until the next save";
    // The save writes the list as the service holds it, which is empty plus this game, so a.exe
    // from the unreadable file is gone afterwards.
    games->Resolve(QStringLiteral("b.exe"), {}, {});
    games->WaitForPendingSaves();
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("b.exe")});
}

TEST_F(GamesServiceTest, GatewayDefaultsApplyExceptToWhatTheUserChanged) {
    Write(ListPath(), R"([{"ExecutableName":"edited.exe","FocusOverlay":false,"FreezeMode":1,"IsUserModified":true},
                         {"ExecutableName":"plain.exe","FocusOverlay":true,"FreezeMode":2}])");
    GameDefaultsResponse response;
    // Each entry is a name, the focus setting and the freeze setting. The name in capitals belongs
    // to the game the user edited, plain.exe leaves its focus setting out, later.exe has no
    // profile yet, and the entry without a name must not keep the others from being applied.
    response.Games = {{QStringLiteral("EDITED.exe"), true, true},
                      {QStringLiteral("plain.exe"), std::nullopt, false},
                      {QStringLiteral("later.exe"), true, true},
                      {QStringLiteral(""), true, true}};
    GamesService::Options options;
    // A coroutine lambda keeps its captures in the closure and not in the coroutine's frame, so
    // the closure stored in the options has to outlive the task that reads the response.
    options.Defaults = [response]() -> Platform::Task<std::optional<GameDefaultsResponse>> { co_return response; };
    // Queues the changes for the application's thread, so they show up only once its event loop
    // runs.
    options.PostToUi = [](std::function<void()> apply) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
        return true;
    };
    auto games = Make(std::move(options));
    const GameProfilePtr edited = games->Games()[0], plain = games->Games()[1];
    // Waits for the one change that must happen. Without it, the checks that the edited game kept
    // its values could pass simply because nothing had been applied yet.
    ASSERT_TRUE(WaitUntil([&] { return plain->FreezeMode() == GameFreezeMode::None; }));
    EXPECT_TRUE(plain->FocusOverlay()) << "an absent value leaves the field";
    EXPECT_FALSE(edited->FocusOverlay());
    EXPECT_EQ(edited->FreezeMode(), GameFreezeMode::Frame);
    // The service keeps defaults for games it has not seen and applies them when the profile is
    // made, again matching the name without regard to case.
    const GameProfilePtr later = games->Resolve(QStringLiteral("Later.EXE"), QStringLiteral("Later"), {});
    EXPECT_TRUE(later->FocusOverlay());
    EXPECT_EQ(later->FreezeMode(), GameFreezeMode::Process);
}

TEST_F(GamesServiceTest, DefaultsNamingAGameTwiceFailAndAreTriedAgainLater) {
    // Retries follow this clock, so the test moves time itself. The service gets a plain pointer
    // to it; the clock is declared first and so is destroyed after the service.
    Platform::ManualClock clock;
    auto attempts = std::make_shared<int>(0);
    GamesService::Options options;
    options.Clock = &clock;
    options.Defaults = [attempts]() -> Platform::Task<std::optional<GameDefaultsResponse>> {
        ++*attempts;
        GameDefaultsResponse response;
        // The two names differ only in case and therefore mean the same game, which makes the
        // whole response fail instead of letting one entry win.
        response.Games = {{QStringLiteral("a.exe"), true, true}, {QStringLiteral("A.EXE"), false, false}};
        co_return response;
    };
    options.PostToUi = [](std::function<void()> apply) {
        apply();
        return true;
    };
    auto games = Make(std::move(options));
    // The callback never suspends and PostToUi applies at once, so the first attempt and its
    // report are complete when Make returns.
    EXPECT_EQ(*attempts, 1);
    EXPECT_EQ(sink->Reports().size(), 1);
    clock.Advance(GamesService::kDefaultsRetryDelay);
    ASSERT_TRUE(WaitUntil([&] { return *attempts == 2; }));
    clock.Advance(GamesService::kDefaultsRetryDelay);
    ASSERT_TRUE(WaitUntil([&] { return *attempts == 3; }));
    clock.Advance(GamesService::kDefaultsRetryDelay);
    // The clock has passed a third delay; this pause of 100 ms gives a fourth attempt the chance
    // to show itself.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(*attempts, 3) << "three attempts, no more";
}

}  // namespace
}  // namespace Lexiwand::Core::Games
