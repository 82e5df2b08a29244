/*
 * Answers the web view's requests for the article scheme, choosing by host between pages held in
 * memory, files of the assets folder and files of registered dictionaries. A page must be added
 * before its address is loaded and stays until RemovePage; dictionaries are held weakly, so they
 * can be served only while someone else keeps their resources alive. Pages and assets are answered
 * at once, dictionary files after an asynchronous read.
 */
#include "Lookups/Rendering/ArticleSchemeHandler.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/PathGuard.h"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

namespace Lexiwand::Lookups::Rendering {

namespace Hosts = Core::Dictionaries::Engine::ArticleHosts;

namespace {
// Assets are the program's own small files (styles, icons).
constexpr qint64 kMaxAssetBytes = 4 * 1024 * 1024;

// The buffer shares the byte array's data by reference count, so removing a page while its reply
// is being read does not pull the bytes away.
void Reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes) {
    auto* buffer = new QBuffer(job);  // lives as long as the request
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}
}  // namespace

ArticleSchemeHandler::ArticleSchemeHandler(QString assetsFolder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_assetsFolder(std::move(assetsFolder)) {}

QUrl ArticleSchemeHandler::AddPage(QByteArray html) {
    // Numbers are not reused, so the address of a removed page cannot show a later one.
    const quint64 number = m_nextPage++;
    m_pages.emplace(number, std::move(html));
    return QUrl(Hosts::Base(Hosts::kPageHost) + QString::number(number));
}

void ArticleSchemeHandler::RemovePage(const QUrl& url) {
    bool ok = false;
    // Drops the leading slash: the path /7 gives page 7. A path that is not a number removes
    // nothing.
    const quint64 number = url.path().mid(1).toULongLong(&ok);
    if (ok) m_pages.erase(number);
}

// Drops entries whose resources are gone, then adds without replacing: two views of one dictionary
// each have an entry, and closing one leaves the other to answer requests.
void ArticleSchemeHandler::AddDictionary(const std::shared_ptr<ArticleResources>& resources) {
    for (auto it = m_dictionaries.begin(); it != m_dictionaries.end();)
        it = it->second.expired() ? m_dictionaries.erase(it) : std::next(it);
    m_dictionaries.emplace(resources->Identifier(), resources);
}

// Returns the first entry still alive, as an owning pointer, so the resources last through the
// read even if their view closes; null when none is left.
std::shared_ptr<ArticleResources> ArticleSchemeHandler::Dictionary(const QString& identifier) {
    const auto [first, last] = m_dictionaries.equal_range(identifier);
    for (auto it = first; it != last; ++it)
        if (auto resources = it->second.lock()) return resources;
    return nullptr;
}

void ArticleSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString host = job->requestUrl().host();
    if (host == Hosts::kPageHost)
        AnswerPage(job);
    else if (host == Hosts::kAssetHost)
        AnswerAsset(job);
    else if (host == Hosts::kFileHost || host == Hosts::kAudioHost || host == Hosts::kVideoHost)
        AnswerDictionaryFile(job);
    else
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

void ArticleSchemeHandler::AnswerPage(QWebEngineUrlRequestJob* job) {
    bool ok = false;
    const quint64 number = job->requestUrl().path().mid(1).toULongLong(&ok);
    const auto it = ok ? m_pages.find(number) : m_pages.end();
    if (it == m_pages.end()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    Reply(job, QByteArrayLiteral("text/html"), it->second);
}

void ArticleSchemeHandler::AnswerAsset(QWebEngineUrlRequestJob* job) {
    const QString relative = job->requestUrl().path(QUrl::FullyDecoded).mid(1);
    const QString path = Core::Dictionaries::Engine::PathGuard::ResolveFileInside(m_assetsFolder, relative);
    QFile file(path);
    // The size is checked before readAll, so an oversized file is not loaded; an empty resolved
    // path counts as not found.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxAssetBytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Only the extension decides the type; the content is not examined.
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
    Reply(job, type, file.readAll());
}

void ArticleSchemeHandler::AnswerDictionaryFile(QWebEngineUrlRequestJob* job) {
    // lexiwand://file/<percent-encoded key>/<path>
    const QString encoded = job->requestUrl().toString(QUrl::FullyEncoded);
    const QString key = ArticleResources::DictionaryOf(job->requestUrl());
    auto resources = key.isEmpty() ? nullptr : Dictionary(key);
    if (!resources) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    Platform::FireAndForget(AnswerResourceAsync(job, std::move(resources), encoded),
                            QStringLiteral("ArticleSchemeHandler.Resource"));
}

Platform::Task<void> ArticleSchemeHandler::AnswerResourceAsync(QPointer<QWebEngineUrlRequestJob> job,
                                                               std::shared_ptr<ArticleResources> resources,
                                                               QString url) {
    // Declared outside the try block so that a failed read reaches the same check as an empty
    // answer and the request is still failed instead of being left open.
    ArticleResources::Resource answer;
    try {
        answer = co_await resources->GetAsync(url);
    } catch (...) {
        // A damaged file answers nothing, like a missing one.
        answer = {};
    }
    // The web engine may delete the job during the read, for instance when the page closes; the
    // guarded pointer is then null and there is nobody to answer.
    if (!job) co_return;
    if (answer.Data.isEmpty() || answer.Type.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        co_return;
    }
    Reply(job, answer.Type.toLatin1(), answer.Data);
}

}  // namespace Lexiwand::Lookups::Rendering
