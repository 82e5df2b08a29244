// The games section of the settings page, offscreen: rows follow the profiles, edits are the
// user's and are saved, suspension is prepared, games are added and removed.
#include "Core/Games/ElevatedFreezeService.h"
#include "Core/Games/GameStore.h"
#include "Core/Games/Views/GamesSettingsSection.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Lexiwand::Core::Games::Views {
namespace {

using Helpers::System::SuspendReach;

// Builds the section on a real game service in a temporary folder and replaces everything that
// would need a screen or a user. The replacements read the members below at each call, so a test
// changes the outcome by setting a member between two steps.
class GamesSectionTest : public ::testing::Test {
protected:
    GamesSectionTest() {
        GamesService::Options options;
        options.Folder = folder.path();
        options.Icons = [](Platform::X11::WindowId, const QString&) { return QImage(); };
        games = std::make_unique<GamesService>(std::move(options));
        ElevatedFreezeService::Options freezeOptions;
        freezeOptions.Folder = folder.path();
        freezeOptions.Launch = [this](const QStringList&, std::unique_ptr<QProcess>&) {
            // Counts the request and turns it down, so a test can tell that the helper was asked
            // for without one being started.
            ++launches;
            return false;
        };
        freeze = std::make_unique<ElevatedFreezeService>(std::move(freezeOptions));
        GamesSettingsSection::Services services;
        services.Freeze = freeze.get();
        services.PickWindow = [this] { return picked; };
        services.ReachOf = [this](const QString&) { return reach; };
        services.FindMainWindow = [this](const QString&) { return runningWindow; };
        services.CanReachWindow = [](Platform::X11::WindowId) { return true; };
        services.MakeBorderless = [this](Platform::X11::WindowId window) -> Platform::Task<void> {
            borderless << window;
            co_return;
        };
        // Just the title is kept, which is enough to tell the dialogs apart.
        services.ShowDialog = [this](const QString& title, const QString&) { dialogs << title; };
        // Made last because it works on the games and the freeze service. It is also declared
        // after both, so it is destroyed before them.
        section = std::make_unique<GamesSettingsSection>(*games, std::move(services));
    }
    // The order comes from the game list, and each name from the label in that profile's row. This
    // checks that rows and profiles belong together, not where the rows sit in the layout.
    QStringList RowNames() const {
        QStringList names;
        for (const GameProfilePtr& profile : games->Games())
            names << section->RowOf(profile)->findChild<QLabel*>(QStringLiteral("DisplayName"))->text();
        return names;
    }
    QString ListPath() const { return folder.filePath(QStringLiteral("games.json")); }

    QTemporaryDir folder;
    std::unique_ptr<GamesService> games;
    std::unique_ptr<ElevatedFreezeService> freeze;
    std::unique_ptr<GamesSettingsSection> section;
    PickedWindow picked;
    SuspendReach reach = SuspendReach::Open;
    Platform::X11::WindowId runningWindow = 0;
    QList<Platform::X11::WindowId> borderless;
    QStringList dialogs;
    int launches = 0;
};

TEST_F(GamesSectionTest, RowsFollowTheListAndTheProfiles) {
    games->Resolve(QStringLiteral("a.exe"), QStringLiteral("Alpha"), {});
    games->Resolve(QStringLiteral("b.exe"), QStringLiteral("Beta"), {});
    // The game resolved last comes first.
    EXPECT_EQ(RowNames(), (QStringList{"Beta", "Alpha"}));
    // Resolving a known program moves it to the front instead of adding it twice, and the empty
    // name leaves Alpha's name as it was.
    games->Resolve(QStringLiteral("a.exe"), {}, {});
    EXPECT_EQ(RowNames(), (QStringList{"Alpha", "Beta"}));
    const GameProfilePtr alpha = games->Games()[0];
    alpha->SetDisplayName(QStringLiteral("Alpha II"));
    EXPECT_EQ(RowNames().front(), QStringLiteral("Alpha II"));
    auto* mode = section->RowOf(alpha)->findChild<QComboBox*>(QStringLiteral("FreezeMode"));
    alpha->SetFreezeMode(GameFreezeMode::Frame);
    // The mode's position in the box: Frame is 1, and the tests below use 0 for the starting mode
    // and 2 for suspension. The change was made on the profile, so the row must be listening to
    // it.
    EXPECT_EQ(mode->currentIndex(), 1);

    const GameProfilePtr devenv = games->Resolve(QStringLiteral("devenv.exe"), QStringLiteral("VS"), {});
    auto* devenvMode = section->RowOf(devenv)->findChild<QComboBox*>(QStringLiteral("FreezeMode"));
    // Suspension can't be chosen for devenv.exe: the entry stays in the box but is disabled.
    EXPECT_FALSE(qobject_cast<QStandardItemModel*>(devenvMode->model())->item(2)->isEnabled());

    section->RowOf(devenv)->findChild<QPushButton*>(QStringLiteral("Remove"))->click();
    EXPECT_EQ(section->RowCount(), 2);
    // Saving happens in the background, so the file is read once the pending saves are done.
    games->WaitForPendingSaves();
    EXPECT_EQ(GameStore::Parse([&] {
                  QFile file(ListPath());
                  file.open(QIODevice::ReadOnly);
                  return file.readAll();
              }()).size(),
              2u);
}

TEST_F(GamesSectionTest, EditsAreTheUsersAndSameModeChangesNothing) {
    const GameProfilePtr game = games->Resolve(QStringLiteral("game.exe"), QStringLiteral("Game"), {});
    games->WaitForPendingSaves();
    // Resolving the game has already saved the list. With that file gone, its return would prove
    // that another save took place.
    QFile::remove(ListPath());
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 0));
    games->WaitForPendingSaves();
    EXPECT_FALSE(QFile::exists(ListPath())) << "the same mode again saves nothing";
    // Choosing the mode the game already has doesn't count as an edit either.
    EXPECT_FALSE(game->IsUserModified());

    // A real click goes through the row's own handler, which also marks the profile as edited by
    // the user. Setting the value on the profile directly would not test that.
    section->RowOf(game)->findChild<QCheckBox*>(QStringLiteral("FocusOverlay"))->click();
    EXPECT_TRUE(game->FocusOverlay());
    EXPECT_TRUE(game->IsUserModified());
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 1));
    games->WaitForPendingSaves();
    // Read back from disk, so this checks what was stored and not just what the profile holds in
    // memory.
    const GameRecord stored = GameStore::Load(ListPath()).front();
    EXPECT_TRUE(stored.FocusOverlay);
    EXPECT_EQ(stored.FreezeMode, GameFreezeMode::Frame);
    EXPECT_TRUE(stored.IsUserModified);
}

