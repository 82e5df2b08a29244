/*
 * Keeps the game profiles in order of last use and mirrors them to disk. Resolve finds a profile
 * or creates one, which also starts an icon capture; a list it changed goes to SaveInBackground,
 * which hands a snapshot to the thread pool. Background work holds m_self, a shared pointer to a
 * pointer that the destructor nulls, and looks through it before touching the service. Gateway
 * defaults arrive later through StoreDefaults, which updates existing profiles and keeps the map
 * for new ones.
 */
#include "Core/Games/GamesService.h"

#include "Core/Games/GameIcons.h"
#include "Core/Games/GameRules.h"
#include "Helpers/NetworkFailure.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QDir>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

namespace Lexiwand::Core::Games {

using Utils::Gateway::GameDefaults;

// Saves in request order: each write happens under `write` and is skipped when a later snapshot
// was already written.
struct GamesService::SaveState {
    // Held during the file write and guards `written`. `counters` guards `requested` and `pending`
    // and is never held while writing, so requesting a save does not wait for the disk.
    std::mutex write;
    std::mutex counters;
    std::condition_variable idle;
    uint64_t requested = 0;
    uint64_t written = 0;
    // Jobs queued or running, including those that will skip their write.
    int pending = 0;
};

namespace {
// Set only by Instance(), so InstanceIfCreated() does not find a service constructed directly.
GamesService* s_instance = nullptr;
}

GamesService::GamesService(Options options)
    : m_options(std::move(options)), m_saves(std::make_shared<SaveState>()),
      m_self(std::make_shared<GamesService*>(this)) {
    // CaptureIconAsync calls the source without testing it, and calling an empty std::function
    // throws.
    if (!m_options.Icons) m_options.Icons = [](Platform::X11::WindowId window, const QString& path) {
        return GameIcons::Capture(window, path);
    };
    // Profiles are filled before they enter m_games, so observers of the list never see a
    // half-loaded one.
    std::vector<GameProfilePtr> profiles;
    for (const GameRecord& record : GameStore::Load(QDir(m_options.Folder).filePath(QLatin1String(GameStore::kFileName)))) {
        auto profile = std::make_shared<GameProfile>(record.ExecutableName);
        profile->SetDisplayName(record.DisplayName);
        profile->SetFocusOverlay(record.FocusOverlay);
        profile->SetFreezeMode(record.FreezeMode);
        profile->SetIconFile(record.IconFile);
        profile->SetIsUserModified(record.IsUserModified);
        profile->SetIcon(GameIcons::Load(IconFolder(), record.IconFile));
        profiles.push_back(std::move(profile));
    }
    m_games.AddRange(std::move(profiles));
    // The fetch is static and works on copies because its waits can outlast this service. The
    // clock is passed as a bare pointer and must live until the fetch ends.
    if (m_options.Defaults)
        Platform::FireAndForget(FetchDefaultsAsync(m_options.Defaults, m_options.Clock, m_options.PostToUi, m_self),
                                QStringLiteral("GamesService.FetchDefaults"));
}

GamesService::~GamesService() {
    *m_self = nullptr;
    // Queued jobs share ownership of the save state and do not touch this object; the wait makes
    // sure they have run before destruction ends.
    WaitForPendingSaves();
    if (s_instance == this) s_instance = nullptr;
}

GamesService& GamesService::Instance() {
    // Nothing here deletes the object, so saves still pending at exit need a call to
    // WaitForPendingSaves().
    static GamesService* instance = [] {
        Options options;
        options.Folder = Helpers::PackageHelper::LocalFolderPath();
        options.Defaults = [] { return Utils::Gateway::GatewayAPIService::EnsureAPI()->GetGameDefaults({}); };
        s_instance = new GamesService(std::move(options));
        return s_instance;
    }();
    return *instance;
}

GamesService* GamesService::InstanceIfCreated() {
    return s_instance;
}

QString GamesService::IconFolder() const {
    return QDir(m_options.Folder).filePath(QLatin1String(GameIcons::kFolderName));
}

GameProfilePtr GamesService::Resolve(const QString& executableName, const QString& windowTitle,
                                     const QString& executablePath, Platform::X11::WindowId window) {
    if (executableName.isEmpty() || GameRules::IsNeverListed(executableName)) return nullptr;
    for (int i = 0; i < m_games.Count(); ++i) {
        GameProfilePtr profile = m_games[i];
        if (profile->ExecutableName().compare(executableName, Qt::CaseInsensitive) != 0) continue;
        // With the list A, B, C, looking up C gives C, A, B and a save. Looking up A changes
        // nothing, so repeated lookups of the same game do not rewrite the file.
        if (i != 0) {
            m_games.Move(i, 0);
            SaveInBackground();
        }
        return profile;
    }
    auto profile = std::make_shared<GameProfile>(executableName);
    const QString title = GameRules::ShortenTitle(windowTitle);
    // A title of only spaces is trimmed to nothing, and the executable name stands in.
    profile->SetDisplayName(title.isEmpty() ? executableName : title);
    // Applied before the insert, so the first snapshot already holds the defaults.
    ApplyDefaults(*profile);
    m_games.Insert(0, profile);
    SaveInBackground();
    Platform::FireAndForget(CaptureIconAsync(profile, window, executablePath), QStringLiteral("GamesService.CaptureIcon"));
    return profile;
}

Platform::Task<void> GamesService::CaptureIconAsync(GameProfilePtr profile, Platform::X11::WindowId window,
                                                    QString executablePath) {
    // Everything needed later is copied before the first co_await; `this` may be gone when the
    // coroutine resumes.
    auto self = m_self;
    const IconSource icons = m_options.Icons;
    const QString folder = IconFolder();
    const QString name = profile->ExecutableName();
    QString file;
    try {
        file = co_await Platform::RunOnPool([icons, folder, name, window, executablePath] {
            return GameIcons::Store(folder, name, icons(window, executablePath));
        });
    } catch (...) {
        Platform::CrashReporting::CaptureMessage(Platform::MessageOf(std::current_exception()), Platform::ReportLevel::Info);
        co_return;
    }
    // The service is tested first because the list lookup goes through it. A profile removed
    // during the capture is left alone.
    if (!*self || file.isEmpty() || (*self)->m_games.IndexOf(profile) < 0) co_return;
    profile->SetIconFile(file);
    // Reads the stored file back, so the icon shown now is the one the constructor will load at
    // the next start.
    profile->SetIcon(GameIcons::Load(folder, file));
    (*self)->SaveInBackground();
}

void GamesService::Remove(const GameProfilePtr& profile) {
    if (!profile) return;
    m_games.Remove(profile);
    GameIcons::Delete(IconFolder(), profile->IconFile());
    SaveInBackground();
}

void GamesService::SaveInBackground() {
    std::vector<GameRecord> snapshot;
    // Profiles belong to the UI thread, so the job gets plain records and later edits cannot reach
    // its snapshot.
    for (const GameProfilePtr& profile : m_games) snapshot.push_back(GameRecord::Of(*profile));
    const QString path = QDir(m_options.Folder).filePath(QLatin1String(GameStore::kFileName));
    auto state = m_saves;
    uint64_t sequence = 0;
    {
        std::lock_guard guard(state->counters);
        // The count rises before the job is queued, so a wait that starts right after this call
        // cannot miss it.
        sequence = ++state->requested;
        ++state->pending;
    }
    QThreadPool::globalInstance()->start([state, path, snapshot = std::move(snapshot), sequence] {
        Platform::AlternateSignalStack::EnsureForCurrentThread();
        {
            std::lock_guard write(state->write);
            // Pool threads may take the lock out of order. If request 3 writes first, `written`
            // becomes 3 and requests 1 and 2 skip their older lists.
            if (sequence > state->written) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                GameStore::Save(path, snapshot);
                // Save swallows its errors, so this advances after a failed write as well.
                state->written = sequence;
            }
        }
        std::lock_guard guard(state->counters);
        if (--state->pending == 0) state->idle.notify_all();
    });
}

