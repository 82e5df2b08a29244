#pragma once
// The names of a dictionary folder's own files (no subfolders), listed once and then matched by
// pattern as often as needed: the format probes, the companion searches of the readers and the
// import of archives all look at the same folder many times, and a folder may hold tens of
// thousands of media files. Patterns use "*" and "?" and match case-insensitively, on purpose:
// dictionaries are published with whatever case their authors used.
//
// A snapshot: files created or removed after the listing are not seen. Immutable, so any number
// of threads may read one listing at once.

#include <QString>
#include <QStringList>

namespace Lexiwand::Core::Dictionaries::Engine {

class FolderListing {
public:
    // Lists `folder` (its regular files, symbolic links to files and hidden files). A folder that
    // does not exist or cannot be read lists nothing.
    explicit FolderListing(const QString& folder);

    // The folder as given, made absolute.
    const QString& Folder() const { return m_folder; }
    // The full path of a file name in the folder.
    QString PathOf(const QString& name) const;

    // Full paths of the files matching `pattern`, in the order the file system listed them.
    QStringList Matching(QStringView pattern) const;
    // Full paths of the files whose name equals `name` ignoring case (no wildcards).
    QStringList Named(QStringView name) const;
    bool Has(QStringView name) const { return !Named(name).isEmpty(); }
    // The one file matching `pattern`, or empty when there is none or more than one.
    QString Single(QStringView pattern) const;

    // Case-insensitive match of a whole file name against a "*"/"?" pattern.
    static bool Matches(QStringView name, QStringView pattern);

private:
    QString m_folder;
    QStringList m_names;
    QStringList m_folded;  // m_names case-folded, for matching
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
