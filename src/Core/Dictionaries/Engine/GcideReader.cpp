/*
 * Indexes a folder of letter files once, then answers lookups by reading byte ranges back from
 * them. The constructor collects the paths, and Scan gives each complete headword tag an id and
 * groups the tags into entries, with m_entryOf leading from id to entry number. GetArticle follows
 * that path: word to ids, ids to entries, entries to bytes, which GcideArticle converts into one
 * section each. WordCount is taken from the index, so Scan has to run first.
 */
#include "Core/Dictionaries/Engine/GcideReader.h"

#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/GcideArticle.h"
#include "Core/Dictionaries/Engine/GcideText.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Platform/Exceptions.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <string>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QByteArray kOpen("<ent>");
const QByteArray kClose("</ent>");

bool IsBlankByte(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The position of the last non-blank byte before `at`, or -1.
qsizetype LastNonBlankBefore(const QByteArray& bytes, qsizetype at) {
    qsizetype i = at - 1;
    while (i >= 0 && IsBlankByte(bytes[i])) --i;
    return i;
}

// Whether the text before the tag at `at` (blanks skipped) ends with "<br/".
bool FollowsLineBreak(const QByteArray& bytes, qsizetype at) {
    const qsizetype last = LastNonBlankBefore(bytes, at);
    return last >= 3 && QByteArrayView(bytes).sliced(last - 3, 4) == "<br/";
}

// Where the entry of the tag at `at` starts: the "<p>" directly before it, or the tag.
qsizetype EntryStart(const QByteArray& bytes, qsizetype at) {
    const qsizetype last = LastNonBlankBefore(bytes, at);
    // With the paragraph tag at bytes 10 to 12, a newline at 13 and the headword tag at 14, last
    // is 12 and the entry starts at 10.
    if (last >= 2 && QByteArrayView(bytes).sliced(last - 2, 3) == "<p>") return last - 2;
    return at;
}
}  // namespace

GcideReader::GcideReader(const FolderListing& folder, const QString& /*key*/, const ProgressCallback& progress) {
    QStringList paths;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QStringList named = folder.Named(QStringLiteral("CIDE.") + QLatin1Char(letter));
        if (!named.isEmpty()) paths << named.front();
    }
    if (paths.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No CIDE.* file in '%1'.").arg(folder.Folder()));
    Scan(paths, progress);
    m_info.Name = QStringLiteral("GNU Collaborative International Dictionary of English");
    m_info.LangFrom = QStringLiteral("en");
    m_info.LangTo = QStringLiteral("en");
    m_info.WordCount = m_index.Count();
    m_info.Format = QStringLiteral("gcide");
    const QStringList info = folder.Named(QStringLiteral("INFO"));
    if (!info.isEmpty()) {
        QFile file(info.front());
        // The notice is a few kilobytes; a huge one is cut rather than read whole.
        if (file.open(QIODevice::ReadOnly)) m_info.Description = QString::fromLatin1(file.read(1 << 20)).trimmed();
    }
}

void GcideReader::Scan(const QStringList& paths, const ProgressCallback& progress) {
    int64_t total = 0;
    for (const QString& path : paths) {
        m_files.push_back(std::make_unique<DictionaryDataFile>(path));
        const int64_t length = m_files.back()->Length();
        // Entry starts are kept in 32 bits and lengths are passed to Read as int32_t; below this
        // limit the narrowing casts in Scan and GetArticle lose nothing.
        if (length >= std::numeric_limits<int32_t>::max())
            throw Platform::InvalidData(QStringLiteral("'%1' is too large for a GCIDE letter file.").arg(path));
        total += length;
    }
    ScanProgress scan(progress, total);
    HeadwordIndex::Builder builder;
    int64_t before = 0;
    for (size_t file = 0; file < m_files.size(); ++file) {
        const QByteArray bytes = RandomAccessFile::ReadWholeFile(paths[static_cast<qsizetype>(file)]);
        // Reset for each file, so the first tag of a file opens an entry whatever precedes it, and
        // no entry spans two files.
        std::optional<size_t> current;
        for (qsizetype at = bytes.indexOf(kOpen); at >= 0; at = bytes.indexOf(kOpen, at)) {
            const qsizetype close = bytes.indexOf(kClose, at + kOpen.size());
            // A tag that is never closed ends the scan of this file; the entry in progress then
            // runs to the end of the file.
            if (close < 0) break;
            scan.Report(before + at);
            // Headword A, a line break and headword B make one entry with two headwords; without
            // the break, B would open an entry of its own.
            if (!(current && FollowsLineBreak(bytes, at))) {
                const auto start = static_cast<uint32_t>(EntryStart(bytes, at));
                // An entry's length is known only when the next one starts: with starts at 0 and
                // 120, the first is 120 bytes long.
                if (current) m_entries[*current].Length = start - m_entries[*current].Start;
                // The count before Add is the id the next headword gets, and an entry's headwords
                // are added in a row, so the first id and HeadwordCount are enough to name them.
                m_entries.push_back({static_cast<uint8_t>(file), start, 0, builder.Count(), 0});
                current = m_entries.size() - 1;
            }
            const QString headword =
                GcideText::Decode(QString::fromLatin1(bytes.constData() + at + kOpen.size(), close - at - kOpen.size())).trimmed();
            const std::string utf8 = headword.toStdString();
            builder.Add(utf8);
            // One push for each Add keeps this list aligned with the headword ids.
            m_entryOf.push_back(static_cast<int32_t>(*current));
            ++m_entries[*current].HeadwordCount;
            at = close + kClose.size();
        }
        if (current) m_entries[*current].Length = static_cast<uint32_t>(bytes.size()) - m_entries[*current].Start;
        before += bytes.size();
    }
    m_index = builder.Build();
}

std::optional<Article> GcideReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    std::vector<size_t> done;
    for (const int32_t id : ids) {
        const auto number = static_cast<size_t>(m_entryOf[static_cast<size_t>(id)]);
        // Two headwords of one entry may be equal after folding and both match; the entry still
        // gives a single section.
        if (std::find(done.begin(), done.end(), number) != done.end()) continue;
        done.push_back(number);
        const Entry& entry = m_entries[number];
        const QByteArray bytes = m_files[entry.File]->Read(entry.Start, static_cast<int32_t>(entry.Length));
        if (bytes.isEmpty()) continue;  // an entry over the read limit is not served
        QStringList headwords;
        for (int32_t k = 0; k < entry.HeadwordCount; ++k) headwords << m_index.Word(entry.FirstHeadword + k);
        ArticleSection section;
        section.Class = QStringLiteral("gcide_entry");
        section.Styles = &ArticleHtmlStyles::Gcide();
        section.Blocks = GcideArticle(std::move(headwords), QString::fromLatin1(bytes)).Read();
        article.Sections.push_back(std::move(section));
    }
    if (article.Sections.empty()) return std::nullopt;
    return article;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
