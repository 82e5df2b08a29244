#pragma once
// GNU Dico's dicod, unpacked by scripts/setup, serving the padded GCIDE letters on a loopback port:
// the answer and speed peer of the GCIDE reader. Requests go pipelined on one connection (one at a
// time they stall on delayed acknowledgements).

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace Lexiwand::Testing {

class DicoPeer {
public:
    // Where setup put dicod, or empty when it is not there.
    static QString Root();
    // Starts dicod; check IsRunning().
    DicoPeer();
    ~DicoPeer();
    bool IsRunning() const { return m_port != 0; }
    // The number of definitions dicod answers for each word, in order (0 for "no match"); -1 on a
    // protocol failure.
    std::vector<int> DefinitionCounts(const QStringList& words) const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

}  // namespace Lexiwand::Testing
