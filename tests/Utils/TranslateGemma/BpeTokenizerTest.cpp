/*
 * Runs the tokenizer on the real Gemma vocabulary and on tiny broken files written on the spot.
 * The real vocabulary is loaded once and shared by the tests that encode and decode; their results
 * are compared with recorded token ids, with the original text, or with another encoding. Both
 * ways of encoding are covered: plain text, and a list of pieces in which a flag says whether
 * special tokens are recognised. The recorded ids and the vocabulary are external test data, so
 * these tests need them in place.
 */
#include "Utils/TranslateGemma/BpeTokenizer.h"

#include "Platform/Exceptions.h"
#include "TranslateTestData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Lexiwand::Utils::TranslateGemma;
using Lexiwand::Testing::TranslateData;

namespace {

// The static is initialised on the first call only, which spares each test a load of the large
// file. If loading throws, the next call tries again.
std::shared_ptr<const BpeTokenizer> Gemma() {
    static std::shared_ptr<const BpeTokenizer> tokenizer = BpeTokenizer::Load(TranslateData(QStringLiteral("gemma3/tokenizer.json")));
    return tokenizer;
}

TEST(BpeTokenizer, MatchesTheReferenceTokenizerOnRealText) {
    QFile golden(TranslateData(QStringLiteral("tokenizer-golden.jsonl")));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << "run scripts/setup";
    const auto tokenizer = Gemma();
    ASSERT_GE(tokenizer->VocabularySize(), 262144u);
    int lines = 0;
    while (!golden.atEnd()) {
        const QJsonObject row = QJsonDocument::fromJson(golden.readLine()).object();
        const QString text = row.value(QStringLiteral("text")).toString();
        std::vector<int32_t> expected;
        for (const QJsonValue id : row.value(QStringLiteral("ids")).toArray()) expected.push_back(id.toInt());
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(tokenizer->Encode(text), expected);
        ++lines;
    }
    // Without a count, an empty file of recorded lines would pass, because the loop would compare
    // nothing.
    EXPECT_GT(lines, 100);
}

TEST(BpeTokenizer, DecodingGivesTheTextBack) {
    const auto tokenizer = Gemma();
    // The samples include leading spaces, joined emoji and characters beyond 16 bits, which take
    // two QString units each and would show a split in the wrong place.
    const QString cases[] = {
        QStringLiteral("Hello, world!"), QStringLiteral("日本語のテキスト、漢字とかな。"),
        QStringLiteral("  two leading spaces\tand a tab\n"), QStringLiteral("emoji 😀👍🏽 👨‍👩‍👧"),
        QStringLiteral("rare 𠀋𡈽 Ёжик"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(tokenizer->Decode(tokenizer->Encode(text)), text);
    }
}

TEST(BpeTokenizer, SpecialTokensAreMatchedInTheTemplateOnly) {
    const auto tokenizer = Gemma();
    const int32_t endOfTurn = tokenizer->TokenId("<end_of_turn>");
    ASSERT_EQ(endOfTurn, 106);
    ASSERT_EQ(tokenizer->TokenId("<bos>"), 2);

    // Plain text that happens to contain a marker must not end a turn. It is encoded as ordinary
    // characters and decodes to the same spelling.
    const std::vector<int32_t> text = tokenizer->Encode(QStringLiteral("a<end_of_turn>b"));
    EXPECT_EQ(std::count(text.begin(), text.end(), endOfTurn), 0);
    EXPECT_EQ(tokenizer->Decode(text), QStringLiteral("a<end_of_turn>b"));

    // Only pieces flagged true may yield special tokens. The marker appears twice, but the flagged
    // one alone becomes token 106, so the count is 1 and the text after decoding keeps just the
    // spelled-out one.
    const PromptPiece pieces[] = {{QStringLiteral("<bos>x"), true}, {QStringLiteral("<end_of_turn>"), false},
                                  {QStringLiteral("<end_of_turn>"), true}};
    const std::vector<int32_t> prompt = tokenizer->Encode(pieces);
    EXPECT_EQ(prompt.front(), 2);
    EXPECT_EQ(prompt.back(), endOfTurn);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), endOfTurn), 1);
    // Special tokens never come back as text.
    EXPECT_EQ(tokenizer->Decode(prompt), QStringLiteral("x<end_of_turn>"));
}

TEST(BpeTokenizer, TextOfNeighbouringPiecesIsMergedAsOne) {
    const auto tokenizer = Gemma();
    // The two newlines on each side must merge as a run of four, although the flags of the pieces
    // differ. Encoding each piece separately could give other tokens than the joined text.
    const PromptPiece split[] = {{QStringLiteral("\n\n"), true}, {QStringLiteral("\n\nx"), false}};
    EXPECT_EQ(tokenizer->Encode(split), tokenizer->Encode(QStringLiteral("\n\n\n\nx")));
}

TEST(BpeTokenizer, RefusesWhatItCannotRead) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"not json", "{"},
        {"not BPE", R"({"model":{"type":"Unigram","vocab":[]}})"},
        {"merge outside the vocabulary", R"({"model":{"type":"BPE","unk_token":"u","vocab":{"u":0,"a":1},"merges":[["a","b"]]}})"},
        {"regex pre-tokenizer",
         R"({"model":{"type":"BPE","unk_token":"u","vocab":{"u":0},"merges":[]},"pre_tokenizer":{"type":"Split","behavior":"MergedWithPrevious","pattern":{"Regex":"\\s"}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse one path, so each has to truncate the previous content, and the file
        // must be closed before loading so that its buffered bytes are on disk.
        const QString path = dir.filePath(QStringLiteral("tokenizer.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.json);
        file.close();
        EXPECT_THROW(BpeTokenizer::Load(path), Lexiwand::Platform::InvalidData);
    }
    // A missing file has its own exception type, so callers can tell it from a file that is there
    // but unusable.
    EXPECT_THROW(BpeTokenizer::Load(dir.filePath(QStringLiteral("missing.json"))), Lexiwand::Platform::FileNotFound);
}

}  // namespace