void GamesService::WaitForPendingSaves() {
    std::unique_lock guard(m_saves->counters);
    // Returns at once when nothing is pending; a save requested during the wait prolongs it.
    m_saves->idle.wait(guard, [this] { return m_saves->pending == 0; });
}

void GamesService::ApplyDefaults(GameProfile& profile) const {
    if (profile.IsUserModified() || !m_defaults) return;
    // The map's keys are lower case, so the name is lowered to match. A value absent from the
    // entry leaves the profile's own unchanged.
    const auto entry = m_defaults->find(profile.ExecutableName().toLower());
    if (entry == m_defaults->end()) return;
    if (entry->second.FocusOverlay) profile.SetFocusOverlay(*entry->second.FocusOverlay);
    // True gives Process and false gives None; an unedited profile set to Frame loses that mode
    // either way.
    if (entry->second.AutoPause)
        profile.SetFreezeMode(*entry->second.AutoPause ? GameFreezeMode::Process : GameFreezeMode::None);
}

std::map<QString, GameDefaults> GamesService::DefaultsMap(const Utils::Gateway::GameDefaultsResponse& response) {
    std::map<QString, GameDefaults> map;
    for (const GameDefaults& entry : response.Games) {
        if (!entry.ExecutableName || entry.ExecutableName->isEmpty()) continue;
        // "Game.exe" and "GAME.EXE" share one key and count as a duplicate. In the fetch this
        // throw makes the attempt fail like any other error.
        if (!map.emplace(entry.ExecutableName->toLower(), entry).second)
            throw Platform::InvalidData(QStringLiteral("The game defaults name %1 twice.").arg(*entry.ExecutableName));
    }
    return map;
}