TEST_F(GamesSectionTest, ChoosingSuspensionPreparesIt) {
    const GameProfilePtr game = games->Resolve(QStringLiteral("game.exe"), QStringLiteral("Game"), {});
    QLabel* warning = section->RowOf(game)->findChild<QLabel*>(QStringLiteral("SuspendWarning"));

    reach = SuspendReach::Unknown;  // not running: nothing more
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 2));
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(dialogs.isEmpty());

    // Back to mode 0 first: choosing 2 while it is already set would change nothing, and the next
    // preparation would not run.
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 0));
    reach = SuspendReach::Refused;  // another user's game: the helper is asked for now, even after a refusal
    // With this refusal remembered, the service would not launch anything. The single launch below
    // shows that choosing suspension clears it first.
    freeze->SetDeclined(true);
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 2));
    EXPECT_EQ(launches, 1);
    // The helper was turned down, but that alone does not mark the game as impossible to suspend.
    EXPECT_FALSE(game->IsSuspendBlocked());

    Platform::RunSync(section->ChangeFreezeModeAsync(game, 0));
    reach = SuspendReach::Stripped;
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 2));
    EXPECT_TRUE(game->IsSuspendBlocked());
    // One dialog in total, so the two earlier cases showed none.
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_FALSE(warning->isHidden());
    Platform::RunSync(section->ChangeFreezeModeAsync(game, 1));
    // The warning needs both the suspension mode and the blocked mark. Another mode hides it while
    // the mark stays.
    EXPECT_TRUE(warning->isHidden());
    EXPECT_TRUE(game->IsSuspendBlocked()) << "switching away keeps what was found";
}

TEST_F(GamesSectionTest, AddingAPickedWindowOpensTheListAndBorderlessNeedsTheGameRunning) {
    // Collapsed first, so that the later check proves that adding a game opened the list.
    section->SetExpanded(false);
    Platform::RunSync(section->AddGameAsync());
    // A default PickedWindow stands for a cancelled pick.
    EXPECT_EQ(games->Games().Count(), 0) << "nothing picked";
    picked = {77, QStringLiteral("lexiwand"), QStringLiteral("/usr/bin/lexiwand"), QStringLiteral("Lexiwand")};
    Platform::RunSync(section->AddGameAsync());
    EXPECT_EQ(games->Games().Count(), 0) << "the program itself is never listed";
    picked = {77, QStringLiteral("game"), QStringLiteral("/opt/game/game"), QStringLiteral("The Game")};
    Platform::RunSync(section->AddGameAsync());
    ASSERT_EQ(games->Games().Count(), 1);
    EXPECT_EQ(games->Games()[0]->DisplayName(), QStringLiteral("The Game"));
    EXPECT_TRUE(section->IsExpanded());

    Platform::RunSync(section->MakeBorderlessAsync(games->Games()[0]));
    // Window 0 means that no main window was found, so the user is told and nothing is made
    // borderless.
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("The game is not running")});
    // Differs from the 77 that was picked when the game was added: the window is looked up anew,
    // because the game may have been restarted since.
    runningWindow = 99;
    Platform::RunSync(section->MakeBorderlessAsync(games->Games()[0]));
    // The list holds 99 and nothing else, so the first attempt did not reach the borderless step.
    EXPECT_EQ(borderless, QList<Platform::X11::WindowId>{99});
}

}  // namespace
}  // namespace Lexiwand::Core::Games::Views
