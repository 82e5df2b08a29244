/*
 * Fetches dictionary files by URL through a shared cache. GetAsync turns the URL into a key and
 * answers a hit at once; otherwise Read asks the source on the thread pool and stores what
 * qualifies. FileAsync builds a URL from a path and takes the same route, so both ways of asking
 * share the kept answers.
 */
#include "Lookups/Rendering/ArticleResources.h"

#include "Core/Dictionaries/Engine/ArticleHtml.h"

#include <QBuffer>
#include <QUrl>

namespace Lexiwand::Lookups::Rendering {

namespace {
// Percent-encoded with the slashes between folders kept.
QString EncodePath(const QString& path) { return QString::fromLatin1(path.toUtf8().toPercentEncoding("/")); }

Platform::Task<ArticleResources::Resource> Read(std::shared_ptr<const IArticleResourceSource> source,
                                                QString identifier, QString url, QString key, Platform::MemoryCache* cache) {
    auto found = co_await Platform::RunOnPool([source, identifier, url] { return source->GetResource(identifier, url); });
    ArticleResources::Resource answer;
    if (found) answer = {found->Data, found->MimeType};
    // The limit is inclusive: an answer of exactly 8 MiB is kept, one byte more is not.
    if (!answer.Data.isEmpty() && !answer.Type.isEmpty() && answer.Data.size() <= ArticleResources::kMaxCachedBytes)
        cache->Set(key, ArticleResources::Cached{answer.Data, answer.Type}, ArticleResources::kLifetime);
    co_return answer;
}

Platform::Task<ArticleResources::Resource> Ready(ArticleResources::Resource answer) { co_return answer; }
}  // namespace

ArticleResources::ArticleResources(QString identifier, std::shared_ptr<const IArticleResourceSource> source,
                                   Platform::MemoryCache& cache)
    : m_identifier(std::move(identifier)), m_source(std::move(source)), m_cache(cache) {}

QString ArticleResources::DictionaryOf(const QUrl& url) {
    // Splits while still encoded, so an escaped slash stays inside the segment: /my%2Fdict/a.png
    // gives my%2Fdict, then my/dict.
    return QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).section(u'/', 1, 1).toUtf8());
}

QString ArticleResources::CacheKey(const QString& url) const {
    // The host is left out, so file and audio addresses with the same path share one answer;
    // a%20b.png and a literal space also meet in one key.
    return QStringLiteral("article-resource\n") + m_identifier + u'\n' + QUrl(url).path(QUrl::FullyDecoded);
}

Platform::Task<ArticleResources::Resource> ArticleResources::GetAsync(QString url) const {
    // The key must be made before the URL is moved into Read.
    QString key = CacheKey(url);
    if (const auto hit = m_cache.Get<Cached>(key)) return Ready({hit->Data, hit->Type});
    // The read keeps its own references: the caller's view may close while it runs.
    return Read(m_source, m_identifier, std::move(url), std::move(key), &m_cache);
}

QString ArticleResources::FileUrl(const QString& prefix, const QString& path) const {
    return prefix + Core::Dictionaries::Engine::ArticleHtml::PercentEncode(m_identifier) + u'/' + EncodePath(path);
}

Platform::Task<QByteArray> ArticleResources::FileAsync(QString prefix, QString path) const {
    const Resource answer = co_await GetAsync(FileUrl(prefix, path));
    co_return answer.Data;
}

std::unique_ptr<QIODevice> ArticleResources::Stream(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    // QBuffer ignores setData once it is open, so the order matters.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

}  // namespace Lexiwand::Lookups::Rendering