void GamesService::StoreDefaults(std::map<QString, GameDefaults> defaults) {
    // Assigned before the loop because ApplyDefaults reads the member.
    m_defaults = std::move(defaults);
    for (const GameProfilePtr& profile : m_games) ApplyDefaults(*profile);
    SaveInBackground();
}

Platform::Task<void> GamesService::FetchDefaultsAsync(DefaultsSource source, Platform::IClock* clock, UiPoster post,
                                                      std::shared_ptr<GamesService*> self) {
    for (int attempt = 0; attempt < kDefaultsAttempts; ++attempt) {
        std::exception_ptr failure;
        try {
            const std::optional<Utils::Gateway::GameDefaultsResponse> response = co_await source();
            if (response) {
                auto map = std::make_shared<std::map<QString, GameDefaults>>(DefaultsMap(*response));
                // The service is checked when the closure runs, since it may be destroyed after
                // posting. The closure empties the shared map, so it must run only once.
                auto apply = [self, map] {
                    if (*self) (*self)->StoreDefaults(std::move(*map));
                };
                if (post) post(apply);
                else if (auto* dispatcher = Platform::AppHandles::AppDispatcherQueue()) dispatcher->Post(apply);
                co_return;
            }
        } catch (const Utils::Gateway::GatewayNotConfigured&) {
            co_return;  // a state, not a failure: nothing to fetch from
        } catch (...) {
            failure = std::current_exception();
        }
        // An attempt without an answer has no exception to report, but it still waits and tries
        // again.
        if (failure && !Helpers::NetworkFailure::IsExpected(failure))
            Platform::CrashReporting::CaptureMessage(QStringLiteral("Game defaults: ") + Platform::MessageOf(failure),
                                                     Platform::ReportLevel::Info);
        // With 60 seconds after each failed attempt, the third starts at least 120 seconds after
        // the first.
        co_await Platform::Delay(kDefaultsRetryDelay, {}, clock ? *clock : Platform::IClock::System());
        if (!*self) co_return;
    }
}

}  // namespace Lexiwand::Core::Games
