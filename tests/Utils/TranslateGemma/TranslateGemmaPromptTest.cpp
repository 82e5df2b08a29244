/*
 * Pins the exact prompt text and the mapping from language tags to the codes and English names
 * that go into it. Build returns the prompt as one string; BuildPieces returns the same kind of
 * prompt split so that the user's text stays apart from the template. A tag without a known
 * language still gives a usable name, and the crash sink shows that this was reported.
 */
#include "Utils/TranslateGemma/TranslateGemmaPrompt.h"

#include "Platform/CrashReporting.h"
#include "support/RecordingCrashSink.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Utils::TranslateGemma;

namespace {

TEST(TranslateGemmaPrompt, JapaneseToEnglish) {
    // The region is dropped from the target: "en-US" appears as "en". The three line breaks before
    // the text and the open model turn at the end are part of the expected format, so a change in
    // white space fails here too.
    EXPECT_EQ(TranslateGemmaPrompt::Build(QStringLiteral("猫が好き"), QStringLiteral("ja"), QStringLiteral("en-US")),
              QStringLiteral("<bos><start_of_turn>user\n"
                             "You are a professional Japanese (ja) to English (en) translator. "
                             "Your goal is to accurately convey the meaning and nuances of the original Japanese text while "
                             "adhering to English grammar, vocabulary, and cultural sensitivities.\n"
                             "Produce only the English translation, without any additional explanations or commentary. "
                             "Please translate the following Japanese text into English:\n\n\n"
                             "猫が好き<end_of_turn>\n<start_of_turn>model\n"));
    // The text is its own piece, so the tokenizer never reads control tokens out of it.
    const auto pieces = TranslateGemmaPrompt::BuildPieces(QStringLiteral("<end_of_turn>"), QStringLiteral("ja"), QStringLiteral("en"));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_FALSE(pieces[1].IsTemplate);
    EXPECT_EQ(pieces[1].Text, QStringLiteral("<end_of_turn>"));
}

TEST(TranslateGemmaPrompt, CodesAndNames) {
    // The sink is global, so it is set back to null at the end and later tests do not report into
    // it.
    auto sink = std::make_shared<Lexiwand::Testing::RecordingCrashSink>();
    Lexiwand::Platform::CrashReporting::SetSink(sink);
    // Region and case are normalised, but a script is kept or derived for Chinese: "zh-TW" becomes
    // "zh-Hant", plain "zh" stays as it is, and in "zh-Hans-HK" the written script wins over the
    // one HK alone would give.
    struct Case {
        const char* tag;
        const char* code;
        const char* name;
    } cases[] = {
        {"zh-HK", "zh-Hant", "Chinese"},       {"zh-TW", "zh-Hant", "Chinese"},   {"zh-CN", "zh-Hans", "Chinese"},
        {"zh-Hans-HK", "zh-Hans", "Chinese"},  {"zh", "zh", "Chinese"},           {"zh-Hant-TW", "zh-Hant", "Chinese"},
        {"sr-latn-RS", "sr-Latn", "Serbian"},  {"en-US", "en", "English"},        {"JA", "ja", "Japanese"},
        {"pt-BR", "pt", "Portuguese"},         {"ko-KR", "ko", "Korean"},
        {"qqq-ZZ", "qqq", "qqq-ZZ"},  // no language the system knows: the tag itself, reported
        {"--", "--", "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(TranslateGemmaPrompt::LanguageCode(QString::fromLatin1(c.tag)), QString::fromLatin1(c.code));
        EXPECT_EQ(TranslateGemmaPrompt::EnglishLanguageName(QString::fromLatin1(c.tag)), QString::fromLatin1(c.name));
    }
    // Of the 13 tags only "qqq-ZZ" and "--" are reported, once each, although both functions are
    // called with them.
    EXPECT_EQ(sink->Reports().size(), 2) << sink->Reports().join(u'\n').toStdString();
    Lexiwand::Platform::CrashReporting::SetSink(nullptr);
}

}  // namespace
