/*
 * Sends actions as JSON to AnkiConnect on the loopback address and turns the replies into typed
 * results. A public call fills the parameters its action needs and awaits InvokeJsonAsync, which
 * posts them over the HTTP client shared by port, reports a failed connection as ConnectionLost
 * and unwraps the reply. AnkiConnectJson then converts the JSON. The coroutines take their
 * arguments by value, so each frame owns them while it is suspended.
 */
#include "Core/SavedWords/Sync/AnkiConnectClient.h"

#include "AnkiPackage/AnkiCollection.h"
#include "Core/SavedWords/Sync/AnkiConnectJson.h"
#include "Utils/Gateway/Client/GatewayHttpClient.h"

#include <QUrl>

#include <mutex>
#include <unordered_map>

namespace Lexiwand::Core::SavedWords::Sync {

using nlohmann::json;
using Platform::CancellationToken;
using Platform::Task;

namespace {

// The process's pooled HTTP client for each port that was used: direct, no overall limit,
// redirects not followed. Never released.
std::shared_ptr<Utils::Gateway::GatewayHttpClient> SharedHttpClient(int port) {
    static std::mutex lock;
    static std::unordered_map<int, std::shared_ptr<Utils::Gateway::GatewayHttpClient>> clients;
    // Held over both lookup and creation, so concurrent first calls for one port cannot create two
    // clients.
    std::lock_guard guard(lock);
    // operator[] inserts an empty pointer for a new port. Should Create throw, the entry stays
    // empty and the next call tries again.
    auto& client = clients[port];
    if (!client) {
        Utils::Gateway::GatewayRoute route;
        route.BaseAddress = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        route.UseProxy = false;
        Utils::Gateway::GatewayHttpOptions options;
        options.RequestLimit = Platform::Duration::zero();
        // 1 << 30 is 1 GiB of reply. Base64 spends 4 characters on 3 bytes, so the largest file
        // that fits is a little under 768 MiB.
        options.MaxBodyBytes = int64_t(1) << 30;  // media files come back as Base64
        client = Utils::Gateway::GatewayHttpClient::Create(route, {{"Content-Type", "application/json"}}, options,
                                                           Platform::IClock::System());
    }
    return client;
}

// A media name goes into Anki's media folder as it is: one plain file name only.
void CheckMediaName(const QString& name) {
    if (!AnkiPackage::AnkiCollection::IsSafeMediaFileName(name))
        throw Platform::ArgumentError(QStringLiteral("Not a plain media file name: ") + name);
}

// Adding and removing tags take the same parameters; several tags go into the one string,
// separated by spaces.
AnkiConnectParams NotesAndTags(std::vector<int64_t> noteIds, QString tags) {
    AnkiConnectParams params;
    params.Notes = std::move(noteIds);
    params.Tags = std::move(tags);
    return params;
}

// The unwrapped result of one call.
Task<json> InvokeJsonAsync(int port, QString action, std::optional<AnkiConnectParams> params,
                           CancellationToken token) {
    Utils::Gateway::GatewayHttpRequest request;
    request.Method = "POST";
    request.Path = QStringLiteral("/");
    request.Body = AnkiConnectRequest{std::move(action), AnkiConnectRequest::kApiVersion, std::move(params)}.ToJson();
    auto http = SharedHttpClient(port);
    Utils::Gateway::GatewayHttpAnswer answer;
    try {
        answer = co_await http->SendAsync(std::move(request), Utils::Gateway::AnswerCompletion::WholeBody, token);
    } catch (const Platform::HttpRequestException& e) {
        // An exception that carries a status passes unchanged; status 0 is treated as a lost
        // connection, with the caught exception kept as the cause.
        if (e.StatusCode() != 0) throw;
        throw AnkiConnectException(AnkiConnectStatus::ConnectionLost, e.Message(), std::current_exception());
    } catch (const Platform::IoError& e) {
        throw AnkiConnectException(AnkiConnectStatus::ConnectionLost, e.Message(), std::current_exception());
    }
    // Thrown outside the try block, so it keeps its status and is not turned into ConnectionLost.
    // ProbeAsync looks at that status.
    if (!answer.IsSuccess())
        throw Platform::HttpRequestException(
            QStringLiteral("AnkiConnect answered with HTTP status %1.").arg(answer.Status),
            Platform::HttpRequestError::Unknown, answer.Status);
    co_return AnkiConnectJson::UnwrapResult(answer.Body);
}

}  // namespace

// The clock is kept as a pointer and must outlive the client. It serves only the probe's limit;
// the shared HTTP client runs on the system clock.
AnkiConnectClient::AnkiConnectClient(int port, Platform::IClock& clock) : m_port(port), m_clock(&clock) {
    if (port < 0 || port > 65535)
        throw Platform::ArgumentError(QStringLiteral("invalid address: port %1 is not a TCP port").arg(port));
}

// Gives Ready when permission is granted, PermissionDenied for another answer, and NotReachable
// when the connection fails, the HTTP status is an error or the limit runs out. Other failures and
// the caller's own cancellation are thrown.
Task<AnkiConnectStatus> AnkiConnectClient::ProbeAsync(CancellationToken token) {
    auto scope = Platform::CancellationTokenSource::CreateLinkedTokenSource({token});
    // The linked source ends on the caller's token or on the limit, whichever comes first. The
    // limit is set here because the HTTP client has no overall one.
    scope.CancelAfter(kProbeLimit, *m_clock);
    try {
        const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("requestPermission"), std::nullopt,
                                                     scope.Token());
        const std::optional<QString> permission = AnkiConnectJson::ToPermission(result);
        // A reply without a permission is an empty optional, which is unequal to "granted" and so
        // counts as denied.
        co_return permission == QStringLiteral("granted") ? AnkiConnectStatus::Ready
                                                          : AnkiConnectStatus::PermissionDenied;
    } catch (const AnkiConnectException& e) {
        if (e.Status() != AnkiConnectStatus::ConnectionLost) throw;
    } catch (const Platform::HttpRequestException& e) {
        if (e.StatusCode() == 0) throw;
    } catch (const Platform::OperationCanceled&) {
        // Both kinds of cancellation land here, and the caller's token tells them apart: if it is
        // not cancelled, the limit ran out and the probe ends as NotReachable.
        if (token.IsCancellationRequested()) throw;
    }
    co_return AnkiConnectStatus::NotReachable;
}

