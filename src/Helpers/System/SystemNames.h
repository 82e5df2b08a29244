#pragma once
// Rules for the names the window and process helpers report: titles cut to the buffer the
// program reads them into, executable names from paths and command lines (Wine games included),
// and names made safe to become file names later (game profiles and icons are named after them).

#include <QString>

namespace Lexiwand::Helpers::System {

class SystemNames {
public:
    // What a read into a buffer of `bufferUnits` UTF-16 units keeps: the first bufferUnits - 1.
    static QString CutToBuffer(const QString& text, int bufferUnits);
    // The text after the last '/' of a path (the whole text when it has none).
    static QString FileNamePart(const QString& path);
    // True for the executables Wine and Proton run Windows programs with; their processes carry
    // the program's own name in their first argument instead.
    static bool IsWineLoader(const QString& fileName);
    // The last '\' or '/' part of a command's first argument ("C:\Games\Game.exe" -> "Game.exe").
    static QString FromCommandArgument(const QString& argument);
    // Drops control characters and answers empty for "." and ".."; '/' and '\' never survive the
    // rules above, so the result is a single path segment or empty.
    static QString Sanitize(const QString& name);
};

}  // namespace Lexiwand::Helpers::System
