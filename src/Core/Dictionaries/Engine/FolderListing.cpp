/*
 * Lists a folder once and answers the later name queries from memory. The constructor fills two
 * parallel lists, the names as found and their case-folded forms. Queries fold their argument in
 * the same way, compare it with the folded list, and build paths from the original names.
 */
#include "Core/Dictionaries/Engine/FolderListing.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Glob match of already case-folded texts; iterative with one backtrack point, so no pattern can
// make it recurse or take more than quadratic time.
bool GlobMatch(QStringView name, QStringView pattern) {
    qsizetype n = 0, p = 0, starPattern = -1, starName = 0;
    while (n < name.size()) {
        // A "*" in the pattern is kept out of the literal comparison, so it acts as a wildcard
        // even when the name itself has a "*" at this place.
        if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == name[n]))) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern >= 0) {
            // Lets the last "*" take one more character and tries again behind it. With "*.dsl"
            // and "a.dsl.dsl" the pattern is used up after "a.dsl", so the star grows until it
            // covers "a.dsl" and the second ".dsl" ends the name.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}
}  // namespace

FolderListing::FolderListing(const QString& folder) : m_folder(QFileInfo(folder).absoluteFilePath()) {
    m_names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    m_folded.reserve(m_names.size());
    // Must add one entry per name in the same order, because the queries use one index for both
    // lists.
    for (const QString& name : m_names) m_folded.append(name.toCaseFolded());
}

QString FolderListing::PathOf(const QString& name) const { return m_folder + u'/' + name; }

QStringList FolderListing::Matching(QStringView pattern) const {
    const QString folded = pattern.toString().toCaseFolded();
    QStringList paths;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (GlobMatch(m_folded[i], folded)) paths.append(PathOf(m_names[i]));
    return paths;
}

QStringList FolderListing::Named(QStringView name) const {
    const QString folded = name.toString().toCaseFolded();
    QStringList paths;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_folded[i] == folded) paths.append(PathOf(m_names[i]));
    return paths;
}

QString FolderListing::Single(QStringView pattern) const {
    const QStringList paths = Matching(pattern);
    return paths.size() == 1 ? paths.front() : QString();
}

bool FolderListing::Matches(QStringView name, QStringView pattern) {
    return GlobMatch(name.toString().toCaseFolded(), pattern.toString().toCaseFolded());
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
