#pragma once
// The forms cards are exported in; the values are the export dialog's own numbering.

namespace Lexiwand::Core::SavedWords::Export {

enum class ExportKind {
    AnkiPackage = 0,
    QuizletLines = 1,
    WordList = 2,
};

}  // namespace Lexiwand::Core::SavedWords::Export
