#pragma once
// How many characters two readings of one text differ by: the edit distance after compatibility
// normalisation (fullwidth punctuation) with white space left out. For tests and benchmarks that
// compare what the engine read.

#include <QString>
#include <QVector>

#include <algorithm>
#include <vector>

namespace Lexiwand::Tools {

inline QVector<uint> NormalisedCharacters(const QString& text) {
    QString kept;
    for (QChar c : text.normalized(QString::NormalizationForm_KC))
        if (!c.isSpace()) kept += c;
    return kept.toUcs4();
}

inline int CharacterErrors(const QString& truth, const QString& read) {
    const QVector<uint> a = NormalisedCharacters(truth), b = NormalisedCharacters(read);
    std::vector<int> previous(b.size() + 1), current(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j) previous[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (int j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace Lexiwand::Tools
