/*
 * Reads dictionary and text files of four kinds and turns them into saved cards. One reader per
 * source parses its format, with regular expressions or by walking the bytes of a StarDict index,
 * and returns a list of Entry, the common shape; Mark underlines the word in the context each of
 * them stores. Build joins these lists and adds a program and a creation time drawn from a
 * generator with a fixed seed. Every file goes through ReadAll, which throws, so one unreadable
 * source ends the whole build without cards.
 */
#include "CardCorpus.h"

#include "Core/Dictionaries/Engine/Inflate.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace Lexiwand::Tools {

using Core::SavedWords::Models::Card;

namespace {

// What each reader hands to Build. An empty definition, reading or partOfSpeech means the source
// has none, and Build then leaves that field of the card unset.
struct Entry {
    QString word;
    QString language;
    QString definition;
    QString reading;
    QString partOfSpeech;
    QString context;  // HTML with the word in <u>
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Platform::IoError(QStringLiteral("Cannot read %1").arg(path));
    return file.readAll();
}

QString Escape(const QString& text) { return text.toHtmlEscaped(); }

// A tag is removed without putting a space in its place, while character entities stay as they
// are. The pattern also matches a tag that runs over a line break.
QString StripTags(QString text) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.remove(tags);
    return text.simplified();
}

// `text` (plain) with the first occurrence of `word` marked; the word alone when it is not there.
QString Mark(const QString& text, const QString& word) {
    // The search ignores case, but the marked part is cut from the text and keeps its own
    // spelling: "cat" in "The Cat sat" marks "Cat". The pieces are escaped after cutting, because
    // escaping first would let a word such as "amp" match inside an entity.
    const qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
    if (at < 0) return QStringLiteral("<u>") + Escape(word) + QStringLiteral("</u> ") + Escape(text);
    return Escape(text.left(at)) + QStringLiteral("<u>") + Escape(text.mid(at, word.size())) + QStringLiteral("</u>") +
           Escape(text.mid(at + word.size()));
}

// Chinese: lines of the Chinese manual pages, each with the longest CC-CEDICT word it contains.
std::vector<Entry> ChineseEntries(const CardCorpusSources& sources, int limit) {
    QHash<QString, std::pair<QString, QString>> cedict;  // simplified -> reading, definition
    const QString dictionary = QString::fromUtf8(ReadAll(sources.TestData + QStringLiteral("/dictionaries/cedict/cedict_ts.u8")));
    // Captures the traditional form, the simplified form, the reading in brackets and the
    // definitions between the first and the last slash. The row is trimmed before matching, so a
    // carriage return at its end does not defeat the closing anchor.
    static const QRegularExpression line(QStringLiteral("^(\\S+) (\\S+) \\[([^\\]]*)\\] /(.*)/$"));
    for (const QStringView row : QStringView(dictionary).split(u'\n')) {
        if (row.startsWith(u'#')) continue;
        const auto m = line.match(row.trimmed().toString());
        // Single characters are left out, as the search below tries only lengths from 4 down to 2.
        if (!m.hasMatch() || m.captured(2).size() < 2) continue;
        // Rows with the same simplified form overwrite each other, so the last one supplies the
        // reading and the definition. "China/Middle Kingdom" becomes "China; Middle Kingdom".
        cedict.insert(m.captured(2), {m.captured(3), m.captured(4).replace(u'/', QStringLiteral("; "))});
    }
    std::vector<Entry> entries;
    const QString corpus = QString::fromUtf8(ReadAll(sources.TestData + QStringLiteral("/chinese/corpus.txt")));
    for (const QStringView rowView : QStringView(corpus).split(u'\n')) {
        if (int(entries.size()) >= limit) break;
        const QString row = rowView.trimmed().toString();
        if (row.size() < 8 || row.size() > 200) continue;
        QString best;
        // Tries each position until a word of four UTF-16 units is found; nothing longer is looked
        // up, so going on could not improve on it.
        for (int at = 0; at < row.size() && best.size() < 4; ++at)
            for (int length = 4; length >= 2; --length)
                if (length > best.size() && cedict.contains(row.mid(at, length))) best = row.mid(at, length);
        if (best.isEmpty()) continue;
        const auto& [reading, definition] = cedict[best];
        entries.push_back({best, QStringLiteral("zh-Hans"), definition, reading, {}, Mark(row, best)});
    }
    return entries;
}

// Prefixes cover compound labels: "v. t." counts as a verb and "n. pl." as a noun. A label outside
// these cases gives an empty string, which leaves the card without a part of speech.
QString PartOfSpeechKey(const QString& pos) {
    if (pos.startsWith(u'n')) return QStringLiteral("PartOfSpeech_Noun");
    if (pos.startsWith(u'v')) return QStringLiteral("PartOfSpeech_Verb");
    if (pos.startsWith(QStringLiteral("adj")) || pos == u"a.") return QStringLiteral("PartOfSpeech_Adjective");
    if (pos.startsWith(QStringLiteral("adv"))) return QStringLiteral("PartOfSpeech_Adverb");
    return {};
}

