/*
 * Reads the model's score tables from a text file and uses them to cut a run of characters into
 * word lengths. Load turns the state letters of each line into table indices through State and
 * stores the line's value there. Viterbi then adds these values along competing state paths, so a
 * score is a sum and the greatest one wins. It works in three passes that must run in this order:
 * forward scores, the path read backwards, and the lengths handed to the sink in text order.
 */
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

// The loop runs one step past the end so that the last field is closed too. Two spaces in a row
// give an empty field between them, which counts towards the field total. The fields are views
// into the line and hold no text of their own.
std::vector<QByteArrayView> SplitFields(QByteArrayView line) {
    std::vector<QByteArrayView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.push_back(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}
}  // namespace

// All tables start at Unset, a huge but finite penalty, so a path through an entry the file leaves
// out can still be compared with others. The emission table has a slot for every code unit, which
// lets Emit index it without a range check.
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

// U+0000 sorts below the four letters. In Viterbi's tie rule, a first candidate of minus infinity
// therefore still replaces the "no predecessor" state -1.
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
    QByteArrayView line;
    while (file.NextLine(line)) {
        const std::vector<QByteArrayView> fields = SplitFields(line);
        if (fields.size() < 3) continue;
        const auto fail = [&](const QString& why) {
            return Platform::FormatError(QStringLiteral("'%1' line %2: %3").arg(path).arg(file.LineNumber()).arg(why));
        };
        // The value is parsed before the kind is looked at, so a bad number fails even on a line
        // whose kind would be skipped.
        const auto value = ModelNumbers::ParseDouble(fields.back());
        if (!value) throw fail(QStringLiteral("'%1' is not a number.").arg(file.Decode(fields.back())));
        const QByteArrayView kind = fields[0];
        const QString states = file.Decode(fields[1]);
        if (kind == "start") {
            if (states.isEmpty()) throw fail(QStringLiteral("the start line names no state."));
            model.m_start[State(states[0])] = *value;
        } else if (kind == "trans") {
            if (states.size() < 2) throw fail(QStringLiteral("the transition line names no two states."));
            model.m_transition[State(states[0])][State(states[1])] = *value;
        } else if (kind == "emit" && fields.size() == 4) {
            const QString character = file.Decode(fields[2]);
            // The table is indexed by one code unit, so a character stored as a surrogate pair has
            // no slot.
            if (character.size() != 1) continue;
            if (states.isEmpty()) throw fail(QStringLiteral("the emission line names no state."));
            // State E (2) with U+4E00 lands at 2 * 65,536 + 19,968 = 151,040. A later line for the
            // same slot overwrites the earlier one.
            model.m_emission[State(states[0]) * 0x10000 + character[0].unicode()] = *value;
        }
    }
    return model;
}

void ChineseHmm::Viterbi(QStringView run, TokenSink& sink) const {
    const qsizetype n = run.size();
    std::vector<double> score(n * 4);
    std::vector<int8_t> previous(n * 4, -1);
    // The first unit has no predecessor, so the start score takes the place of a transition. Its
    // entries in the previous table stay -1 and are not read.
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
    // A word cannot stop in B or M, so only S and E may close the run; a tie goes to S.
    path[n - 1] = score[(n - 1) * 4 + S] >= score[(n - 1) * 4 + E] ? S : E;
    for (qsizetype t = n - 1; t >= 1; --t) {
        // The entry at t names the state at t - 1, which is why the walk stops at t = 1. The check
        // below must come before the next step, which uses this state as an index.
        path[t - 1] = previous[t * 4 + path[t]];
        if (path[t - 1] < 0) throw Platform::InvalidData(QStringLiteral("The Markov model leaves no state path."));
    }

    // The path B M E S gives lengths 3 and 1: M adds nothing and E counts back to the last B. With
    // begin at 0, a path that opens in M or E is still counted from the first unit.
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
