#pragma once
// The chat prompt of the translation model. Stateless; safe on any thread.
//
// The text to translate enters the prompt unchanged, but the model must never see control tokens
// that came from the screen: BuildPieces keeps the template and the text apart so the tokenizer
// matches special tokens ("<end_of_turn>", ...) in the template only. Build gives the same prompt
// as one string, for display and tests.

#include <QString>
#include <vector>

namespace Lexiwand::Utils::TranslateGemma {

struct PromptPiece {
    QString Text;
    bool IsTemplate = true;  // special tokens are matched only in template pieces
};

class TranslateGemmaPrompt {
public:
    static QString Build(const QString& text, const QString& sourceTag, const QString& targetTag);
    static std::vector<PromptPiece> BuildPieces(const QString& text, const QString& sourceTag, const QString& targetTag);

    // The English name of the tag's language, cut before "(" (en-US gives English). A tag the
    // system knows no language for is reported to crash reporting and returned unchanged.
    static QString EnglishLanguageName(const QString& tag);
    // The language and its script: ja, sr-Latn, zh-Hant (TW, HK, MO), zh-Hans (other regions).
    static QString LanguageCode(const QString& tag);
};

}  // namespace Lexiwand::Utils::TranslateGemma