// Hands over the path, not the bytes, so Anki must be able to open the file itself.
Task<void> AnkiConnectClient::ImportPackageAsync(QString path, CancellationToken token) {
    AnkiConnectParams params;
    params.Path = std::move(path);
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("importPackage"), std::move(params), token);
    // Anything but true counts as rejected, an empty optional included.
    if (AnkiConnectJson::ToOptionalBool(result) != true)
        throw AnkiConnectException(AnkiConnectStatus::Rejected, QStringLiteral("importPackage returned false"));
}

Task<QStringList> AnkiConnectClient::GetDeckNamesAsync(CancellationToken token) {
    co_return AnkiConnectJson::ToStrings(
        co_await InvokeJsonAsync(m_port, QStringLiteral("deckNames"), std::nullopt, token));
}

Task<std::vector<int64_t>> AnkiConnectClient::FindNotesAsync(QString query, CancellationToken token) {
    AnkiConnectParams params;
    params.Query = std::move(query);
    co_return AnkiConnectJson::ToIds(co_await InvokeJsonAsync(m_port, QStringLiteral("findNotes"), params, token));
}

Task<std::vector<AnkiNoteInfo>> AnkiConnectClient::GetNotesInfoAsync(std::vector<int64_t> noteIds,
                                                                     CancellationToken token) {
    AnkiConnectParams params;
    params.Notes = std::move(noteIds);
    co_return AnkiConnectJson::ToNoteInfos(
        co_await InvokeJsonAsync(m_port, QStringLiteral("notesInfo"), params, token));
}

Task<void> AnkiConnectClient::AddTagsAsync(std::vector<int64_t> noteIds, QString tags, CancellationToken token) {
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("addTags"),
                                                 NotesAndTags(std::move(noteIds), std::move(tags)), token);
    // The converted value is dropped: unlike in ImportPackageAsync, no check for true follows.
    AnkiConnectJson::ToOptionalBool(result);
}

Task<void> AnkiConnectClient::RemoveTagsAsync(std::vector<int64_t> noteIds, QString tags, CancellationToken token) {
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("removeTags"),
                                                 NotesAndTags(std::move(noteIds), std::move(tags)), token);
    AnkiConnectJson::ToOptionalBool(result);
}

// Opens Anki's browser on the query. The ids returned are those of cards, whereas FindNotesAsync
// returns note ids.
Task<std::vector<int64_t>> AnkiConnectClient::BrowseAsync(QString query, CancellationToken token) {
    AnkiConnectParams params;
    params.Query = std::move(query);
    co_return AnkiConnectJson::ToIds(co_await InvokeJsonAsync(m_port, QStringLiteral("guiBrowse"), params, token));
}

Task<void> AnkiConnectClient::UpdateModelTemplatesAsync(QString noteTypeName,
                                                        std::map<QString, AnkiModelTemplate> templates,
                                                        CancellationToken token) {
    AnkiConnectParams params;
    params.Model = AnkiModelUpdate{std::move(noteTypeName), std::move(templates)};
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("updateModelTemplates"), params, token);
    AnkiConnectJson::ToOptionalBool(result);
}

// The name is checked before a request goes out. An empty optional means there is no such file; a
// file of zero bytes comes back as an empty array instead.
Task<std::optional<QByteArray>> AnkiConnectClient::RetrieveMediaFileAsync(QString fileName, CancellationToken token) {
    CheckMediaName(fileName);
    AnkiConnectParams params;
    params.Filename = std::move(fileName);
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("retrieveMediaFile"), params, token);
    if (!result.is_string()) co_return std::nullopt;  // false: Anki has no such file
    const std::string& text = result.get_ref<const std::string&>();
    // By default Qt skips characters that are not Base64, which would yield damaged media without
    // notice; aborting turns them into an error.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw Platform::FormatError(QStringLiteral("AnkiConnect sent a media file that is not Base64."));
    co_return std::move(*decoded);
}

Task<void> AnkiConnectClient::StoreMediaFileAsync(QString fileName, QByteArray bytes, CancellationToken token) {
    CheckMediaName(fileName);
    AnkiConnectParams params;
    params.Filename = std::move(fileName);
    // JSON cannot carry raw bytes. Base64 is plain ASCII, so fromLatin1 keeps it unchanged; 3 MB
    // of media becomes 4 MB of text.
    params.Data = QString::fromLatin1(bytes.toBase64());
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("storeMediaFile"), params, token);
    AnkiConnectJson::ToOptionalString(result);
}

// The request has no overall limit, so the token is the caller's means to stop waiting for a long
// sync.
Task<void> AnkiConnectClient::SyncToAnkiWebAsync(CancellationToken token) {
    const json result = co_await InvokeJsonAsync(m_port, QStringLiteral("sync"), std::nullopt, token);
    AnkiConnectJson::ToOptionalBool(result);
}

}  // namespace Lexiwand::Core::SavedWords::Sync
