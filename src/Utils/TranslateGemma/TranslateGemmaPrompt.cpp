/*
 * Builds the model's chat prompt from a text and two language tags. Each tag is turned into an
 * English name and a short code, and both are set into a fixed instruction. BuildPieces returns
 * that instruction, the text and the closing turn markers as separate pieces, and Build joins the
 * same pieces, so the two forms cannot drift apart.
 */
#include "Utils/TranslateGemma/TranslateGemmaPrompt.h"

#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QStringList>

namespace Lexiwand::Utils::TranslateGemma {

namespace {
QString FromIcu(const icu::UnicodeString& text) {
    // The length is passed because an ICU buffer need not end in a null character. Both sides hold
    // UTF-16, so the units are copied without conversion.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Four ASCII letters mark a script subtag: "Latn" passes, while the region "TW" and the four-digit
// variant "1996" do not.
bool IsScript(const QString& part) {
    if (part.size() != 4) return false;
    for (QChar c : part)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
    return true;
}
}  // namespace

QString TranslateGemmaPrompt::EnglishLanguageName(const QString& tag) {
    const QByteArray bcp47 = tag.toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(bcp47.constData(), status);
    icu::UnicodeString display;
    // ICU never fails for an unknown language: it names it with its code. Both count as unknown.
    const QString language = U_FAILURE(status) ? QString() : QString::fromLatin1(locale.getLanguage());
    if (!language.isEmpty()) locale.getDisplayName(icu::Locale::getEnglish(), display);
    QString name = FromIcu(display);
    // The part before the bracket is compared, not the whole name, because an unknown language
    // with a region can still get a readable region. If ICU gives "xx (United States)" for xx-US,
    // the cut leaves "xx", which equals the code and counts as unknown.
    const QString languageOnly = name.section(u'(', 0, 0).trimmed();
    if (language.isEmpty() || languageOnly.isEmpty() || languageOnly.compare(language, Qt::CaseInsensitive) == 0) {
        Platform::CrashReporting::CaptureException(
            std::make_exception_ptr(Platform::ArgumentError(QStringLiteral("Culture is not supported: %1").arg(tag))),
            QStringLiteral("TranslateGemmaPrompt.EnglishLanguageName"));
        return tag;
    }
    const qsizetype open = name.indexOf(u'(');
    if (open > 0) name = name.left(open);
    return name.trimmed();
}

QString TranslateGemmaPrompt::LanguageCode(const QString& tag) {
    const QStringList parts = tag.split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return tag;
    const QString lang = parts.front().toLower();
    // A script named in the tag wins over the region rule below, so this loop must come first:
    // zh-Hans-HK gives zh-Hans although HK alone would mean zh-Hant. The casing is normalised too,
    // so SR-latn-RS becomes sr-Latn.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (IsScript(parts[i])) return lang + u'-' + parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
    }
    // Chinese without a script gets one from its region: zh-TW gives zh-Hant and zh-SG gives
    // zh-Hans. A bare "zh" has no region to judge by and stays "zh".
    if (lang == u"zh" && parts.size() > 1) {
        const QString region = parts[1].toUpper();
        const bool traditional = region == u"TW" || region == u"HK" || region == u"MO";
        return traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
    }
    return lang;
}

std::vector<PromptPiece> TranslateGemmaPrompt::BuildPieces(const QString& text, const QString& sourceTag,
                                                           const QString& targetTag) {
    const QString s = EnglishLanguageName(sourceTag);
    const QString t = EnglishLanguageName(targetTag);
    const QString sc = LanguageCode(sourceTag);
    const QString tc = LanguageCode(targetTag);
    // For en-US to ja the sentence begins "You are a professional English (en) to Japanese (ja)
    // translator."
    QString head = QStringLiteral("<bos><start_of_turn>user\n");
    head += QStringLiteral("You are a professional ") + s + QStringLiteral(" (") + sc + QStringLiteral(") to ") + t +
            QStringLiteral(" (") + tc + QStringLiteral(") translator. ");
    head += QStringLiteral("Your goal is to accurately convey the meaning and nuances of the original ") + s +
            QStringLiteral(" text while adhering to ") + t +
            QStringLiteral(" grammar, vocabulary, and cultural sensitivities.\nProduce only the ") + t +
            QStringLiteral(" translation, without any additional explanations or commentary. ");
    head += QStringLiteral("Please translate the following ") + s + QStringLiteral(" text into ") + t +
            QStringLiteral(":\n\n\n");
    // Only the middle piece is marked as not template, so a "<end_of_turn>" inside the text stays
    // ordinary text. The last piece closes the user's turn and opens the model's, which is where
    // its answer starts.
    return {{head, true}, {text, false}, {QStringLiteral("<end_of_turn>\n<start_of_turn>model\n"), true}};
}

QString TranslateGemmaPrompt::Build(const QString& text, const QString& sourceTag, const QString& targetTag) {
    QString prompt;
    for (const PromptPiece& piece : BuildPieces(text, sourceTag, targetTag)) prompt += piece.Text;
    return prompt;
}

}  // namespace Lexiwand::Utils::TranslateGemma
