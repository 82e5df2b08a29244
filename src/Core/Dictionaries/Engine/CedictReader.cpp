/*
 * Indexes a text dictionary of one entry per line and turns the lines that match a word into
 * article sections. The constructor opens the data file, then Index scans a whole copy of it and
 * keeps, for each headword id, where its line starts and how long it is. GetArticle goes from word
 * to ids, reads those lines back and has EntrySection parse them. An id is also the position in
 * both line arrays, so they must grow in step with the builder.
 */
#include "Core/Dictionaries/Engine/CedictReader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Segmentation/Chinese/ChineseReading.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// The traditional and simplified fields of an entry line: the text up to the first space (which
// must not be the first byte), then up to the next space (which must exist and not follow at once).
std::optional<std::pair<std::span<const char>, std::span<const char>>> HeadwordFields(const char* line, int64_t length) {
    // In "中國 中国 [Zhong1 guo2] /China/" the spaces lie at bytes 6 and 13, as each of these
    // characters takes three bytes in UTF-8, so both fields are six bytes long. An empty line has
    // no space and is refused.
    const void* space1 = std::memchr(line, ' ', static_cast<size_t>(length));
    if (!space1 || space1 == line) return std::nullopt;
    const int64_t first = static_cast<const char*>(space1) - line;
    const void* space2 = std::memchr(line + first + 1, ' ', static_cast<size_t>(length - first - 1));
    if (!space2) return std::nullopt;
    const int64_t second = static_cast<const char*>(space2) - line;
    if (second == first + 1) return std::nullopt;
    return std::pair{std::span<const char>(line, static_cast<size_t>(first)),
                     std::span<const char>(line + first + 1, static_cast<size_t>(second - first - 1))};
}
}  // namespace

CedictReader::CedictReader(const FolderListing& folder, const QString& /*key*/, const ProgressCallback& progress) {
    const QString path = FormatProbes::FindCedict(folder);
    if (path.isEmpty())
        throw Platform::FileNotFound(
            QStringLiteral("No CC-CEDICT .u8 file in '%1'.").arg(folder.Folder()));
    m_data = std::make_unique<DictionaryDataFile>(path);
    // The whole copy lives only for this statement; lookups later read single lines through
    // m_data. The word count below needs the index that this call fills.
    const QString date = Index(RandomAccessFile::ReadWholeFile(path), progress);
    m_info.Name = QStringLiteral("CC-CEDICT");
    m_info.WordCount = m_index.Count();
    m_info.LangFrom = QStringLiteral("zh");
    m_info.LangTo = QStringLiteral("en");
    m_info.Description = date.isEmpty() ? QString() : QStringLiteral("Release ") + date;
    m_info.Format = QStringLiteral("cc-cedict");
}

QString CedictReader::Index(const QByteArray& bytes, const ProgressCallback& progress) {
    const char* const text = bytes.constData();
    const int64_t size = bytes.size();
    ScanProgress scan(progress, size);
    HeadwordIndex::Builder builder;
    QString date;
    for (int64_t start = 0; start < size;) {
        scan.Report(start);
        const void* feed = std::memchr(text + start, '\n', static_cast<size_t>(size - start));
        const int64_t end = feed ? static_cast<const char*>(feed) - text : size;
        int64_t stop = end;
        while (stop > start && text[stop - 1] == '\r') --stop;
        const char* line = text + start;
        const int64_t length = stop - start;
        const int64_t lineStart = start;
        // Advanced before the line is judged, so both `continue` statements below go on with the
        // next line. Without a final line feed this gives size + 1, which ends the loop.
        start = end + 1;
        if (length > 0 && line[0] == '#') {
            if (length >= 8 && std::memcmp(line, "#! date=", 8) == 0)
                date = QString::fromUtf8(line + 8, static_cast<qsizetype>(length - 8)).trimmed();
            continue;
        }
        // Only the two headword fields are checked here; a line that EntrySection later refuses
        // still has its ids but adds no section.
        const auto fields = HeadwordFields(line, length);
        if (!fields) continue;
        const auto& [traditional, simplified] = *fields;
        const auto record = [&] {
            m_lineOffsets.push_back(lineStart);
            // A length beyond 32 bits is capped; Read refuses so large a count and returns no
            // bytes, so such an entry yields no section.
            m_lineLengths.push_back(static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max())));
        };
        builder.Add(simplified);
        record();
        // A line with 中國 and 中国 gets two ids with the same offset; one whose forms are equal gets
        // a single id.
        if (!std::equal(traditional.begin(), traditional.end(), simplified.begin(), simplified.end())) {
            builder.Add(traditional);
            record();
        }
    }
    m_lineOffsets.shrink_to_fit();
    m_lineLengths.shrink_to_fit();
    m_index = builder.Build();
    return date;
}

std::optional<Article> CedictReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    std::unordered_set<int64_t> used;
    for (int32_t id : ids) {
        const int64_t offset = m_lineOffsets[static_cast<size_t>(id)];
        // Both forms of a line share its offset, so ids that lead to the same line add one
        // section.
        if (!used.insert(offset).second) continue;
        const QByteArray line = m_data->Read(offset, m_lineLengths[static_cast<size_t>(id)]);
        if (auto section = EntrySection(QString::fromUtf8(line))) article.Sections.push_back(std::move(*section));
    }
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

std::optional<ArticleSection> CedictReader::EntrySection(const QString& line) {
    // In "中國 中国 [Zhong1 guo2] /China/Middle Kingdom/" a is 5 and b is 18: the pinyin is the 11
    // characters from 7, and the definitions start at 21. These positions count UTF-16 units, not
    // bytes.
    const qsizetype a = line.indexOf(QLatin1String(" ["));
    if (a < 0) return std::nullopt;
    const qsizetype b = line.indexOf(QLatin1String("] /"), a);
    if (b < 0) return std::nullopt;
    const QStringList forms = line.left(a).split(u' ');
    // The split keeps empty parts, so a doubled space gives three forms and the line is refused.
    if (forms.size() != 2) return std::nullopt;
    const QString& traditional = forms[0];
    const QString& simplified = forms[1];
    const QString pinyin = Segmentation::Chinese::ChineseReading::WithToneMarks(line.mid(a + 2, b - a - 2));
    QStringView rest = QStringView(line).mid(b + 3);
    while (rest.endsWith(u'/')) rest.chop(1);

    ArticleBlock headword(BlockRole::Headword);
    const QString shown = traditional == simplified ? simplified : simplified + u'（' + traditional + u'）';
    AddInline<ArticleText>(headword.Inlines, shown);
    AddInline<ArticleText>(headword.Inlines, QStringLiteral(" "));
    AddInline<ArticleText>(AddInline<ArticleSpan>(headword.Inlines, InlineRole::Transcription).Inlines, pinyin);
    std::vector<ArticleBlock> blocks;
    blocks.push_back(std::move(headword));
    // The example gives two senses. Empty definitions are dropped, and a line with no others still
    // yields its headword.
    for (QStringView definition : rest.split(u'/', Qt::SkipEmptyParts))
        blocks.push_back(ArticleBlock::Text(BlockRole::Sense, definition.toString()));

    ArticleSection section;
    section.Class = QStringLiteral("jmdict_entry");
    section.Styles = &ArticleHtmlStyles::Jmdict();
    section.Blocks = std::move(blocks);
    return section;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
