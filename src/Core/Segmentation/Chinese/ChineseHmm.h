#pragma once
// The four-state hidden Markov model ("hmm.txt") that finds words the dictionary does not know:
// states B (first unit of a word), M (inner), E (last) and S (single-unit word), decoded with
// Viterbi over the code units of a run of Han characters. Immutable once loaded; const members are
// safe on any thread.

#include "Core/Segmentation/Chinese/Token.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChineseHmm {
public:
    static constexpr int B = 0, M = 1, E = 2, S = 3;
    // What a start or transition entry holds when the file does not set it, and what emitting a
    // character that a state never emits scores.
    static constexpr double Unset = -3.14e100;

    // "B" 0, "M" 1, "E" 2, anything else 3 (S).
    static int State(QChar letter);
    // 0 "B", 1 "M", 2 "E", 3 "S", anything else U+0000. Ties in decoding go to the greater letter.
    static QChar Letter(int state);

    // Reads "hmm.txt": lines of space-separated fields "start B v", "trans BE v", "emit B 字 v".
    // Lines of fewer than three fields, unknown kinds and "emit" lines that are not exactly four
    // fields with a one-unit character are skipped. Throws FileNotFound/IoError for the file and
    // FormatError naming the line when the last field of a line of three or more fields is not a
    // number, a "start" or "emit" line has no state or a "trans" line has fewer than two letters.
    static ChineseHmm Load(const QString& path);

    double Start(int state) const { return m_start[state]; }
    double Transition(int from, int to) const { return m_transition[from][to]; }
    double Emit(int state, char16_t unit) const { return m_emission[state * 0x10000 + unit]; }

    // Cuts `run` (at least one unit) into words along the most probable state path and adds their
    // lengths to `sink`. Throws InvalidData only when the tables hold values that are not numbers
    // so that no path exists.
    void Viterbi(QStringView run, TokenSink& sink) const;

private:
    ChineseHmm();

    std::array<double, 4> m_start{};
    std::array<std::array<double, 4>, 4> m_transition{};
    std::vector<double> m_emission;  // 4 × 65,536, by state then code unit
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
