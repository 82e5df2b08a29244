#pragma once
// Listing a dictionary folder's own files (no subfolders) by name pattern. Patterns use "*" and
// "?" and match case-insensitively, on purpose: dictionaries are published with whatever case
// their authors used. Thread-safe.

#include <QString>
#include <QStringList>

namespace Lexiwand::Core::Dictionaries::Engine::FolderFiles {

// Full paths of the matching files, in the order the file system lists them; empty when the folder
// does not exist.
QStringList Matching(const QString& folder, const QString& pattern);

// Full paths of the files whose name equals `name` ignoring case (taken literally: no wildcards).
QStringList Named(const QString& folder, const QString& name);

// The one matching file, or empty when there is none or more than one.
QString Single(const QString& folder, const QString& pattern);

}  // namespace Lexiwand::Core::Dictionaries::Engine::FolderFiles
