/*
 * Answers headword lookups from the records of one .mdx file and resource lookups from .mdd files
 * or the dictionary folder. The constructor opens the files and fills m_info; after that the const
 * lookups only read the members. For an article, GetArticle takes record ids from the key index,
 * checks each record's byte range, reads it through Text, resolves a redirect through Follow and
 * hands the HTML to LinkArticle. The sound and style sheet addresses built here carry the
 * percent-encoded dictionary key, so they name the dictionary they belong to.
 */
#include "Core/Dictionaries/Engine/MdictReader.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/Languages.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"
#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QLatin1String kRedirect("@@@LINK=");

// Needed before the text is examined: trimmed() does not remove NULs, so a redirect to "cat"
// followed by a line end and a NUL would otherwise look up a target that is not "cat".
QString WithoutTrailingNuls(QString text) {
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}
}  // namespace

QString MdictReader::FindMdx(const FolderListing& folder) { return folder.Single(QStringLiteral("*.mdx")); }

MdictReader::MdictReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress)
    : m_folder(folder.Folder()), m_key(key) {
    const QString mdx = FindMdx(folder);
    if (mdx.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .mdx file in '%1'.").arg(folder.Folder()));
    m_mdx = std::make_unique<MdictFile>(mdx, progress);
    // Name order, so that the same folder always serves a resource from the same file.
    QStringList mdd = folder.Matching(QStringLiteral("*.mdd"));
    std::sort(mdd.begin(), mdd.end());
    for (const QString& path : mdd) m_mdd.push_back(std::make_unique<MdictFile>(path, ProgressCallback{}));

    // completeBaseName() cuts only the last suffix, so "en.de.mdx" gives "en.de". It stands in for
    // a missing title and is also offered to the language detection beside the name.
    const QString baseName = QFileInfo(mdx).completeBaseName();
    const QString title = m_mdx->Header().value(QStringLiteral("Title")).simplified();
    m_info.Name = m_mdx->Header().value(QStringLiteral("Title")).isEmpty() ? baseName : title;
    std::tie(m_info.LangFrom, m_info.LangTo) = Languages::FromNames({m_info.Name, baseName});
    m_info.WordCount = m_mdx->Keys().Count();
    m_info.Description = m_mdx->Header().value(QStringLiteral("Description"));
    m_info.Format = QStringLiteral("mdict");
}

QString MdictReader::Text(int32_t id) const { return WithoutTrailingNuls(m_mdx->DecodeText(m_mdx->Record(id))); }

// Text that is no redirect comes back unchanged. An unknown target, or one that is itself a
// redirect, gives an empty string, so a cycle from a to b and back ends after one extra read. When
// several records share the target key, only the first is used.
QString MdictReader::Follow(const QString& text) const {
    if (!text.startsWith(kRedirect)) return text;
    const QString target = text.mid(kRedirect.size()).trimmed();
    const std::vector<int32_t> ids = m_mdx->Keys().Find(target);
    if (ids.empty()) return {};
    const QString targetText = Text(ids.front());
    return targetText.startsWith(kRedirect) ? QString() : targetText;
}

std::optional<Article> MdictReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_mdx->Keys().Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    ArticleLimits::AnswerBudget budget;
    // Record ranges already served, start → end: honest keys never share bytes, hostile ones
    // overlap to serve the same megabytes again and again.
    std::map<int64_t, int64_t> served;
    for (const int32_t id : ids) {
        const std::optional<MdictFile::Range> range = m_mdx->RecordRange(id);
        if (!range) continue;
        // Ranges in the map never overlap, so only the last one that starts before this end can
        // reach into the new range. With 100 to 200 served, 150 to 250 is skipped because 200 >
        // 150, while 200 to 300 is accepted: ends are exclusive.
        auto next = served.lower_bound(range->end);
        if (next != served.begin() && std::prev(next)->second > range->start) continue;
        // Charged before the record is read, so a refused record costs no decoding. The sections
        // gathered so far are still returned.
        if (!budget.Take(range->end - range->start)) break;
        served.emplace(range->start, range->end);
        const QString own = Text(id);
        const QString text = Follow(own);
        if (text.isEmpty()) continue;
        // A redirect's target is read again for every key that names it.
        if (own.startsWith(kRedirect) && !budget.Add(text.size())) break;
        ArticleSection section;
        section.Class = QStringLiteral("mdict");
        section.Html = LinkArticle(text, m_key);
        article.Sections.push_back(std::move(section));
    }
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

QString MdictReader::LinkArticle(const QString& html, const QString& key) {
    QString linked = ArticleHtml::LinkCrossReferences(ArticleHtml::LinkResources(html, key));
    // The back-reference \2 ends the path at the same kind of quote that opened it, and excluding
    // ">" keeps a match inside one tag. Group 1 is the tag up to the value, group 3 the path
    // without its scheme.
    static const QRegularExpression sound(QStringLiteral("(<a\\b[^>]*?href\\s*=\\s*)([\"'])sound://((?:(?!\\2)[^>])*)\\2"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString base = ArticleHosts::Base(ArticleHosts::kAudioHost) + ArticleHtml::PercentEncode(key) + u'/';
    return ArticleHtml::ReplaceAll(linked, sound, [&](const QRegularExpressionMatch& match) {
        QString path = match.captured(3);
        // A single-quoted path may hold a double quote, which would end our double-quoted value.
        path.replace(u'"', QLatin1String("&quot;"));
        return QLatin1String("<script type=\"text/javascript\"></script>") + match.captured(1) + u'"' + base + path + u'"';
    });
}

QString MdictReader::LinkStyleSheet(const QString& css, const QString& key) {
    // Group 1 is the optional quote, group 2 the path: url('img/a.png') keeps its quotes and gets
    // the base in front of img/a.png. The lookahead leaves url(data:...) and url(#id) alone, which
    // a prefix would break.
    static const QRegularExpression url(QStringLiteral("url\\(\\s*(['\"]?)(?!\\w+:|//|#)([^'\")]+)\\1\\s*\\)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString base = ArticleHosts::Base(ArticleHosts::kFileHost) + ArticleHtml::PercentEncode(key) + u'/';
    return ArticleHtml::ReplaceAll(css, url, [&](const QRegularExpressionMatch& match) {
        return QLatin1String("url(") + match.captured(1) + base + match.captured(2) + match.captured(1) + u')';
    });
}

std::optional<DictionaryResource> MdictReader::GetResource(const QString& relativePath) const {
    std::optional<QByteArray> data;
    QString key = relativePath;
    // Keys are looked up with backslashes and exactly one leading backslash: "img/a.png" and
    // "/img/a.png" both become "\img\a.png".
    key.replace(u'/', u'\\');
    while (key.startsWith(u'\\')) key.remove(0, 1);
    key.prepend(u'\\');
    for (const auto& mdd : m_mdd) {
        const std::vector<int32_t> ids = mdd->Keys().Find(key);
        if (!ids.empty()) {
            data = mdd->Record(ids.front());
            break;
        }
    }
    if (!data) {
        // Starts again from relativePath because PathGuard wants forward slashes, and the leading
        // backslash of `key` would turn into a slash that it refuses.
        QString relative = relativePath;
        relative.replace(u'\\', u'/');
        const QString path = PathGuard::ResolveResource(m_folder, {u""}, relative);
        if (path.isEmpty()) return std::nullopt;
        data = RandomAccessFile::ReadResource(path);
        if (!data) return std::nullopt;
    }
    DictionaryResource resource;
    resource.MimeType = MimeTypes::ForPath(relativePath);
    // The type follows from the requested path, not from the bytes. Only style sheets pass through
    // UTF-8 decoding and encoding; other data is moved out untouched.
    resource.Data = resource.MimeType == QLatin1String("text/css")
                        ? LinkStyleSheet(QString::fromUtf8(*data), m_key).toUtf8()
                        : std::move(*data);
    return resource;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
