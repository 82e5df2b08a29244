/*
 * Derives both side names from the target path, so "a.zip" gives "a.zip.partial" and
 * "a.zip.partial.meta".
 */
#include "Utils/Downloads/ResumeFiles.h"

namespace Lexiwand::Utils::Downloads {

QString ResumeFiles::PartialPath(const QString& targetPath) { return targetPath + QStringLiteral(".partial"); }

QString ResumeFiles::MetaPath(const QString& targetPath) { return PartialPath(targetPath) + QStringLiteral(".meta"); }

}  // namespace Lexiwand::Utils::Downloads
