/*
 * Turns a folder of JSON bank files into a word lookup that hands back articles. The constructor
 * lists the banks, reads the index and tag files, then either loads the cached row index or scans
 * the banks and saves a new one; the bank files are opened after that. Both routes fill the same
 * parallel arrays of kind, bank, offset and length, in which an id from the headword index is a
 * position. A lookup turns a word into ids, reads those byte ranges from the banks and passes the
 * raw rows to an article builder. Bank numbers are positions in the sorted bank list, so that list
 * must be complete before any other step uses it.
 */
#include "Core/Dictionaries/Engine/YomitanReader.h"

#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Core/Dictionaries/Engine/JsonStream.h"
#include "Core/Dictionaries/Engine/JsonTokenizer.h"
#include "Core/Dictionaries/Engine/Languages.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"
#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/YomitanArticle.h"
#include "Core/Dictionaries/Engine/YomitanJson.h"
#include "Helpers/Numeric.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QByteArray kMagic = QByteArrayLiteral("ZYMT");
// "index.json" is a few hundred bytes; anything this large is not one.
constexpr int64_t kMaxIndexLength = 16 << 20;

struct Group {
    QLatin1String prefix;
    YomitanReader::Kind kind;
};
// The order here is the order of the banks, and so of the entries in the index. Both meta prefixes
// share one kind, because lookups treat their rows alike.
constexpr Group kGroups[] = {
    {QLatin1String("term_bank_"), YomitanReader::Kind::Term},
    {QLatin1String("term_meta_bank_"), YomitanReader::Kind::Meta},
    {QLatin1String("kanji_bank_"), YomitanReader::Kind::Kanji},
    {QLatin1String("kanji_meta_bank_"), YomitanReader::Kind::Meta},
};

// The bank number between prefix and ".json".
std::optional<int32_t> BankNumber(QStringView middle) { return Helpers::ParseInt32(middle.toUtf8()); }

// The first file named `name` (any case) in name order, or empty.
QString NamedFile(const FolderListing& folder, const QString& name) {
    QStringList paths = folder.Named(name);
    paths.sort();
    return paths.isEmpty() ? QString() : paths.front();
}

// A short write counts as a failure too, so a truncated array is not taken for a finished one.
void WriteBytes(QIODevice& device, const char* data, qint64 count) {
    if (device.write(data, count) != count) throw Platform::IoError(device.errorString());
}
}  // namespace

// Collects the index during a scan. Each Add extends the headword builder and the four vectors
// together, so one position describes one entry everywhere; adding to one of them alone would
// shift every later entry.
struct YomitanReader::Entries {
    HeadwordIndex::Builder headwords;
    std::vector<uint8_t> kinds;
    std::vector<int32_t> banks;
    std::vector<int32_t> offsets;
    std::vector<int32_t> lengths;

    void Add(const std::string& word, Kind kind, int32_t bank, int32_t offset, int32_t length) {
        headwords.Add(word);
        kinds.push_back(static_cast<uint8_t>(kind));
        banks.push_back(bank);
        offsets.push_back(offset);
        lengths.push_back(length);
    }
};

std::vector<YomitanReader::Bank> YomitanReader::FindBanks(const FolderListing& folder) {
    std::vector<Bank> banks;
    for (const Group& group : kGroups) {
        std::vector<std::pair<int32_t, QString>> found;
        for (const QString& path : folder.Matching(group.prefix + QLatin1String("*.json"))) {
            const QString name = QFileInfo(path).fileName();
            // The 5 is the length of ".json". For "term_bank_12.json" the name has 17 characters
            // and the prefix 10, which leaves 17 - 10 - 5 = 2 characters, "12".
            const QStringView middle = QStringView(name).mid(group.prefix.size(), name.size() - group.prefix.size() - 5);
            if (middle.isEmpty()) continue;
            // Names whose middle part is not a number are passed over. Sorting by the parsed
            // number puts bank 2 before bank 10, which sorting by name would not.
            if (const auto number = BankNumber(middle)) found.emplace_back(*number, name);
        }
        // Equal numbers (term_bank_1.json and term_bank_01.json) by name, so the order is stable.
        std::sort(found.begin(), found.end());
        for (auto& [number, name] : found) banks.push_back({std::move(name), group.kind});
    }
    return banks;
}

