#pragma once
// A stand-in for Anki with the AnkiConnect add-on on a loopback port, on a thread of its own. It
// answers the actions the program uses as AnkiConnect 6 does ({"result": …, "error": …}) over a
// small collection: decks, notes (found by "note:" searches, tagged), media files and imported
// packages (read back from the .apkg). Every request is recorded; a hook can script any answer.
// It is as strict as Anki and AnkiConnect: an import updates a note only when the package's copy is
// newer ("mod") and of the same note type, a connection is closed after each answer, and
// notesInfo answers {} for an id it does not know.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace Lexiwand::Testing {

struct FakeAnkiNote {
    int64_t Id = 0;
    QString Guid;
    QString NoteType;
    QMap<QString, QString> Fields;
    QStringList Tags;
    QString Deck;
    int64_t Mod = 0;         // seconds; an import updates the note only with a newer one
    int64_t NoteTypeId = 0;  // an import updates the note only with the same one
};

struct FakeAnkiRequest {
    QByteArray Path;
    QHash<QByteArray, QByteArray> Headers;  // lower-case names
    QByteArray Body;
    nlohmann::json Json;  // null when the body is not JSON
    QString Action() const;
};

// What the hook answers instead of the collection.
struct FakeAnkiReply {
    int Status = 200;
    QByteArray Body;          // sent as is
    bool Drop = false;        // close the connection without an answer
    bool Stall = false;       // never answer
};

class FakeAnkiConnect {
public:
    FakeAnkiConnect();
    ~FakeAnkiConnect();

    int Port() const { return m_port; }

    // Collection state; lock-protected, read and change from any thread.
    QString Permission = QStringLiteral("granted");
    QStringList Decks{QStringLiteral("Default")};
    QList<FakeAnkiNote> Notes;
    QMap<QString, QByteArray> Media;
    int ImportCount = 0;

    std::mutex& Lock() const { return m_lock; }
    QList<FakeAnkiRequest> Requests() const;
    QStringList Actions() const;
    // Answers a request before the collection when it returns a reply (called on the server's thread).
    void SetHook(std::function<std::optional<FakeAnkiReply>(const FakeAnkiRequest&)> hook);
    void AddNote(FakeAnkiNote note);

    // What the collection answers (server's thread, under the lock).
    nlohmann::json Answer(const FakeAnkiRequest& request);
    // Records the request and answers it (server thread).
    FakeAnkiReply Handle(const FakeAnkiRequest& request);

    struct Worker;

private:
    nlohmann::json Import(const QString& path);

    mutable std::mutex m_lock;
    QList<FakeAnkiRequest> m_requests;
    std::function<std::optional<FakeAnkiReply>(const FakeAnkiRequest&)> m_hook;
    int64_t m_nextNoteId = 1000;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    int m_port = 0;
};

}  // namespace Lexiwand::Testing
