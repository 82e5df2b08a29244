#pragma once
// Talks to a running Anki through the AnkiConnect add-on: JSON over plain HTTP to 127.0.0.1 on
// the given port, API version 6, one POST to "/" per action. The client holds only its port, so
// make one per operation and a changed port takes effect at once. All clients share one pooled
// HTTP client (no proxy, no redirects followed, no overall time limit; the probe stops after 5 s).
//
// Failures of every call:
// - transport failure (refused, reset, closed early): AnkiConnectException ConnectionLost with
//   the transport's message;
// - HTTP status outside 200-299 (a redirect too): Platform::HttpRequestException with the status;
// - body JSON null: AnkiConnectException Rejected "empty response"; a non-null "error":
//   Rejected with that text;
// - a body that is not JSON, or a result of another JSON type: AnkiConnectJsonException;
// - cancellation: Platform::OperationCanceled.
// Calls may run concurrently on any thread; the awaiting coroutine continues in its own context.

#include "Core/SavedWords/Sync/AnkiConnectException.h"
#include "Core/SavedWords/Sync/AnkiConnectRequest.h"
#include "Core/SavedWords/Sync/AnkiConnectStatus.h"
#include "Core/SavedWords/Sync/AnkiNoteInfo.h"
#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/Exceptions.h"
#include "Platform/Task.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Sync {

// An AnkiConnect answer that is not JSON, or whose result has another JSON type than the action's.
LEXIWAND_EXCEPTION(AnkiConnectJsonException, Platform::InvalidData);

class AnkiConnectClient {
public:
    static constexpr int kDefaultPort = 8765;
    static constexpr std::chrono::seconds kProbeLimit{5};

    // Throws Platform::ArgumentError ("invalid address") for a port outside 0…65535.
    explicit AnkiConnectClient(int port, Platform::IClock& clock = Platform::IClock::System());

    int Port() const { return m_port; }

    // "requestPermission": Ready when granted, PermissionDenied for any other answer,
    // NotReachable when nothing answers within 5 s, on a transport failure or an HTTP status
    // error. An error reply (Rejected), unreadable JSON and the caller's cancellation are thrown.
    Platform::Task<AnkiConnectStatus> ProbeAsync(Platform::CancellationToken token);

    // Anything but a true result throws Rejected "importPackage returned false".
    Platform::Task<void> ImportPackageAsync(QString path, Platform::CancellationToken token);
    Platform::Task<QStringList> GetDeckNamesAsync(Platform::CancellationToken token);
    Platform::Task<std::vector<int64_t>> FindNotesAsync(QString query, Platform::CancellationToken token);
    Platform::Task<std::vector<AnkiNoteInfo>> GetNotesInfoAsync(std::vector<int64_t> noteIds,
                                                                Platform::CancellationToken token);
    Platform::Task<void> AddTagsAsync(std::vector<int64_t> noteIds, QString tags, Platform::CancellationToken token);
    Platform::Task<void> RemoveTagsAsync(std::vector<int64_t> noteIds, QString tags,
                                         Platform::CancellationToken token);
    Platform::Task<std::vector<int64_t>> BrowseAsync(QString query, Platform::CancellationToken token);
    Platform::Task<void> UpdateModelTemplatesAsync(QString noteTypeName,
                                                   std::map<QString, AnkiModelTemplate> templates,
                                                   Platform::CancellationToken token);
    // The file's bytes, or none when Anki has no such file (it answers false). Names must be one
    // plain file name (no folder, no "..", no control characters): others throw ArgumentError.
    Platform::Task<std::optional<QByteArray>> RetrieveMediaFileAsync(QString fileName,
                                                                     Platform::CancellationToken token);
    Platform::Task<void> StoreMediaFileAsync(QString fileName, QByteArray bytes, Platform::CancellationToken token);
    Platform::Task<void> SyncToAnkiWebAsync(Platform::CancellationToken token);

private:
    int m_port;
    Platform::IClock* m_clock;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
