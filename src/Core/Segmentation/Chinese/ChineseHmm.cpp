#include "Core/Segmentation/Chinese/ChineseHmm.h"

#include "Core/Segmentation/Chinese/ModelNumbers.h"
#include "Core/Segmentation/Chinese/ModelTextFile.h"
#include "Platform/Exceptions.h"

#include <cstdint>
#include <limits>

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
// The two states that may precede each state, in the order they are tried.
constexpr int kPredecessors[4][2] = {
    {ChineseHmm::E, ChineseHmm::S},  // B
    {ChineseHmm::M, ChineseHmm::B},  // M
    {ChineseHmm::B, ChineseHmm::M},  // E
    {ChineseHmm::S, ChineseHmm::E},  // S
};

std::vector<QStringView> SplitFields(QStringView line) {
    std::vector<QStringView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == u' ') {
            fields.push_back(line.mid(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}
}  // namespace

ChineseHmm::ChineseHmm() : m_emission(4 * 0x10000, Unset) {
    m_start.fill(Unset);
    for (auto& row : m_transition) row.fill(Unset);
}

int ChineseHmm::State(QChar letter) {
    switch (letter.unicode()) {
    case u'B': return B;
    case u'M': return M;
    case u'E': return E;
    default: return S;
    }
}

QChar ChineseHmm::Letter(int state) {
    switch (state) {
    case B: return u'B';
    case M: return u'M';
    case E: return u'E';
    case S: return u'S';
    default: return QChar(0);
    }
}

ChineseHmm ChineseHmm::Load(const QString& path) {
    ChineseHmm model;
    ModelTextFile file(path);
    QStringView line;
    while (file.NextLine(line)) {
        const std::vector<QStringView> fields = SplitFields(line);
        if (fields.size() < 3) continue;
        const auto fail = [&](const QString& why) {
            return Platform::FormatError(QStringLiteral("'%1' line %2: %3").arg(path).arg(file.LineNumber()).arg(why));
        };
        const auto value = ModelNumbers::ParseDouble(fields.back());
        if (!value) throw fail(QStringLiteral("'%1' is not a number.").arg(fields.back()));
        const QStringView kind = fields[0];
        if (kind == u"start" && fields[1].isEmpty()) throw fail(QStringLiteral("the start line names no state."));
        if (kind == u"trans" && fields[1].size() < 2) throw fail(QStringLiteral("the transition line names no two states."));
        if (kind == u"emit" && fields.size() == 4 && fields[2].size() == 1 && fields[1].isEmpty())
            throw fail(QStringLiteral("the emission line names no state."));
        model.Set(kind, fields[1], fields, *value);
    }
    return model;
}

void ChineseHmm::Set(QStringView kind, QStringView state, const std::vector<QStringView>& fields, double value) {
    if (kind == u"start") {
        m_start[State(state[0])] = value;
    } else if (kind == u"trans") {
        m_transition[State(state[0])][State(state[1])] = value;
    } else if (kind == u"emit" && fields.size() == 4 && fields[2].size() == 1) {
        m_emission[State(state[0]) * 0x10000 + fields[2][0].unicode()] = value;
    }
}

void ChineseHmm::Viterbi(QStringView run, TokenSink& sink) const {
    const qsizetype n = run.size();
    std::vector<double> score(n * 4);
    std::vector<int8_t> previous(n * 4, -1);
    for (int s = 0; s < 4; ++s) score[s] = m_start[s] + Emit(s, run[0].unicode());
    for (qsizetype t = 1; t < n; ++t) {
        for (int s = 0; s < 4; ++s) {
            const double emission = Emit(s, run[t].unicode());
            double best = -std::numeric_limits<double>::infinity();
            int bestState = -1;
            for (const int p : kPredecessors[s]) {
                const double candidate = score[(t - 1) * 4 + p] + m_transition[p][s] + emission;
                // A NaN score never wins; on a tie the greater letter does.
                if (candidate > best || (candidate == best && Letter(p) > Letter(bestState))) {
                    best = candidate;
                    bestState = p;
                }
            }
            score[t * 4 + s] = best;
            previous[t * 4 + s] = static_cast<int8_t>(bestState);
        }
    }

    std::vector<int8_t> path(n);
    path[n - 1] = score[(n - 1) * 4 + S] >= score[(n - 1) * 4 + E] ? S : E;
    for (qsizetype t = n - 1; t >= 1; --t) {
        path[t - 1] = previous[t * 4 + path[t]];
        if (path[t - 1] < 0) throw Platform::InvalidData(QStringLiteral("The Markov model leaves no state path."));
    }

    qsizetype begin = 0, next = 0;
    for (qsizetype i = 0; i < n; ++i) {
        switch (path[i]) {
        case B: begin = i; break;
        case E:
            sink.Add(static_cast<int32_t>(i - begin + 1));
            next = i + 1;
            break;
        case S:
            sink.Add(1);
            next = i + 1;
            break;
        default: break;
        }
    }
    if (next < n) sink.Add(static_cast<int32_t>(n - next));
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
