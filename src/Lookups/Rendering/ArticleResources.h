#pragma once
// The files an offline article refers to (pictures, sounds, videos), for the article views of one
// dictionary. Answers are kept in the process-wide memory cache for 15 minutes under the
// dictionary and the path the URL names (never the URL alone: a page of one dictionary may name
// another's files), so cards opened again do not read the dictionary again. Partial answers (bytes without
// a type or a type without bytes) and answers over kMaxCachedBytes are returned but not kept: a
// dictionary's videos would otherwise sit in memory.
//
// Threads: any; the dictionary read runs on the thread pool and the awaiting coroutine continues
// where Platform::ResumeContext says. Two requests for the same uncached URL both read the
// dictionary; the later store wins. Reader errors reach the caller.

#include "Lookups/Rendering/IArticleResourceSource.h"
#include "Platform/AppHandles.h"
#include "Platform/MemoryCache.h"
#include "Platform/Tasks.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Lexiwand::Lookups::Rendering {

class ArticleResources {
public:
    static constexpr qsizetype kMaxCachedBytes = 8 * 1024 * 1024;
    static constexpr std::chrono::minutes kLifetime{15};

    // A kept answer.
    struct Cached {
        QByteArray Data;
        QString Type;
        friend bool operator==(const Cached&, const Cached&) = default;
    };
    // An answer: either part may be missing (null bytes, empty type).
    struct Resource {
        QByteArray Data;
        QString Type;
    };

    ArticleResources(QString identifier, std::shared_ptr<const IArticleResourceSource> source,
                     Platform::MemoryCache& cache = Platform::AppHandles::MemoryCache());

    const QString& Identifier() const { return m_identifier; }

    Platform::Task<Resource> GetAsync(QString url) const;
    // The bytes of GetAsync(prefix + identifier + "/" + path), or empty. The identifier and the
    // path are percent-encoded ("/" kept) so the engine's unescaping gives them back exactly.
    // `prefix` is a host base such as ArticleHosts::Base(kFileHost).
    Platform::Task<QByteArray> FileAsync(QString prefix, QString path) const;
    // The address FileAsync asks for.
    QString FileUrl(const QString& prefix, const QString& path) const;
    // The dictionary a file, audio or video address names: its first path segment, decoded.
    static QString DictionaryOf(const QUrl& url);
    // Where an answer for `url` is kept: this dictionary's identifier and the URL's decoded path.
    QString CacheKey(const QString& url) const;
    // A read-only in-memory device over a copy of the bytes, positioned at 0; the caller owns it.
    static std::unique_ptr<QIODevice> Stream(const QByteArray& bytes);

private:
    QString m_identifier;
    std::shared_ptr<const IArticleResourceSource> m_source;
    Platform::MemoryCache& m_cache;
};

}  // namespace Lexiwand::Lookups::Rendering
