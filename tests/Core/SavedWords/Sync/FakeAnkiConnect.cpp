/*
 * Serves a small in-memory Anki collection over HTTP from a thread of its own, so that code which
 * talks to AnkiConnect can be tested without Anki. Bytes arrive in the worker's OnData, which cuts
 * out one request and passes it to Handle. Handle records the request, lets a hook answer first
 * and otherwise asks Answer, whose reply goes back through Reply. The test thread and the server
 * thread share the collection, the request list and the hook, guarded by one non-recursive mutex.
 * Answer and Import expect that mutex to be held already and do not take it themselves.
 */
#include "FakeAnkiConnect.h"

#include "../../../AnkiPackage/PackageTestSupport.h"
#include "support/HttpRequestHead.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <future>

namespace Lexiwand::Testing {

using nlohmann::json;

namespace {

std::string U(const QString& s) { return s.toStdString(); }
// Yields a null string for anything but a JSON string, so a missing or mistyped parameter reads as
// empty and does not throw.
QString Q(const json& j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

json Ok(json result) { return json{{"result", std::move(result)}, {"error", nullptr}}; }
json Error(const char* message) { return json{{"result", nullptr}, {"error", message}}; }

// Compares whole tags without regard to case: "Verb" matches "verb" but not "verb::irregular".
bool HasTag(const FakeAnkiNote& note, const QString& tag) {
    for (const QString& t : note.Tags)
        if (t.compare(tag, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// A body that was not a JSON object gives a null string, which matches none of the actions in
// Answer.
QString FakeAnkiRequest::Action() const { return Json.is_object() ? Q(Json.value("action", json())) : QString(); }

struct FakeAnkiConnect::Worker : QObject {
    FakeAnkiConnect* fake = nullptr;
    QTcpServer* server = nullptr;

    // Must run on the worker's thread, because the server and its sockets belong to the thread
    // that creates them. Port 0 lets the system pick a free port, so several fakes can run side by
    // side. The promise is fulfilled last, once the server listens and its handler is connected.
    void Start(std::promise<int>& port) {
        server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, 0);
        connect(server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                socket->setParent(this);
                // Each connection gets its own buffer, kept alive by the lambda that captures it,
                // since a request may arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { OnData(socket, *buffer); });
            }
        });
        port.set_value(server->serverPort());
    }

    // Runs once per arriving piece and returns without an answer until the head and the whole body
    // are there; the buffer keeps what came so far.
    void OnData(QTcpSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const HttpRequestHead head = HttpRequestHead::Parse(buffer.left(end));
            // A request without the header counts as having no body.
            const qsizetype length = head.Headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line that ends the head. With the head ending at 80 and a length
            // of 20, nothing happens until 104 bytes are in.
            if (buffer.size() < end + 4 + length) return;
            FakeAnkiRequest request{head.Path, head.Headers, buffer.mid(end + 4, length), json()};
            buffer.remove(0, end + 4 + length);
            // With exceptions turned off, bad JSON comes back as a "discarded" value; it is turned
            // into a plain null so that hooks and Answer can test it like any other value.
            request.Json = json::parse(request.Body.constBegin(), request.Body.constEnd(), nullptr, false);
            if (request.Json.is_discarded()) request.Json = json();
            Reply(socket, fake->Handle(request));
            return;  // one request per connection
        }
    }

    // Stall is checked before Drop, so a reply with both set leaves the connection open and
    // silent.
    static void Reply(QTcpSocket* socket, const FakeAnkiReply& reply) {
        if (reply.Stall) return;
        if (reply.Drop) {
            socket->abort();
            return;
        }
        // AnkiConnect answers once per connection and closes it.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.Status) +
                          " Fake\r\nContent-Type: application/json\r\nConnection: close\r\n";
        // A redirect needs a target; clients that follow it are sent away from this server.
        if (reply.Status >= 300 && reply.Status < 400) head += "Location: http://127.0.0.1:1/\r\n";
        head += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n\r\n";
        socket->write(head + reply.Body);
        // Closes only after the pending bytes are written, unlike the abort above, which discards
        // them.
        socket->disconnectFromHost();
    }
};

FakeAnkiConnect::FakeAnkiConnect() : m_thread(std::make_unique<QThread>()) {
    m_worker = new Worker;
    m_worker->fake = this;
    m_worker->moveToThread(m_thread.get());
    // The worker lives on the other thread, so it is deleted there as that thread finishes, not by
    // the destructor. Its server and sockets are its children and go with it.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    std::promise<int> port;
    // The call is queued to the worker's thread. The promise is a local captured by reference,
    // which holds because the next line blocks until Start has set it.
    QMetaObject::invokeMethod(m_worker, [this, &port] { m_worker->Start(port); });
    m_port = port.get_future().get();
}

FakeAnkiConnect::~FakeAnkiConnect() {
    // Ends the event loop and then waits, so no request can still be running in Handle when the
    // members are destroyed.
    m_thread->quit();
    m_thread->wait();
}

// Returns a copy, so the caller can go through it without the lock while new requests come in.
QList<FakeAnkiRequest> FakeAnkiConnect::Requests() const {
    std::lock_guard guard(m_lock);
    return m_requests;
}

// Takes the lock through Requests, so calling it while holding Lock() would deadlock.
QStringList FakeAnkiConnect::Actions() const {
    QStringList out;
    for (const FakeAnkiRequest& r : Requests()) out.append(r.Action());
    return out;
}

// Counts from the next request on; one already in Handle keeps the hook it has copied.
void FakeAnkiConnect::SetHook(std::function<std::optional<FakeAnkiReply>(const FakeAnkiRequest&)> hook) {
    std::lock_guard guard(m_lock);
    m_hook = std::move(hook);
}

void FakeAnkiConnect::AddNote(FakeAnkiNote note) {
    std::lock_guard guard(m_lock);
    // An id of 0 asks for the next free number, counted up from 1000; any other id is kept as
    // given.
    if (note.Id == 0) note.Id = m_nextNoteId++;
    Notes.append(std::move(note));
}

FakeAnkiReply FakeAnkiConnect::Handle(const FakeAnkiRequest& request) {
    std::function<std::optional<FakeAnkiReply>(const FakeAnkiRequest&)> hook;
    {
        // The request is recorded before the hook runs, so a hook that calls Requests() finds its
        // own request last unless another thread changes the list. The hook is copied out and
        // called without the lock, which lets it use the locking methods without deadlock.
        std::lock_guard guard(m_lock);
        m_requests.append(request);
        hook = m_hook;
    }
    // An empty optional from the hook means "not mine", and the collection answers.
    if (hook)
        if (std::optional<FakeAnkiReply> reply = hook(request)) return *reply;
    std::lock_guard guard(m_lock);
    FakeAnkiReply reply;
    const std::string body = Answer(request).dump();
    reply.Body = QByteArray(body.data(), qsizetype(body.size()));
    return reply;
}

// Needs the lock held, as Handle does, because it reads and changes the collection directly. A
// request that is not an object, or that does not ask for version 6, gets an error before its
// action is looked at.
json FakeAnkiConnect::Answer(const FakeAnkiRequest& request) {
    if (!request.Json.is_object() || request.Json.value("version", 0) != 6) return Error("bad request");
    const QString action = request.Action();
    const json params = request.Json.value("params", json::object());
    // Returns pointers into Notes in the order of the ids, leaving out unknown ones. They hold
    // only until Notes grows or shrinks.
    auto notesOf = [&](const json& ids) {
        QList<FakeAnkiNote*> out;
        for (const json& id : ids)
            for (FakeAnkiNote& note : Notes)
                if (note.Id == id.get<int64_t>()) out.append(&note);
        return out;
    };
    if (action == QLatin1String("requestPermission")) {
        // Without permission the answer carries no version or key information.
        if (Permission != QLatin1String("granted")) return Ok(json{{"permission", U(Permission)}});
        return Ok(json{{"permission", "granted"}, {"requireApiKey", false}, {"version", 6}});
    }
    if (action == QLatin1String("deckNames")) {
        json out = json::array();
        for (const QString& deck : Decks) out.push_back(U(deck));
        return Ok(out);
    }
    if (action == QLatin1String("findNotes") || action == QLatin1String("guiBrowse")) {
        const QString query = Q(params.value("query", json()));
        json out = json::array();
        for (const FakeAnkiNote& note : Notes) {
            // Two forms of query are understood: "tag:verb" compares "verb" with the tags, and
            // note:"Basic" must equal the whole query, quotes included. Other queries find
            // nothing.
            const bool match = query.startsWith(QLatin1String("tag:"))
                                   ? HasTag(note, query.mid(4))
                                   : query == QStringLiteral("note:\"%1\"").arg(note.NoteType);
            if (match) out.push_back(note.Id);
        }
        return Ok(out);
    }
    if (action == QLatin1String("notesInfo")) {
        json out = json::array();
        for (const json& id : params.value("notes", json::array())) {
            // Ids are looked up one at a time so that the answer keeps one element per id, in the
            // same order, even where a note is unknown.
            const QList<FakeAnkiNote*> found = notesOf(json::array({id}));
            if (found.isEmpty()) {
                out.push_back(json::object());  // as AnkiConnect answers for an unknown id
                continue;
            }
            FakeAnkiNote* note = found.front();
            json fields = json::object();
            // Numbers the fields in the map's key order, so "Back" gets 0 and "Front" gets 1.
            int order = 0;
            for (auto it = note->Fields.begin(); it != note->Fields.end(); ++it)
                fields[U(it.key())] = json{{"value", U(it.value())}, {"order", order++}};
            json tags = json::array();
            for (const QString& tag : note->Tags) tags.push_back(U(tag));
            out.push_back(json{{"noteId", note->Id}, {"modelName", U(note->NoteType)}, {"tags", tags}, {"fields", fields}});
        }
        return Ok(out);
    }
    if (action == QLatin1String("addTags") || action == QLatin1String("removeTags")) {
        // Tags come as one string: "a b" means the two tags "a" and "b", and repeated spaces add
        // no empty tag.
        const QStringList tags = Q(params.value("tags", json())).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (FakeAnkiNote* note : notesOf(params.value("notes", json::array())))
            for (const QString& tag : tags) {
                // A tag already there in another case is not added again.
                if (action == QLatin1String("addTags") && !HasTag(*note, tag)) note->Tags.append(tag);
                if (action == QLatin1String("removeTags"))
                    note->Tags.removeIf([&](const QString& t) { return t.compare(tag, Qt::CaseInsensitive) == 0; });
            }
        return Ok(nullptr);
    }
    if (action == QLatin1String("retrieveMediaFile")) {
        const QString name = Q(params.value("filename", json()));
        // A missing file is answered with false as a successful result, not with an error.
        if (!Media.contains(name)) return Ok(false);
        return Ok(Media.value(name).toBase64().toStdString());
    }
    if (action == QLatin1String("storeMediaFile")) {
        const QString name = Q(params.value("filename", json()));
        // A file of the same name is replaced.
        Media[name] = QByteArray::fromBase64(Q(params.value("data", json())).toLatin1());
        return Ok(U(name));
    }
    // Import runs inside this call and therefore under the same lock.
    if (action == QLatin1String("importPackage")) return Import(Q(params.value("path", json())));
    if (action == QLatin1String("updateModelTemplates") || action == QLatin1String("sync")) return Ok(nullptr);
    return Error("unsupported action");
}

// Reads the package as Anki's importer would: notes matched by GUID are updated, others added
// (keeping their id when free); decks and media are added.
json FakeAnkiConnect::Import(const QString& path) {
    const std::vector<ZipEntry> entries = ReadZip(path);
    if (entries.empty()) return Error("not a package");
    // Query takes a path, so the database is unpacked to disk; the folder vanishes when this
    // method returns.
    QTemporaryDir dir;
    json mediaMap = json::object();
    QHash<QString, QByteArray> files;
    for (const ZipEntry& entry : entries) {
        if (entry.name == QLatin1String("collection.anki21")) {
            // Scoped to this branch, so the file is flushed and closed before Query reads it.
            QFile out(dir.filePath(QStringLiteral("collection.anki21")));
            if (!out.open(QIODevice::WriteOnly)) return Error("cannot unpack");
            out.write(entry.data);
        } else if (entry.name == QLatin1String("media")) {
            mediaMap = json::parse(entry.data.constBegin(), entry.data.constEnd());
        } else {
            files.insert(entry.name, entry.data);
        }
    }
    const QString database = dir.filePath(QStringLiteral("collection.anki21"));
    const QVariantList col = Query(database, QStringLiteral("SELECT models, decks FROM col")).value(0);
    const json models = json::parse(col.value(0).toString().toStdString());
    const json decks = json::parse(col.value(1).toString().toStdString());
    for (const auto& [id, deck] : decks.items())
        if (!Decks.contains(Q(deck["name"]))) Decks.append(Q(deck["name"]));
    // A note has no deck of its own here; it takes the deck of its card with the lowest ord.
    const auto rows = Query(database, QStringLiteral(
        "SELECT n.id, n.guid, n.mid, n.flds, n.tags, (SELECT did FROM cards WHERE nid = n.id ORDER BY ord LIMIT 1), n.mod "
        "FROM notes n"));
    for (const QVariantList& row : rows) {
        const json& model = models.at(row[2].toString().toStdString());
        // Field values are stored in one string split by the 0x1f character. Their positions
        // follow the note type's "flds", so "cat", 0x1f, "chat" with Front and Back gives Front
        // "cat" and Back "chat". A missing value becomes empty.
        const QStringList values = row[3].toString().split(QChar(0x1f));
        FakeAnkiNote incoming;
        incoming.Id = row[0].toLongLong();
        incoming.Guid = row[1].toString();
        incoming.NoteType = Q(model["name"]);
        incoming.Tags = row[4].toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        incoming.Deck = Q(decks.at(row[5].toString().toStdString())["name"]);
        incoming.Mod = row[6].toLongLong();
        incoming.NoteTypeId = row[2].toLongLong();
        for (size_t i = 0; i < model["flds"].size(); ++i)
            incoming.Fields[Q(model["flds"][i]["name"])] = values.value(qsizetype(i));
        // Rows added earlier in this loop are searched too, so a GUID repeated within the package
        // follows the update rule below.
        auto existing = std::find_if(Notes.begin(), Notes.end(), [&](const FakeAnkiNote& n) { return n.Guid == incoming.Guid; });
        if (existing != Notes.end()) {
            // Anki's importer: only a newer note of the same note type replaces the fields; its
            // cards stay in their decks.
            if (existing->Mod < incoming.Mod && existing->NoteTypeId == incoming.NoteTypeId) {
                existing->Fields = incoming.Fields;
                existing->Mod = incoming.Mod;
            }
            continue;
        }
        // The id belongs to a note with another GUID, so this one gets a fresh id and both are
        // kept.
        if (std::any_of(Notes.begin(), Notes.end(), [&](const FakeAnkiNote& n) { return n.Id == incoming.Id; }))
            incoming.Id = m_nextNoteId++;
        Notes.append(std::move(incoming));
    }
    // The media entry maps archive names to file names: with {"0": "cat.mp3"} the bytes of entry
    // "0" are stored as "cat.mp3".
    for (const auto& [number, name] : mediaMap.items()) Media[Q(name)] = files.value(QString::fromStdString(number));
    // Reached only when the import went through, so packages refused above are not counted.
    ++ImportCount;
    return Ok(true);
}

}  // namespace Lexiwand::Testing
