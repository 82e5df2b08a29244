#pragma once
// Opens offline dictionaries that live one per folder under a root folder: recognises the format
// of a folder by the probes of FormatProbes (first match wins), builds that format's reader and
// keeps the open readers by dictionary key.
//
// Threads: Open may run for different keys on several threads at once; Get, Remove, Readers and
// the readers' lookups may be called from any thread meanwhile. Readers are shared: one that is
// replaced or removed stays valid for lookups still using it.

#include "Core/Dictionaries/Engine/FormatProbes.h"
#include "Core/Dictionaries/Engine/IDictionaryReader.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class DictionaryEngine {
public:
    using ReaderPtr = std::shared_ptr<IDictionaryReader>;

    // Stores the root folder; opens nothing.
    explicit DictionaryEngine(QString root);
    // Lets go of every reader (see Dispose).
    ~DictionaryEngine();
    DictionaryEngine(const DictionaryEngine&) = delete;
    DictionaryEngine& operator=(const DictionaryEngine&) = delete;

    const QString& Root() const { return m_root; }

    // True when any format probe recognises the folder. Throws what a probe's file read throws.
    static bool Looks(const QString& folder);
    static bool Looks(const FolderListing& folder) { return Detect(folder).has_value(); }
    // The format the folder holds, or nothing. The folder is listed once for all probes.
    static std::optional<DictionaryFormat> Detect(const QString& folder);
    static std::optional<DictionaryFormat> Detect(const FolderListing& folder);
    // Constructs the reader of `format` for the listed folder. Throws NotSupported for a format
    // whose reader this build does not have, and whatever the reader's constructor throws.
    static ReaderPtr CreateReader(DictionaryFormat format, const FolderListing& folder, const QString& key,
                                  const ProgressCallback& progress);

    // Opens (or reopens) the dictionary in root/key and registers it under the key, letting go of
    // the reader registered there before. Throws ArgumentError when the key is not one path
    // segment, DirectoryNotFound "No dictionary folder at '{folder}'.", NotSupported "'{key}' is in
    // no format this engine reads.", or the reader's own error (then any reader already open under
    // the key stays open). Reports 1.0 to `progress` when done.
    ReaderPtr Open(const QString& key, const ProgressCallback& progress = {});

    // The open reader for the key, or null. Never fails.
    ReaderPtr Get(const QString& key) const;
    // Takes the reader of the key out of the engine and returns it (null when none); its files are
    // released when the last owner lets go.
    ReaderPtr Remove(const QString& key);
    // A snapshot of the open readers, ordered by key.
    std::vector<std::pair<QString, ReaderPtr>> Readers() const;

    // Removes every reader. The engine stays usable.
    void Dispose();

private:
    QString m_root;
    mutable std::mutex m_lock;
    std::map<QString, ReaderPtr> m_readers;  // keys compared ordinally, case-sensitively
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
