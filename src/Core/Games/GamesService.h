#pragma once
// The per-game profiles: one observable list, most recently used first, kept in "games.json" in
// the local data folder with the icons in "game_icons" beside it. The overlay asks Resolve for the
// profile of the foreground executable on every lookup; the settings page lists, edits and removes
// profiles. New profiles take the vendor gateway's defaults for well-known games unless the user
// edited them.
//
// UI thread only (the list and the profiles are UI objects). Saves run on the thread pool, one at
// a time, each writing the list as it was when requested; icon captures run on the pool and come
// back to the UI thread; the gateway's defaults are posted to the UI thread. Failures of this
// background work are reported and swallowed.

#include "Core/Games/GameProfile.h"
#include "Core/Games/GameStore.h"
#include "Helpers/ObservableCollectionEx.h"
#include "Platform/Clock.h"
#include "Platform/Task.h"
#include "Platform/X11/X11Connection.h"
#include "Utils/Gateway/GatewayRecords.h"

#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Lexiwand::Core::Games {

class GamesService {
public:
    using DefaultsSource = std::function<Platform::Task<std::optional<Utils::Gateway::GameDefaultsResponse>>()>;
    using IconSource = std::function<QImage(Platform::X11::WindowId, const QString& executablePath)>;
    using UiPoster = std::function<bool(std::function<void()>)>;

    struct Options {
        // Holds "games.json" and "game_icons".
        QString Folder;
        // The gateway's defaults; empty for none. A source that throws GatewayNotConfigured ends
        // the fetch quietly.
        DefaultsSource Defaults;
        // Icon of a new game's window or executable; GameIcons::Capture when empty.
        IconSource Icons;
        // Waits between attempts of the defaults fetch; the system clock when null.
        Platform::IClock* Clock = nullptr;
        // Brings the defaults to the UI thread; the program's dispatcher when empty (dropped
        // when there is none).
        UiPoster PostToUi;
    };

    static constexpr int kDefaultsAttempts = 3;
    static constexpr std::chrono::seconds kDefaultsRetryDelay{60};

    // Loads the list and starts the defaults fetch; call on the UI thread.
    explicit GamesService(Options options);
    ~GamesService();
    GamesService(const GamesService&) = delete;
    GamesService& operator=(const GamesService&) = delete;

    // The program's instance over the local data folder and the gateway; created on first use.
    static GamesService& Instance();
    static GamesService* InstanceIfCreated();

    // The profile of an executable, moved to the front; a new one (named after the shortened
    // window title, with the gateway's defaults, its icon captured in the background from
    // `window` or the executable) when there is none. Null for an empty or never-listed name.
    GameProfilePtr Resolve(const QString& executableName, const QString& windowTitle, const QString& executablePath,
                           Platform::X11::WindowId window = 0);
    // Drops the profile and its icon file, and saves.
    void Remove(const GameProfilePtr& profile);
    // Saves a snapshot of the list now, after the saves requested before.
    void SaveInBackground();
    // Blocks until every requested save has been written (exit, tests).
    void WaitForPendingSaves();

    Helpers::ObservableCollectionEx<GameProfilePtr>& Games() { return m_games; }
    const QString& Folder() const { return m_options.Folder; }
    QString IconFolder() const;
    // Applies defaults by executable name (lower case) to every profile the user did not edit,
    // keeps them for later profiles, and saves.
    void StoreDefaults(std::map<QString, Utils::Gateway::GameDefaults> defaults);
    // The map of a gateway answer; throws InvalidData when an executable is named twice.
    static std::map<QString, Utils::Gateway::GameDefaults> DefaultsMap(const Utils::Gateway::GameDefaultsResponse& response);

private:
    struct SaveState;
    void ApplyDefaults(GameProfile& profile) const;
    Platform::Task<void> CaptureIconAsync(GameProfilePtr profile, Platform::X11::WindowId window, QString executablePath);
    static Platform::Task<void> FetchDefaultsAsync(DefaultsSource source, Platform::IClock* clock, UiPoster post,
                                                   std::shared_ptr<GamesService*> self);

    Options m_options;
    Helpers::ObservableCollectionEx<GameProfilePtr> m_games;
    std::optional<std::map<QString, Utils::Gateway::GameDefaults>> m_defaults;
    std::shared_ptr<SaveState> m_saves;
    // Null once the service is gone; background work checks it on the UI thread.
    std::shared_ptr<GamesService*> m_self;
};

}  // namespace Lexiwand::Core::Games
