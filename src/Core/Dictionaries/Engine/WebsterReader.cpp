/*
 * Serves a plain-text Webster dictionary held in memory as one decoded string. Index scans it
 * once, line by line, recognising headword lines by their shape and position, and records for each
 * headword where its body starts and how long it is. These two arrays are parallel to the headword
 * index, with the id as subscript. GetArticle cuts the body out of the text at lookup time, and
 * AppendBodyBlocks reflows it into paragraphs. The text must stay unchanged after indexing, since
 * the stored positions refer to it.
 */
#include "Core/Dictionaries/Engine/WebsterReader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <string>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QLatin1String kStartMarker("*** START OF THE PROJECT GUTENBERG");
const QLatin1String kEndMarker("*** END OF THE PROJECT GUTENBERG");

bool IsBlank(QStringView line) {
    // An empty line counts as blank as well, since there is no character to fail the test.
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

bool IsLineSeparator(QChar c) {
    // Used for body text, where more characters end a line than in Index, which cuts at line feeds
    // alone.
    return c == u'\n' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0C);
}
}  // namespace

WebsterReader::WebsterReader(const FolderListing& folder, const QString& /*key*/, const ProgressCallback& progress) {
    const QString path = FormatProbes::FindWebster(folder);
    if (path.isEmpty())
        throw Platform::FileNotFound(
            QStringLiteral("No Webster text file in '%1'.").arg(folder.Folder()));
    const QByteArray bytes = RandomAccessFile::ReadWholeFile(path);
    // Character positions are kept as 32-bit numbers.
    if (bytes.size() >= std::numeric_limits<int32_t>::max() / 2)
        throw Platform::InvalidData(QStringLiteral("'%1' is too large for a Webster text.").arg(path));
    // A byte order mark selects the encoding and is skipped; UTF-8 otherwise.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    m_text = decoder.decode(bytes);
    // Needs the decoded text in place, and must come before the word count is taken from the
    // index.
    Index(progress);
    m_info.Name = QStringLiteral("Webster's Unabridged Dictionary (1913)");
    m_info.WordCount = m_index.Count();
    m_info.LangFrom = QStringLiteral("en");
    m_info.LangTo = QStringLiteral("en");
    m_info.Format = QStringLiteral("webster-text");
}

// True for a short line of capitals and a little punctuation, such as "CAT; KAT". A lower-case
// letter, a digit or a colon rules a line out, so "Defn: A cat" is body text. The limit of 40
// applies after trimming.
bool WebsterReader::HasHeadwordShape(QStringView line) {
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 40) return false;
    if (trimmed[0] < u'A' || trimmed[0] > u'Z') return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || c == u' ' || c == u';' || c == u'\'' || c == u'(' || c == u')' ||
               c == u',' || c == u'-' || c == u'.';
    });
}

