#pragma once
// Small texts the dictionary views show for numbers: sizes and download percentages, in the
// current locale (QLocale()).

#include <QString>

namespace Lexiwand::Helpers {

// A size in MB: from 1,024 MB on, the value / 1,024 with one decimal and " GB"; below that the
// value with two decimals and " MB".
QString MbToString(double megabytes);

// "Downloading 42%": the localised "DictionaryInfo_InfoBar_Downloading", a space, the percentage
// rounded to a whole number (half away from zero) and "%".
QString DownloadProgressToString(double percent);

// Whether a text counts as present for showing the element bound to it: not empty, and neither
// "und" nor "undefined" (the language placeholders of imported dictionaries).
bool IsShownText(const QString& text);

}  // namespace Lexiwand::Helpers