YomitanReader::YomitanReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress)
    : m_folder(QDir::cleanPath(folder.Folder())), m_key(key) {
    m_banks = FindBanks(folder);
    if (m_banks.empty()) throw Platform::FileNotFound(QStringLiteral("No Yomitan banks in '%1'.").arg(folder.Folder()));
    QString title, description, from, to;
    ReadIndexJson(folder, title, description, from, to);
    const QString styles = NamedFile(folder, QStringLiteral("styles.css"));
    if (!styles.isEmpty()) m_stylesName = QFileInfo(styles).fileName();
    ReadTagBanks(folder);

    // Must come before the index is loaded or scanned: loading compares these sizes with the
    // cached ones, and scanning uses them for progress.
    for (size_t i = 0; i < m_banks.size(); ++i) m_bankLengths.push_back(QFileInfo(BankPath(i)).size());
    const QString cachePath = m_folder + u'/' + QLatin1String(kCacheName);
    m_fromCache = TryLoadIndex(cachePath);
    if (!m_fromCache) {
        Scan(progress);
        SaveIndex(cachePath);
    }
    // Filled in bank order, so that a bank number from the index also picks the right open file.
    for (size_t i = 0; i < m_banks.size(); ++i) m_files.push_back(std::make_unique<DictionaryDataFile>(BankPath(i)));

    // The cleaned path has no trailing slash; with one, fileName() would be empty and an untitled
    // dictionary would have no name.
    const QString folderName = QFileInfo(m_folder).fileName();
    // The guess from the title and key fills only the side that is missing; a language given by
    // the index file is kept.
    if (from.isEmpty() || to.isEmpty()) {
        auto [guessFrom, guessTo] = Languages::FromNames({title, key});
        if (from.isEmpty()) from = guessFrom;
        if (to.isEmpty()) to = guessTo;
    }
    m_info.Name = title.isEmpty() ? folderName : title;
    // Counts from the kind, bank and offset arrays, so it has to follow the load or scan.
    m_info.WordCount = CountWords();
    m_info.LangFrom = from;
    m_info.LangTo = to;
    m_info.Description = description;
    m_info.Format = QStringLiteral("yomitan");
}

YomitanReader::~YomitanReader() = default;

void YomitanReader::ReadIndexJson(const FolderListing& folder, QString& title, QString& description, QString& from, QString& to) {
    QString path = NamedFile(folder, QStringLiteral("index.json"));
    // With no such file in the listing the plain path is still opened, so the error comes from the
    // file access itself.
    if (path.isEmpty()) path = m_folder + QLatin1String("/index.json");
    // Throws in every case, with the specific reason nested inside the general message. The code
    // after each call can therefore rely on the check having passed.
    const auto notIndex = [&](const QString& why) {
        throw Platform::InvalidData(QStringLiteral("'%1' is not a Yomitan index.").arg(path),
                                    std::make_exception_ptr(Platform::InvalidData(why)));
    };
    const RandomAccessFile file(path);
    if (file.Size() > kMaxIndexLength) notIndex(QStringLiteral("The file is larger than %1 bytes.").arg(kMaxIndexLength));
    const QByteArray bytes = file.ReadAt(0, file.Size());
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Allocating by hand is what applies the depth limit. The capacity is raised to simdjson's
    // minimum for very small files.
    const auto error = parser.allocate(std::max<size_t>(static_cast<size_t>(bytes.size()), simdjson::dom::MINIMAL_DOCUMENT_CAPACITY),
                                       YomitanJson::kMaxDepth);
    if (error != simdjson::SUCCESS) notIndex(QString::fromLatin1(simdjson::error_message(error)));
    // The final true lets simdjson copy the bytes into a padded buffer, since the byte array does
    // not promise the padding it needs. The parsed values live in the parser, so they are
    // converted to strings before it goes out of scope.
    if (const auto parseError = parser.parse(bytes.constData(), static_cast<size_t>(bytes.size()), true).get(root))
        notIndex(QString::fromLatin1(simdjson::error_message(parseError)));
    const auto text = [&](std::string_view name) { return YomitanJson::ToQString(YomitanJson::Property(root, name)); };
    title = text("title");
    const QString about = text("description");
    const QString attribution = text("attribution");
    // Joins the two texts with a blank line only when both are present: "A" and "B" give "A", an
    // empty line, "B", while "A" alone stays "A".
    description = about.isEmpty() ? attribution : attribution.isEmpty() ? about : about + QLatin1String("\n\n") + attribution;
    from = text("sourceLanguage").toLower();
    to = text("targetLanguage").toLower();
    m_rankBased = YomitanJson::Property(root, "frequencyMode") == "rank-based";
}