// English: GCIDE entries with their first definition and, when there is one, a quotation.
std::vector<Entry> EnglishEntries(const CardCorpusSources& sources, int limit) {
    std::vector<Entry> entries;
    static const QRegularExpression ent(QStringLiteral("<ent>([^<]+)</ent>"));
    // The dot does not match a line break, so a definition is found only when its opening and
    // closing tags stand on one line; a block without such a match is skipped.
    static const QRegularExpression def(QStringLiteral("<def>(.*?)</def>"));
    static const QRegularExpression pos(QStringLiteral("<pos>([^<]+)</pos>"));
    static const QRegularExpression quote(QStringLiteral("<q>(.*?)</q>"));
    for (const char* part : {"A", "J", "K", "Q", "X", "Y", "Z"}) {
        // Runs before the limit is tested, so all seven files must be readable even when few or no
        // entries are wanted.
        const QString text = QString::fromLatin1(ReadAll(sources.SharedData + QStringLiteral("/gcide/CIDE.") + QLatin1String(part)));
        const QStringList blocks = text.split(QStringLiteral("<p><ent>"));
        // Block 0 is the text before the first entry, hence the start at 1. Splitting removed the
        // separator, and it is put back below so that the headword pattern can match.
        for (int i = 1; i < blocks.size() && int(entries.size()) < limit; ++i) {
            const QString block = QStringLiteral("<p><ent>") + blocks[i];
            const auto e = ent.match(block);
            const auto d = def.match(block);
            if (!e.hasMatch() || !d.hasMatch()) continue;
            const QString word = e.captured(1);
            // The quotation follows in the next blocks of the same entry.
            QString context = StripTags(d.captured(1));
            // Only the first 800 characters of the next block are searched. A quotation cut off
            // there has no closing tag and does not match, and the definition stays as the
            // context.
            const QString around = blocks[i] + (i + 1 < blocks.size() ? blocks[i + 1].left(800) : QString());
            if (const auto q = quote.match(around); q.hasMatch()) context = StripTags(q.captured(1));
            entries.push_back({word, QStringLiteral("en"), StripTags(d.captured(1)), {},
                               PartOfSpeechKey(pos.match(block).captured(1)), Mark(context, word)});
        }
    }
    return entries;
}

// French: Littré entries (StarDict index and dictzip data), every `step`-th word.
std::vector<Entry> FrenchEntries(const CardCorpusSources& sources, int limit) {
    const QString folder = sources.TestData + QStringLiteral("/dictionaries/xmlittre/");
    const QByteArray index = ReadAll(folder + QStringLiteral("XMLittre.idx"));
    const QString littre = folder + QStringLiteral("XMLittre.dict.dz");
    const QByteArray data = Core::Dictionaries::Engine::Inflate::Gunzip(ReadAll(littre), littre);
    struct Item {
        QString word;
        quint32 offset, size;
    };
    std::vector<Item> items;
    // A record is the word in UTF-8, a zero byte, then offset and size as big-endian 32-bit
    // numbers. For a 3-byte word at 0, end is 3, the offset starts at 4, the size at 8 and the
    // next record at 12.
    for (qsizetype at = 0; at < index.size();) {
        const qsizetype end = index.indexOf('\0', at);
        // An incomplete last record ends the walk, so the eight bytes read below lie inside the
        // index.
        if (end < 0 || end + 9 > index.size()) break;
        const auto* p = reinterpret_cast<const uchar*>(index.constData() + end + 1);
        items.push_back({QString::fromUtf8(index.constData() + at, end - at), qFromBigEndian<quint32>(p),
                         qFromBigEndian<quint32>(p + 4)});
        at = end + 9;
    }
    std::vector<Entry> entries;
    // Spreads the picks over the whole index: 1000 items with a limit of 300 give step 3. The
    // inner maximum prevents a division by zero, the outer one a step of 0 that would never
    // advance.
    const size_t step = std::max<size_t>(1, items.size() / size_t(std::max(limit, 1)));
    for (size_t i = 0; i < items.size() && int(entries.size()) < limit; i += step) {
        const Item& item = items[i];
        // The sum is made in qsizetype, as two large 32-bit values could wrap round where that
        // type is wider.
        if (qsizetype(item.offset) + item.size > data.size()) continue;
        const QString article = StripTags(QString::fromUtf8(data.constData() + item.offset, item.size));
        const bool hasLetter = std::any_of(item.word.begin(), item.word.end(), [](QChar c) { return c.isLetter(); });
        if (article.isEmpty() || !hasLetter) continue;
        // Searching from 1 passes over a headword at the very start. A hit at 100 starts the
        // window at 40; a hit at 20, or none (-1), starts it at 0.
        const qsizetype at = std::max<qsizetype>(0, article.indexOf(item.word, 1, Qt::CaseInsensitive) - 60);
        entries.push_back({item.word, QStringLiteral("fr"), article.left(300), {}, {}, Mark(article.mid(at, 180), item.word)});
    }
    return entries;
}