void WebsterReader::Index(const ProgressCallback& progress) {
    const QStringView text(m_text);
    const qsizetype markerAt = text.indexOf(kStartMarker);
    qsizetype start = 0;
    // Indexing begins on the line after the start marker. Without a marker, or with no line feed
    // behind it, the whole text is used from position 0.
    if (markerAt >= 0) {
        const qsizetype feed = text.indexOf(u'\n', markerAt);
        start = feed < 0 ? 0 : feed + 1;
    }
    const qsizetype endAt = text.indexOf(kEndMarker);
    // A missing end marker gives -1, which is below start, so the text's own end applies; so does
    // an end marker that stands before the start.
    const qsizetype end = endAt >= start ? endAt : text.size();

    ScanProgress scan(progress, end - start);
    HeadwordIndex::Builder builder;
    // A body's length is known only when the next headword line or the end is reached. Until then
    // its entries stay open, from this id to the last one added.
    size_t openFrom = 0;  // first id of the entries still open
    // Starting as if after a blank line lets the very first line be a headword.
    bool previousBlank = true, previousHeadword = false;
    std::string variantBytes;
    for (qsizetype lineStart = start; lineStart < end;) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0 || lineEnd > end) lineEnd = end;
        const qsizetype next = lineEnd < end ? lineEnd + 1 : end;
        QStringView line = text.mid(lineStart, lineEnd - lineStart);
        while (line.endsWith(u'\r')) line.chop(1);
        const bool blank = IsBlank(line);
        // Shape alone is not enough: the line must also follow a blank line or another headword
        // line, so a line of capitals inside a paragraph stays body text.
        const bool headword = !blank && (previousBlank || previousHeadword) && HasHeadwordShape(line);
        if (headword) {
            // Closes the open entries at the start of this headword line, before new ones are
            // added.
            for (size_t id = openFrom; id < m_bodyStarts.size(); ++id)
                m_bodyLengths[id] = static_cast<int32_t>(lineStart - m_bodyStarts[id]);
            openFrom = m_bodyStarts.size();
            // Spellings on one line become separate entries with the same body. If "CAT; KAT"
            // starts at 0, its line feed is at 8 and both bodies start at 9; when the next
            // headword line starts at 40, both get length 31.
            for (QStringView variant : line.split(u';')) {
                variant = variant.trimmed();
                if (variant.isEmpty()) continue;
                variantBytes = variant.toString().toStdString();
                builder.Add(variantBytes);
                m_bodyStarts.push_back(static_cast<int32_t>(next));
                // A placeholder that keeps both arrays as long as the list of added words; the
                // real length is filled in on closing.
                m_bodyLengths.push_back(0);
            }
        }
        previousBlank = blank;
        previousHeadword = headword;
        lineStart = next;
        scan.Report(lineStart - start);
    }
    // No headword line follows the last entries, so they are closed at the end of the range.
    for (size_t id = openFrom; id < m_bodyStarts.size(); ++id)
        m_bodyLengths[id] = static_cast<int32_t>(std::max<qsizetype>(end - m_bodyStarts[id], 0));
    m_index = builder.Build();
}

// Gives each matching entry its own section, headword first and then its body, so a word listed
// several times shows all its entries in one article.
std::optional<Article> WebsterReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    for (int32_t id : ids) {
        std::vector<ArticleBlock> blocks;
        blocks.push_back(ArticleBlock::Text(BlockRole::Headword, m_index.Word(id)));
        AppendBodyBlocks(QStringView(m_text).mid(m_bodyStarts[static_cast<size_t>(id)], m_bodyLengths[static_cast<size_t>(id)]),
                         blocks);
        ArticleSection section;
        section.Class = QStringLiteral("webster_entry");
        section.Styles = &ArticleHtmlStyles::Webster();
        section.Blocks = std::move(blocks);
        article.Sections.push_back(std::move(section));
    }
    return article;
}

// Joins wrapped lines into paragraphs, which end at a blank line, and appends one block for each.
void WebsterReader::AppendBodyBlocks(QStringView body, std::vector<ArticleBlock>& blocks) {
    QString paragraph;
    bool first = true;
    const auto finish = [&] {
        // Several blank lines in a row, or blank lines at the start, therefore add no empty
        // blocks.
        if (paragraph.isEmpty()) return;
        BlockRole role = BlockRole::Paragraph;
        QString text = paragraph;
        // The label is cut off together with the spaces after it, and the role carries its meaning
        // instead: a later paragraph "Defn: A small animal." becomes a Definition block "A small
        // animal."
        if (text.size() > 4 && text.startsWith(QLatin1String("Defn:"))) {
            role = BlockRole::Definition;
            qsizetype from = 5;
            while (from < text.size() && text[from].isSpace()) ++from;
            text = text.mid(from);
        }
        // The first paragraph of a body is its grammar line, so this replaces the role chosen
        // above.
        if (first) role = BlockRole::Grammar;
        first = false;
        blocks.push_back(ArticleBlock::Text(role, text));
        paragraph.clear();
    };
    qsizetype i = 0;
    while (i <= body.size()) {
        qsizetype j = i;
        while (j < body.size() && !IsLineSeparator(body[j])) ++j;
        const QStringView line = body.mid(i, j - i).trimmed();
        if (line.isEmpty()) {
            finish();
        } else {
            if (!paragraph.isEmpty()) paragraph += u' ';
            paragraph += line;
        }
        if (j >= body.size()) break;
        // A carriage return followed by a line feed ends one line, not two.
        i = (body[j] == u'\r' && j + 1 < body.size() && body[j + 1] == u'\n') ? j + 2 : j + 1;
    }
    // Emits the last paragraph when the body ends without a blank line after it.
    finish();
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