// Maps a tag's name, element 0 of its row, to its notes, element 3. When a name occurs again, the
// later row replaces the earlier one.
void YomitanReader::ReadTagBanks(const FolderListing& folder) {
    // Name order, so that a tag defined twice resolves the same way on every open.
    QStringList paths = folder.Matching(u"tag_bank_*.json");
    paths.sort();
    for (const QString& path : paths) {
        try {
            JsonStream json(path);
            if (!json.Read() || json.Kind() != JsonTokenKind::StartArray) continue;
            while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                if (json.Kind() != JsonTokenKind::StartArray) {
                    json.Skip();
                    continue;
                }
                std::string name, notes;
                int element = 0;
                while (json.Read() && json.Kind() != JsonTokenKind::EndArray) {
                    if (json.Kind() == JsonTokenKind::String && (element == 0 || element == 3))
                        (element == 0 ? name : notes) = json.Token().String();
                    // Steps over a nested array or object as one element; otherwise its closing
                    // bracket would end the row too early.
                    json.Skip();
                    ++element;
                }
                // Rows with fewer than four elements, or without a name or notes, add nothing.
                if (element >= 4 && !name.empty() && !notes.empty()) m_tagNotes[std::move(name)] = std::move(notes);
            }
        } catch (const Platform::IoError&) {
            // An unreadable tag bank costs only its notes; what it gave so far stays.
        } catch (const Platform::InvalidData&) {
        }
    }
}

void YomitanReader::Scan(const ProgressCallback& progress) {
    Entries entries;
    int64_t total = 0;
    for (const int64_t length : m_bankLengths) total += length;
    ScanProgress scan(progress, total);
    // The combined length of the banks already scanned, which turns a position in one bank into
    // progress over all of them.
    int64_t base = 0;
    for (size_t i = 0; i < m_banks.size(); ++i) {
        ScanBank(static_cast<int32_t>(i), entries, scan, base);
        base += m_bankLengths[i];
    }
    // ScanBank returns from its last buffer without reporting, so the full total is reported here.
    scan.Report(total);
    m_index = entries.headwords.Build();
    m_kinds = std::move(entries.kinds);
    m_bankOf = std::move(entries.banks);
    m_offsets = std::move(entries.offsets);
    m_lengths = std::move(entries.lengths);
}

namespace {
// One tokenizer pass over the buffer: calls `onRow(term, reading, start, length)` for each complete
// row (a depth-1 array) and keeps in `saved`/`savedEnd` the state after the last complete row or
// the last token between rows, where the next pass resumes.
template <typename OnRow>
void TokenizeRows(JsonTokenizer& json, bool readings, JsonTokenizer::State& saved, int64_t& savedEnd, OnRow&& onRow) {
    // -1 means the tokenizer is between rows; otherwise this is where the open row starts in the
    // buffer.
    int64_t rowStart = -1;
    int element = 0;
    std::string term, reading;
    while (json.Read()) {
        const JsonTokenKind kind = json.Kind();
        const int32_t depth = json.Depth();
        if (rowStart < 0) {
            if (kind == JsonTokenKind::StartArray && depth == 1) {
                rowStart = json.TokenStart();
                element = 0;
                term.clear();
                reading.clear();
            } else {
                // State is saved only outside a row. If the buffer ends within one, the saved
                // point still lies before that row, and the next pass meets it from its start.
                saved = json.CurrentState();
                savedEnd = json.BytesConsumed();
            }
        } else if (depth == 2 && kind != JsonTokenKind::EndArray && kind != JsonTokenKind::EndObject) {
            if (kind == JsonTokenKind::String && element == 0)
                term = json.String();
            else if (kind == JsonTokenKind::String && element == 1 && readings)
                reading = json.String();
            // Counts elements of every type, so a first element that is not a string leaves the
            // term empty and does not let the second take its place.
            ++element;
            // Nested values are not looked at; a pass that ends inside one resumes at the row.
            if ((kind == JsonTokenKind::StartArray || kind == JsonTokenKind::StartObject) && !json.Skip()) return;
        } else if (kind == JsonTokenKind::EndArray && depth == 1) {
            // The token start is the closing bracket, and the 1 includes it. A row ["a","b"]
            // starting at 1 closes at 9, so its length is 9 + 1 - 1 = 9.
            onRow(term, reading, rowStart, json.TokenStart() + 1 - rowStart);
            rowStart = -1;
            saved = json.CurrentState();
            savedEnd = json.BytesConsumed();
        }
    }
}
}  // namespace

