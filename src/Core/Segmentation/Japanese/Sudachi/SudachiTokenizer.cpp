#include "Core/Segmentation/Japanese/Sudachi/SudachiTokenizer.h"

#include "Core/Segmentation/Japanese/Sudachi/FrequentConnectionIds.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"
#include "Platform/Exceptions.h"

#include <QStringList>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

using Platform::InvalidData;

namespace {
// A slot of the per-thread table of decoded word records: running text is mostly a few thousand
// frequent words, whose records are then not decoded into new strings at every use.
struct RecentRecord {
    uint64_t Dictionary = 0;  // SudachiDictionary::InstanceId; 0 = empty
    uint32_t WordId = 0;
    WordInfo Info;
};
// 2,048 slots (about 350 KB per thread): a quarter of that decoded one word in six again.
constexpr unsigned kRecentRecordBits = 11;

PartOfSpeech Pos(const char16_t* a, const char16_t* b, const char16_t* c) {
    return {QString::fromUtf16(a), QString::fromUtf16(b), QString::fromUtf16(c),
            QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*")};
}
}  // namespace

SudachiTokenizer::SudachiTokenizer(const SudachiDictionary& dictionary, const QString& charDef, const QString& unkDef,
                                   const QString& rewriteDef)
    : m_dictionary(dictionary),
      m_normalizer(CharacterCategory::Parse(charDef), rewriteDef),
      m_oovProvider(m_normalizer.Categories().CategoryInfos(), unkDef, dictionary),
      m_symbolPosId(RequirePos(Pos(u"補助記号", u"一般", u"*"))),
      m_commonNounPosId(RequirePos(Pos(u"名詞", u"普通名詞", u"一般"))),
      m_numeralPosId(RequirePos(Pos(u"名詞", u"数詞", u"*"))),
      m_rewriter(m_numeralPosId, m_commonNounPosId),
      m_frequentCosts(dictionary, kFrequentPreviousRightIds, kFrequentNextLeftIds) {
    CheckConnectionIds();
}

uint16_t SudachiTokenizer::RequirePos(const PartOfSpeech& pos) const {
    const int id = m_dictionary.FindPosId(pos);
    if (id < 0) {
        const QStringList levels(pos.begin(), pos.end());
        throw InvalidData(QStringLiteral("The dictionary has no part of speech '%1'.").arg(levels.join(u',')));
    }
    return static_cast<uint16_t>(id);
}

void SudachiTokenizer::CheckConnectionIds() const {
    // Unknown nodes connect with ids from outside the dictionary; the matrix must cover them so that
    // no connection reads outside it.
    const int limit = std::min(m_dictionary.LeftIdSize(), m_dictionary.RightIdSize());
    auto check = [&](uint16_t id) {
        if (id >= limit)
            throw InvalidData(QStringLiteral("The dictionary's %1x%2 connection matrix has no entry for the id %3.")
                                  .arg(m_dictionary.LeftIdSize())
                                  .arg(m_dictionary.RightIdSize())
                                  .arg(id));
    };
    check(kDefaultOovId);
    for (const auto& [type, entries] : m_oovProvider.Entries()) {
        for (const OovEntry& entry : entries) {
            check(entry.LeftId);
            check(entry.RightId);
        }
    }
}

Lattice SudachiTokenizer::BuildLattice(const InputText& input) const {
    const int32_t n = input.Size();
    Lattice lattice(m_dictionary, n, &m_frequentCosts);
    // Kept per thread: filled and cleared at every position.
    thread_local std::vector<std::pair<uint32_t, int32_t>> words;
    thread_local std::vector<LatticeNode> unknown;
    const auto byteCount = static_cast<int32_t>(input.Bytes.size());
    for (int32_t i = 0; i < n; ++i) {
        if (!lattice.HasNodeEndingAt(i)) continue;
        bool started = false;
        words.clear();
        m_dictionary.Lookup(input.Bytes.data(), byteCount, input.ByteOffsets[i], words);
        for (const auto& [wordId, endByte] : words) {
            const int32_t end = input.ByteToIndex[endByte];
            // A headword that ends inside a character would make a node of no length.
            if (end <= i || input.ByteOffsets[end] != endByte) continue;
            // A word must end where the next word may begin.
            if (endByte < byteCount && !input.CanBegin[end]) continue;
            const WordParameters parameters = m_dictionary.GetWordParameters(wordId);
            lattice.Insert(LatticeNode{i, end, parameters.LeftId, parameters.RightId, parameters.Cost, wordId});
            started = true;
        }
        if (input.Categories[i] < Categories::NoOovBow) {
            unknown.clear();
            m_oovProvider.Provide(input, i, started, unknown);
            for (const LatticeNode& node : unknown) lattice.Insert(node);
            started = started || !unknown.empty();
        }
        if (!started) {
            lattice.Insert(LatticeNode{i, i + input.WordCandidateLength(i), kDefaultOovId, kDefaultOovId,
                                       kDefaultOovCost, kOovWordIdBase | m_symbolPosId});
        }
    }
    lattice.ConnectEos();
    return lattice;
}

WordInfo SudachiTokenizer::RecentWordInfo(uint32_t wordId) const {
    thread_local std::vector<RecentRecord> recent(size_t(1) << kRecentRecordBits);
    RecentRecord& slot = recent[(wordId * 2654435761u) >> (32 - kRecentRecordBits)];
    if (slot.Dictionary != m_dictionary.InstanceId() || slot.WordId != wordId) {
        // Decoded first: a damaged record throws and leaves the slot as it was.
        WordInfo info = m_dictionary.GetWordInfo(wordId, false);
        slot = {m_dictionary.InstanceId(), wordId, std::move(info)};
    }
    return slot.Info;
}

PathNode SudachiTokenizer::ToPathNode(const InputText& input, const LatticeNode& node) const {
    PathNode path{node.Begin, node.End, node.WordId, {}};
    if (!node.IsOov()) {
        path.Info = RecentWordInfo(node.WordId);
        return path;
    }
    path.Info.Surface = input.NormalizedSlice(node.Begin, node.End);
    path.Info.HeadWordByteLength = input.ByteOffsets[node.End] - input.ByteOffsets[node.Begin];
    path.Info.PosId = static_cast<uint16_t>(node.WordId & 0xFFFF);
    path.Info.DictionaryFormWordId = -1;
    return path;
}

std::vector<Morpheme> SudachiTokenizer::Tokenize(const QString& text) const {
    const InputText input = m_normalizer.Build(text);
    if (input.Size() == 0) return {};
    const Lattice lattice = BuildLattice(input);
    const std::vector<LatticeNode> best = lattice.BestPath();
    std::vector<PathNode> path;
    path.reserve(best.size());
    for (const LatticeNode& node : best) path.push_back(ToPathNode(input, node));
    m_rewriter.Rewrite(input, path);
    std::vector<Morpheme> morphemes;
    morphemes.reserve(path.size());
    for (PathNode& node : path) morphemes.push_back(ToMorpheme(input, std::move(node)));
    return morphemes;
}

Morpheme SudachiTokenizer::ToMorpheme(const InputText& input, PathNode&& node) const {
    WordInfo& info = node.Info;
    const int32_t begin = input.SourceOffsetOf(node.Begin);
    const int32_t end = input.SourceOffsetOf(node.End);
    // The source text usually spells the word as the dictionary does: then one string serves both.
    const QStringView source = QStringView(input.SourceText).mid(begin, end - begin);
    // The node is used up here: its forms move into the morpheme.
    auto formOr = [&](QString& raw) { return raw.isEmpty() ? info.Surface : std::move(raw); };
    QString reading = formOr(info.RawReading);
    const int32_t formId = info.DictionaryFormWordId;
    QString formReading = formId < 0 || uint32_t(formId) == node.WordId ? reading : RecentWordInfo(formId).Reading();
    // Built in one piece: its strings are constructed, cheaper than assigned one by one.
    return Morpheme{begin,
                    end,
                    source == info.Surface ? info.Surface : source.toString(),
                    formOr(info.RawNormalizedForm),
                    formOr(info.RawDictionaryForm),
                    std::move(reading),
                    std::move(formReading),
                    m_dictionary.GetPartOfSpeech(info.PosId),
                    node.IsOov(),
                    node.WordId,
                    formId};
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
