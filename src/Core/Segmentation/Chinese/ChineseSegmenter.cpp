#include "Core/Segmentation/Chinese/ChineseSegmenter.h"

#include "Core/Segmentation/Chinese/ChinesePatterns.h"

#include <QVarLengthArray>
#include <cmath>
#include <future>
#include <limits>

namespace Lexiwand::Core::Segmentation::Chinese {

// Per-call arrays of the route, kept across the blocks of one text.
struct ChineseSegmenter::Workspace {
    struct Edge {
        int32_t End;        // index of the word's last unit
        int32_t Frequency;  // of the word; <= 0 for the single-unit fallback
    };
    std::vector<Edge> edges;        // every position's edges, position by position
    std::vector<int32_t> firstEdge;  // position i's edges are edges[firstEdge[i], firstEdge[i + 1])
    std::vector<double> route;
    std::vector<int32_t> next;
};

ChineseSegmenter::ChineseSegmenter(ChineseWordDictionary words, PinyinTable pinyin, ChineseHmm hmm)
    : m_words(std::move(words)),
      m_pinyin(std::move(pinyin)),
      m_hmm(std::move(hmm)),
      m_logTotal(std::log(static_cast<double>(m_words.TotalFrequency()))) {}

std::unique_ptr<ChineseSegmenter> ChineseSegmenter::Load(const QString& folder) {
    // The readings and the Markov model load beside the dictionary; failures still surface in the
    // order dictionary, readings, Markov model.
    auto pinyin = std::async(std::launch::async, [&] {
        PinyinTable table = PinyinTable::Load(folder + QStringLiteral("/pinyin.txt"));
        table.MarkTones();  // once here, not for every word read
        return table;
    });
    auto hmm = std::async(std::launch::async, [&] { return ChineseHmm::Load(folder + QStringLiteral("/hmm.txt")); });
    auto words = ChineseWordDictionary::Load(folder + QStringLiteral("/dict.txt"));
    auto readings = pinyin.get();
    auto model = hmm.get();
    return std::unique_ptr<ChineseSegmenter>(new ChineseSegmenter(std::move(words), std::move(readings), std::move(model)));
}

std::vector<Token> ChineseSegmenter::Segment(QStringView text) const {
    std::vector<Token> tokens;
    tokens.reserve(text.size());
    TokenSink sink(tokens, 0);
    Workspace work;
    qsizetype start = 0;
    while (start < text.size()) {
        const bool block = ChinesePatterns::IsHanBlock(text[start].unicode());
        qsizetype end = start + 1;
        while (end < text.size() && ChinesePatterns::IsHanBlock(text[end].unicode()) == block) ++end;
        if (block) CutDag(text.mid(start, end - start), sink, work);
        else CutOther(text.mid(start, end - start), sink);
        start = end;
    }
    return tokens;
}

void ChineseSegmenter::CutOther(QStringView piece, TokenSink& sink) {
    qsizetype at = 0;
    while (at < piece.size()) {
        qsizetype length = ChinesePatterns::WhitespaceMatch(piece, at);
        if (length == 0)
            length = piece[at].isHighSurrogate() && at + 1 < piece.size() && piece[at + 1].isLowSurrogate() ? 2 : 1;
        sink.Add(static_cast<int32_t>(length));
        at += length;
    }
}

void ChineseSegmenter::CutDag(QStringView block, TokenSink& sink, Workspace& work) const {
    const auto n = static_cast<int32_t>(block.size());
    // The graph: from each position, the ends of the dictionary words that start there.
    work.edges.clear();
    work.firstEdge.assign(n + 1, 0);
    for (int32_t j = 0; j < n; ++j) {
        work.firstEdge[j] = static_cast<int32_t>(work.edges.size());
        auto range = m_words.Everything();
        for (int32_t k = j; k < n; ++k) {
            const auto match = m_words.Extend(range, block[k].unicode());
            if (!match.IsPrefix) break;
            if (match.Found && match.Frequency > 0) work.edges.push_back({k, match.Frequency});
        }
        // No word starts here: the character alone, scored as frequency 1.
        if (static_cast<int32_t>(work.edges.size()) == work.firstEdge[j]) work.edges.push_back({j, 0});
    }
    work.firstEdge[n] = static_cast<int32_t>(work.edges.size());

    // The route, from the end: the best-scoring word at each position; a tie goes to the longer.
    work.route.assign(n + 1, 0.0);
    work.next.assign(n, -1);
    for (int32_t i = n - 1; i >= 0; --i) {
        double best = -std::numeric_limits<double>::infinity();
        int32_t bestEnd = -1;
        for (int32_t e = work.firstEdge[i]; e < work.firstEdge[i + 1]; ++e) {
            const auto& edge = work.edges[e];
            const double score =
                std::log(static_cast<double>(edge.Frequency > 0 ? edge.Frequency : 1)) - m_logTotal + work.route[edge.End + 1];
            if (score > best || (score == best && edge.End > bestEnd)) {
                best = score;
                bestEnd = edge.End;
            }
        }
        work.route[i] = best;
        work.next[i] = bestEnd;
    }

    // The walk: words of two or more units go out as they are; single steps gather in a buffer.
    int32_t x = 0, buffer = -1;
    while (x < n) {
        const int32_t y = work.next[x] + 1;
        if (y - x == 1) {
            if (buffer < 0) buffer = x;
        } else {
            if (buffer >= 0) FlushBuffer(block, buffer, x, sink);
            buffer = -1;
            sink.Add(y - x);
        }
        x = y;
    }
    if (buffer >= 0) FlushBuffer(block, buffer, n, sink);
}

void ChineseSegmenter::FlushBuffer(QStringView block, qsizetype start, qsizetype end, TokenSink& sink) const {
    if (end - start == 1) {
        sink.Add(1);
        return;
    }
    const QStringView run = block.mid(start, end - start);
    const auto match = m_words.Find(run);
    if (match.Found && match.Frequency > 0) {
        for (qsizetype i = start; i < end; ++i) sink.Add(1);
        return;
    }
    CutUnknown(run, sink);
}

void ChineseSegmenter::CutUnknown(QStringView run, TokenSink& sink) const {
    qsizetype start = 0;
    while (start < run.size()) {
        const bool han = ChinesePatterns::IsHanOnly(run[start].unicode());
        qsizetype end = start + 1;
        while (end < run.size() && ChinesePatterns::IsHanOnly(run[end].unicode()) == han) ++end;
        const QStringView piece = run.mid(start, end - start);
        start = end;
        if (han) {
            m_hmm.Viterbi(piece, sink);
            continue;
        }
        // Alphanumeric runs and the stretches between them.
        qsizetype gap = 0, at = 0;
        while (at < piece.size()) {
            const qsizetype match = ChinesePatterns::AlnumRunMatch(piece, at);
            if (match == 0) {
                ++at;
                continue;
            }
            if (at > gap) sink.Add(static_cast<int32_t>(at - gap));
            sink.Add(static_cast<int32_t>(match));
            at += match;
            gap = at;
        }
        if (at > gap) sink.Add(static_cast<int32_t>(at - gap));
    }
}

std::optional<QString> ChineseSegmenter::Pinyin(QStringView word) const { return Cover(word, false); }

std::optional<QString> ChineseSegmenter::MarkedPinyin(QStringView word) const { return Cover(word, true); }

std::optional<QString> ChineseSegmenter::Cover(QStringView word, bool marked) const {
    const auto find = [&](QStringView key) { return marked ? m_pinyin.FindMarked(key) : m_pinyin.Find(key); };
    if (const auto reading = find(word)) return reading->toString();
    if (word.size() < 2) return std::nullopt;
    // A word the table lacks reads as the longest table words it starts with, then single
    // characters: 银行行长 is 银行 + 行长 (yin2 hang2 hang2 zhang3), not 银 行 行 长.
    QVarLengthArray<qsizetype, 16> bounds{0};  // code point starts, and the end
    for (qsizetype i = 0; i < word.size();) {
        i += word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate() ? 2 : 1;
        bounds.push_back(i);
    }
    QString joined;
    for (qsizetype k = 0; k + 1 < bounds.size();) {
        qsizetype end = bounds.size() - 1;
        std::optional<QStringView> reading;
        for (; end > k; --end) {
            if (k == 0 && end == bounds.size() - 1) continue;  // the whole word was looked up above
            if ((reading = find(word.sliced(bounds[k], bounds[end] - bounds[k])))) break;
        }
        if (!reading) return std::nullopt;
        if (!joined.isEmpty()) joined += u' ';
        joined += *reading;
        k = end;
    }
    return joined;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