// Streams one bank through a buffer of kBufferLength bytes. When the buffer runs out, the bytes
// from the last saved point move to the front and tokenizing resumes there, so a row cut by the
// buffer's end is read again whole, and a row longer than the buffer doubles it until it fits.
// Offsets are therefore exact file positions.
void YomitanReader::ScanBank(int32_t number, Entries& entries, ScanProgress& scan, int64_t base) const {
    const Bank& bank = m_banks[static_cast<size_t>(number)];
    const RandomAccessFile file(BankPath(static_cast<size_t>(number)));
    const int64_t size = file.Size();
    // Offsets and lengths are stored as int32_t, so a bank with positions beyond that range is
    // refused before any of it is indexed.
    if (size > kMaxBankLength) throw Platform::NotSupported(QStringLiteral("'%1' is larger than this reader addresses.").arg(bank.Name));
    // A bank shorter than the buffer gets one of its own size. The minimum of 1 keeps the doubling
    // below meaningful, since twice zero is still zero.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(kBufferLength, std::max<int64_t>(size, 1))));
    int64_t filled = 0;
    int64_t discarded = 0;
    int64_t savedEnd = 0;
    JsonTokenizer::State saved;
    const auto onRow = [&](const std::string& term, const std::string& reading, int64_t start, int64_t length) {
        // A row without a term is left out entirely, even if it has a reading.
        if (term.empty()) return;
        const auto offset = static_cast<int32_t>(discarded + start);
        entries.Add(term, bank.BankKind, number, offset, static_cast<int32_t>(length));
        // The second entry for a row directly follows the first, with the same bank and offset.
        // CountWords depends on that adjacency, and GetArticle on the equal pair.
        if (!reading.empty() && reading != term) entries.Add(reading, bank.BankKind, number, offset, static_cast<int32_t>(length));
    };
    for (;;) {
        // The buffer is still full only when the last pass saved no progress. Without growth the
        // read would ask for zero bytes, and the result would be mistaken for the end of the file.
        if (filled == static_cast<int64_t>(buffer.size())) buffer.resize(buffer.size() * 2);
        const int64_t read = file.ReadAt(discarded + filled, buffer.data() + filled, static_cast<int64_t>(buffer.size()) - filled);
        filled += std::max<int64_t>(read, 0);
        const bool final = read <= 0 || discarded + filled >= size;
        JsonTokenizer json(std::span<const char>(buffer.data(), static_cast<size_t>(filled)), final, saved, 0);
        TokenizeRows(json, bank.BankKind == Kind::Term, saved, savedEnd, onRow);
        if (final) return;
        // The ranges may overlap, hence memmove. With 1048576 bytes filled and 1048000 consumed,
        // 576 bytes move to the front, discarded grows by 1048000, and the next read continues at
        // file position 1048576.
        std::memmove(buffer.data(), buffer.data() + savedEnd, static_cast<size_t>(filled - savedEnd));
        discarded += savedEnd;
        filled -= savedEnd;
        // A pass that completes no row leaves this value untouched, so an old one would discard
        // bytes that were never consumed.
        savedEnd = 0;
        scan.Report(base + discarded);
    }
}

// Returns false whenever the cache cannot be used, and the constructor then scans. Members are
// assigned only after every check, so a rejected cache leaves them as they were.
bool YomitanReader::TryLoadIndex(const QString& cachePath) {
    // A bank edited in place to the same size would otherwise keep stale offsets.
    for (size_t i = 0; i < m_banks.size(); ++i)
        if (!IndexCache::IsNotOlderThan(cachePath, BankPath(i))) return false;
    const auto device = IndexCache::OpenForReading(cachePath, kMagic);
    if (!device) return false;
    try {
        if (IndexCache::ReadInt32(*device) != static_cast<int32_t>(m_banks.size())) return false;
        for (size_t i = 0; i < m_banks.size(); ++i) {
            const std::string name = IndexCache::ReadString(*device);
            // Names and sizes must match position by position, because the cached entries refer to
            // banks by number.
            if (QString::fromStdString(name) != m_banks[i].Name || IndexCache::ReadInt64(*device) != m_bankLengths[i]) return false;
        }
        HeadwordIndex index = HeadwordIndex::ReadFrom(*device);
        const int64_t n = index.Count();
        const QByteArray kindBytes = device->read(n);
        if (kindBytes.size() < n) throw Platform::EndOfStream(QStringLiteral("Yomitan index ends inside its kinds."));
        std::vector<uint8_t> kinds(kindBytes.begin(), kindBytes.end());
        std::vector<int32_t> banks = IndexCache::ReadInt32s(*device, n);
        std::vector<int32_t> offsets = IndexCache::ReadInt32s(*device, n);
        std::vector<int32_t> lengths = IndexCache::ReadInt32s(*device, n);
        const auto bankCount = static_cast<int32_t>(m_banks.size());
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            // Lookups use these values as they are, so each entry must name an existing bank and
            // lie inside it. In a bank of 100 bytes, offset 90 with length 10 passes and length 11
            // does not. The sum is taken in 64 bits so that it cannot overflow.
            if (kinds[i] > static_cast<uint8_t>(Kind::Kanji) || banks[i] < 0 || banks[i] >= bankCount || offsets[i] < 0 ||
                lengths[i] <= 0 || int64_t{offsets[i]} + lengths[i] > m_bankLengths[static_cast<size_t>(banks[i])])
                return false;
        }
        m_index = std::move(index);
        m_kinds = std::move(kinds);
        m_bankOf = std::move(banks);
        m_offsets = std::move(offsets);
        m_lengths = std::move(lengths);
        return true;
    } catch (const Platform::IoError&) {
    } catch (const Platform::InvalidData&) {
    }
    // A read or data error while loading also ends here, so a damaged cache leads to a new scan
    // instead of a failed open.
    return false;
}