// WordNet LMF samples: written forms and their definitions.
std::vector<Entry> WordNetEntries(const CardCorpusSources& sources) {
    std::vector<Entry> entries;
    const QString xml = QString::fromUtf8(ReadAll(sources.SharedData + QStringLiteral("/wordnet-lmf/mini-lmf-1.4.xml")));
    static const QRegularExpression form(QStringLiteral("<Lemma writtenForm=\"([^\"]+)\""));
    static const QRegularExpression definition(QStringLiteral("<Definition>([^<]+)</Definition>"));
    QStringList definitions;
    for (auto it = definition.globalMatch(xml); it.hasNext();) definitions << it.next().captured(1);
    int n = 0;
    for (auto it = form.globalMatch(xml); it.hasNext(); ++n) {
        const QString word = it.next().captured(1);
        // Definitions are reused in turn when there are more words: with 5 definitions, n = 7
        // takes number 2. The empty test also guards the modulo against a zero divisor.
        const QString meaning = definitions.isEmpty() ? QString() : definitions[n % definitions.size()];
        entries.push_back({word, QStringLiteral("en"), meaning, {}, {}, Mark(meaning, word)});
    }
    return entries;
}

}  // namespace

CardCorpusSources CardCorpusSources::Default() {
    QString data = qEnvironmentVariable("LEXIWAND_TESTDATA");
    if (data.isEmpty()) data = QStringLiteral("/var/cache/lexiwand/testdata");
    QString shared = data + QStringLiteral("/shared");
    // The fallback path is fixed at build time and not tested here; if it is missing, Build
    // reports it by throwing.
    if (!QDir(shared + QStringLiteral("/gcide")).exists()) shared = QStringLiteral(LEXIWAND_SOURCE_DIR "/../shared/testdata");
    return {data, shared};
}

std::vector<Card> CardCorpus::Build(int count, const CardCorpusSources& sources) {
    std::vector<Entry> all = WordNetEntries(sources);
    // WordNet entries are taken whole and the others share what remains. French gets the rounding
    // remainder, so the shares add up: a rest of 7 splits into 2, 2 and 3.
    const int rest = std::max(0, count - int(all.size()));
    for (auto&& more : {ChineseEntries(sources, rest * 4 / 10), EnglishEntries(sources, rest * 3 / 10),
                        FrenchEntries(sources, rest - rest * 4 / 10 - rest * 3 / 10)})
        all.insert(all.end(), more.begin(), more.end());

    static const char* const programs[][2] = {{"firefox", "Mozilla Firefox"}, {"okular", "Okular"},
                                              {"Game.exe", "The Witcher 3"},   {"kate", "Kate"},
                                              {"mpv", "mpv"},                  {"thunderbird", "Mozilla Thunderbird"}};
    // Each card draws its program, its age and its repetition in this order. Another draw, or a
    // changed order, alters the cards that follow.
    QRandomGenerator random(20261217);
    const Sql::DateTime newest = Sql::DateTime::FromParts(2026, 12, 17, 9);
    std::vector<Card> cards;
    cards.reserve(size_t(count));
    for (size_t i = 0; i < all.size() && int(cards.size()) < count; ++i) {
        const Entry& entry = all[i];
        Card card;
        card.OriginalWord = entry.word;
        card.DictionaryForm = entry.word;
        card.LanguageTag = entry.language;
        card.Definition = entry.definition.isEmpty() ? std::nullopt : std::optional<QString>(entry.definition);
        card.DefinitionLanguageTag = entry.language;
        if (!entry.reading.isEmpty()) card.Reading = entry.reading;
        if (!entry.partOfSpeech.isEmpty()) card.PartOfSpeech = entry.partOfSpeech;
        card.LongContextHtml = entry.context;
        const auto& program = programs[random.bounded(int(std::size(programs)))];
        card.ExecutableName = QString::fromLatin1(program[0]);
        card.WindowTitle = QString::fromLatin1(program[1]);
        // The age is a whole number of minutes below 1,051,200, which is 730 days; a draw of 1440
        // means one day before newest. Widening to qint64 comes before the multiplications.
        card.CreatedAt = Sql::DateTime::FromTicks(newest.TotalTicks() -
                                                  qint64(random.bounded(730 * 24 * 60)) * 60 * Sql::DateTime::TicksPerSecond);
        card.UpdatedAt = card.CreatedAt;
        cards.push_back(card);
        // About one word in twenty is met again.
        if (random.bounded(20) == 0 && int(cards.size()) < count) {
            // The copy would share the first card's GUID, so it gets its own. It also takes one of
            // the `count` places, and entries at the end of the list may go unused.
            Card again = card;
            again.GUID = QUuid::createUuid();
            again.CreatedAt = Sql::DateTime::FromTicks(card.CreatedAt.TotalTicks() + Sql::DateTime::TicksPerDay);
            cards.push_back(again);
        }
    }
    return cards;
}

}  // namespace Lexiwand::Tools
