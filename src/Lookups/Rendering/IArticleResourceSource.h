#pragma once
// Where article views get a dictionary's files from: the dictionary engine service answers a
// request URL of an article (lexiwand://file/KEY/path, …/audio/…, …/video/…) with the file's bytes
// and MIME type. Implementations are safe to call from any thread and may block (they read
// dictionary files); callers run them on the pool.

#include "Core/Dictionaries/Engine/DictionaryResource.h"

#include <QString>

#include <optional>

namespace Lexiwand::Lookups::Rendering {

class IArticleResourceSource {
public:
    virtual ~IArticleResourceSource() = default;
    // The file the URL names in the dictionary `identifier`; nothing when the dictionary is not
    // open or has no such file. Reader errors are thrown to the caller.
    virtual std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString& identifier,
                                                                                      const QString& url) const = 0;
};

}  // namespace Lexiwand::Lookups::Rendering
