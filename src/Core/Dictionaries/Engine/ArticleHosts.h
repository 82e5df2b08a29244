#pragma once
// The virtual hosts that article HTML points at, shared by the renderer that writes the addresses
// and the article web view that serves them: lexiwand://HOST/path.
//   lookup: a cross-referenced word; the path is the percent-encoded headword
//   file, audio, video: a dictionary's files; the path is the dictionary key percent-encoded
//     (ArticleHtml::PercentEncode), "/", and the relative path as the article wrote it; whoever
//     serves these hosts decodes the key before using it
//   asset: the program's packaged assets (icons under "Images/ArticleIcons/")
//   page: the article pages themselves, numbered by the web article view (never in article HTML)

#include <QLatin1String>
#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine::ArticleHosts {

inline constexpr QLatin1String kScheme{"lexiwand"};
inline constexpr QLatin1String kLookupHost{"lookup"};
inline constexpr QLatin1String kFileHost{"file"};
inline constexpr QLatin1String kAudioHost{"audio"};
inline constexpr QLatin1String kVideoHost{"video"};
inline constexpr QLatin1String kAssetHost{"asset"};
inline constexpr QLatin1String kPageHost{"page"};

// "lexiwand://HOST/".
inline QString Base(QLatin1String host) { return kScheme + QLatin1String("://") + host + u'/'; }

}  // namespace Lexiwand::Core::Dictionaries::Engine::ArticleHosts
