#pragma once
// The flag of a language tag's region ("pt-BR" → Brazil), drawn from Debian's iso-flags-svg.
// A tag without a region ("fa", "ja") has no flag. UI thread only (it paints pixmaps).

#include <QPixmap>
#include <QString>

namespace Lexiwand::Components {

// The tag's region subtag in lower case ("zh-Hans-CN" → "cn"), or "" when it has none.
QString RegionOfLanguageTag(const QString& languageTag);

// The flag file for the tag's region in `flagsFolder` (empty: /usr/share/iso-flags-svg/country-4x3),
// or "" when there is no region or no such file.
QString FlagPathForLanguageTag(const QString& languageTag, const QString& flagsFolder = {});

// The flag drawn at `height` pixels (4:3), or a null pixmap when there is none.
QPixmap LanguageTagToFlag(const QString& languageTag, int height = 15);

}  // namespace Lexiwand::Components
