#pragma once
// One opened offline dictionary. A reader is built complete by its constructor (folder, key,
// progress): it finds its files, builds or loads its headword index and is then ready; there is no
// separate load step. Each reader also takes the folder as a FolderListing, so that the engine
// lists a folder once for all probes and the reader's own search for its files; its row in
// FormatProbes::Table() constructs it that way. After construction it is immutable and every member may be called from any
// number of threads at once.
//
// Readers are shared (std::shared_ptr): one that is replaced or removed while a lookup on another
// thread still uses it stays valid until that lookup lets go; its files are released by the
// destructor when the last owner lets go.

#include "Core/Dictionaries/Engine/Article.h"
#include "Core/Dictionaries/Engine/DictionaryInfo.h"
#include "Core/Dictionaries/Engine/DictionaryResource.h"

#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class IDictionaryReader {
public:
    virtual ~IDictionaryReader() = default;

    virtual const DictionaryInfo& Info() const = 0;

    // The article of every entry whose headword equals `word` under the index's folding (exact
    // match only); nothing when there is none. Damaged dictionary data may throw (InvalidData,
    // EndOfStream, IoError).
    virtual std::optional<Article> GetArticle(QStringView word) const = 0;

    // A file of the dictionary by its path relative to the dictionary folder (forward slashes as
    // written in the article); nothing when there is none or the path leads outside the folder.
    virtual std::optional<DictionaryResource> GetResource(const QString& relativePath) const = 0;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