// The order of the writes is the file format and must match the reads in TryLoadIndex. The kinds
// are written without a count; loading takes it from the headword index.
void YomitanReader::SaveIndex(const QString& cachePath) const {
    IndexCache::Write(cachePath, kMagic, [&](QIODevice& device) {
        IndexCache::WriteInt32(device, static_cast<int32_t>(m_banks.size()));
        for (size_t i = 0; i < m_banks.size(); ++i) {
            IndexCache::WriteString(device, m_banks[i].Name.toStdString());
            IndexCache::WriteInt64(device, m_bankLengths[i]);
        }
        m_index.WriteTo(device);
        WriteBytes(device, reinterpret_cast<const char*>(m_kinds.data()), static_cast<qint64>(m_kinds.size()));
        IndexCache::WriteInt32s(device, m_bankOf);
        IndexCache::WriteInt32s(device, m_offsets);
        IndexCache::WriteInt32s(device, m_lengths);
    });
}

int32_t YomitanReader::CountWords() const {
    int32_t meta = 0;
    int32_t other = 0;
    for (size_t i = 0; i < m_kinds.size(); ++i) {
        // Counts a row once even if it is indexed by term and by reading: three rows, two of them
        // with a separate reading, make five entries but three words.
        if (i > 0 && m_bankOf[i] == m_bankOf[i - 1] && m_offsets[i] == m_offsets[i - 1]) continue;
        ++(m_kinds[i] == static_cast<uint8_t>(Kind::Meta) ? meta : other);
    }
    // Meta rows count only in a dictionary that has nothing else: 200 terms with 500 meta rows
    // give 200, and 500 meta rows alone give 500.
    return other > 0 ? other : meta;
}

std::optional<Article> YomitanReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    YomitanArticle article(m_tagNotes, m_rankBased, m_key);
    std::set<std::pair<int32_t, int32_t>> handled;
    // Meta rows are held back and passed on together after the loop, so they follow the term and
    // kanji rows whatever the order of the ids.
    std::vector<QByteArray> meta;
    for (const int32_t id : ids) {
        const auto at = static_cast<size_t>(id);
        // Bank and offset identify a row. If its term and reading entries both match the word, the
        // second is dropped and the row appears once.
        if (ids.size() > 1 && !handled.emplace(m_bankOf[at], m_offsets[at]).second) continue;
        const QByteArray row = m_files.at(static_cast<size_t>(m_bankOf[at]))->Read(m_offsets[at], m_lengths[at]);
        // A row that yields no bytes is left out, and the rest of the article is still built.
        if (row.isEmpty()) continue;
        switch (static_cast<Kind>(m_kinds[at])) {
            case Kind::Term: article.AppendTerm(row); break;
            case Kind::Kanji: article.AppendKanji(row); break;
            default: meta.push_back(row); break;
        }
    }
    if (!meta.empty()) article.AppendMetadata(meta);
    return article.Finish(m_stylesName);
}

std::optional<DictionaryResource> YomitanReader::GetResource(const QString& relativePath) const {
    // The requested path is resolved against the dictionary folder first, and only the result is
    // opened and used to pick the MIME type. An empty result means there is no such resource.
    const QString path = PathGuard::ResolveFileInside(m_folder, relativePath);
    if (path.isEmpty()) return std::nullopt;
    std::optional<QByteArray> bytes = RandomAccessFile::ReadResource(path);
    if (!bytes) return std::nullopt;
    return DictionaryResource{std::move(*bytes), MimeTypes::ForPath(path)};
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
