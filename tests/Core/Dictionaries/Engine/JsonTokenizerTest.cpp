/*
 * Checks the JSON tokenizer by writing its tokens out as text traces that can be compared as plain
 * strings. A trace holds the kind, depth, byte offsets and content of each token, so one
 * comparison covers them together. Documents are read once whole and again cut in two at every
 * byte position, with the state handed from the first tokenizer to the second, and both ways must
 * give the same tokens or the same rejection. The stream classes on top are compared token by
 * token, file against memory, and the verdict on damaged input is compared with simdjson's.
 */
#include "Core/Dictionaries/Engine/JsonStream.h"
#include "Core/Dictionaries/Engine/JsonTokenizer.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// Indexes the table with the enumerator's integer value, so the names must stay in the order in
// which JsonTokenKind declares its values. A kind added in the middle would shift every later
// name.
const char* KindName(JsonTokenKind kind) {
    static const char* const kNames[] = {"none", "{", "}", "[", "]", "name", "string", "number", "true", "false", "null"};
    return kNames[static_cast<int>(kind)];
}

// Writes one token as kind@depth:start-end, followed by its content if it has any, as in
// number@1:5-12=-0.5e+3. The loop ends when Read returns false, which means the end of the
// document for final input but only the end of the usable bytes for a first piece.
void AppendTokens(JsonTokenizer& tokenizer, std::string& trace) {
    while (tokenizer.Read()) {
        trace += KindName(tokenizer.Kind());
        trace += '@' + std::to_string(tokenizer.Depth()) + ':' + std::to_string(tokenizer.TokenStart()) + '-' +
                 std::to_string(tokenizer.BytesConsumed());
        // String() gives the decoded text while the offsets count source bytes, so the trace shows
        // both: the 18 source bytes of the first escaped string appear as 1-19 around only eight
        // characters.
        if (tokenizer.Kind() == JsonTokenKind::String || tokenizer.Kind() == JsonTokenKind::PropertyName)
            trace += '"' + tokenizer.String() + '"';
        else if (tokenizer.Kind() == JsonTokenKind::Number)
            trace += '=' + std::string(tokenizer.RawValue());
        trace += ' ';
    }
}

// The tokens of `doc`, fed as two pieces split at `split` (resuming from the saved state), or whole.
std::string Trace(std::string_view doc, size_t split) {
    std::string trace;
    // The false marks this piece as not final, so a token that might go on in the next piece is
    // held back instead of being reported or refused.
    JsonTokenizer first(std::span<const char>(doc.data(), split), false);
    AppendTokens(first, trace);
    // The second piece starts where the first tokenizer stopped, not at the split. With 12345 cut
    // at 3, the first cannot report 123 because more digits may follow, so the second has to see
    // the number from its start.
    const auto consumed = static_cast<size_t>(first.BytesConsumed());
    // Passing the consumed count as the base offset keeps the second tokenizer's positions
    // relative to the whole document. Without it the offsets would restart at zero and no split
    // trace would match.
    JsonTokenizer second(std::span<const char>(doc.data() + consumed, doc.size() - consumed), true, first.CurrentState(),
                         static_cast<int64_t>(consumed));
    AppendTokens(second, trace);
    return trace;
}

// Reads the document in one final piece, which gives the reference that the split traces are
// measured against.
std::string TraceWhole(std::string_view doc) {
    std::string trace;
    JsonTokenizer tokenizer(std::span<const char>(doc.data(), doc.size()), true);
    AppendTokens(tokenizer, trace);
    return trace;
}

TEST(JsonTokenizerTest, ReportsTokensAlikeWhereverTheInputIsSplit) {
    struct Case {
        const char* name;
        std::string doc;
        std::string expected;
    };
    // Brackets report the depth outside the container, on opening and closing alike, and the
    // contents are one deeper: the outer array is 0 at both ends and its numbers are 1. The last
    // case holds 64 levels, the deepest nesting accepted here, as 65 are refused in the next test.
    const std::vector<Case> cases = {
        {"scalars in an array", " [1, -0.5e+3, true,false , null, \"x\"] ",
         "[@0:1-2 number@1:2-3=1 number@1:5-12=-0.5e+3 true@1:14-18 false@1:19-24 null@1:27-31 string@1:33-36\"x\" ]@0:36-37 "},
        {"object with nesting", "{\"a\":{\"b\":[]},\"c\":{}}",
         "{@0:0-1 name@1:1-4\"a\" {@1:5-6 name@2:6-9\"b\" [@2:10-11 ]@2:11-12 }@1:12-13 name@1:14-17\"c\" {@1:18-19 }@1:19-20 }@0:20-21 "},
        {"escapes and UTF-8", R"(["\"\\\/\b\f\n\r\t", "\u98df\uD83D\uDE00", "食べる"])",
         "[@0:0-1 string@1:1-19\"\"\\/\b\f\n\r\t\" string@1:21-41\"食😀\" string@1:43-54\"食べる\" ]@0:54-55 "},
        {"a bare number", "12345", "number@0:0-5=12345 "},
        {"a bare literal", "false\r\n", "false@0:0-5 "},
        {"64 nested arrays", std::string(64, '[') + std::string(64, ']'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = TraceWhole(c.doc);
        // An empty expectation means the trace is too long to spell out, so that case only checks
        // that the splits agree with the whole.
        if (!c.expected.empty()) EXPECT_EQ(whole, c.expected);
        // Both ends are included, so the first piece is empty once and the second piece is empty
        // once.
        for (size_t split = 0; split <= c.doc.size(); ++split) {
            SCOPED_TRACE(split);
            ASSERT_EQ(Trace(c.doc, split), whole);
        }
    }
}

TEST(JsonTokenizerTest, RejectsWhatIsNotStrictJsonWhereverTheInputIsSplit) {
    // Beside grammar errors the list holds lone or mismatched surrogate escapes and malformed
    // UTF-8: an encoded surrogate (ED A0 80), a code point above U+10FFFF (F4 90 80 80), an
    // overlong slash (C0 AF) and a cut sequence (E3 81). A byte order mark, a comment, a second
    // top-level value and a 65th nesting level are refused too.
    const std::vector<std::string> cases = {
        "", " ", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{1:2}", "01", "1.", ".5", "-", "1e", "+1", "tru", "nul",
        "[\"a\nb\"]", "\"\\x\"", "\"\\u12G4\"", "\"\\uDC00\"", "\"\\uD800\"", "\"\\uD800\\u0041\"", "\"\xC3\x28\"",
        "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xC0\xAF\"", "\"\xE3\x81\"", "\xEF\xBB\xBF{}", "// c\n{}", "{} {}",
        "[1]x", "\"abc", "[", "{\"a\":", std::string(65, '[') + std::string(65, ']'), "NaN", "[1,,2]",
    };
    for (const std::string& doc : cases) {
        SCOPED_TRACE(doc);
        EXPECT_THROW(TraceWhole(doc), Lexiwand::Platform::InvalidData);
        for (size_t split = 0; split <= doc.size(); ++split)
            EXPECT_THROW(Trace(doc, split), Lexiwand::Platform::InvalidData) << "split at " << split;
    }
}

TEST(JsonTokenizerTest, NumbersAndSkipping) {
    const std::string doc = R"({"a":[1,{"b":[2]}],"n":9223372036854775807,"f":1.5,"big":9223372036854775808})";
    JsonTokenizer tokenizer(std::span<const char>(doc.data(), doc.size()), true);
    // Three reads pass the outer brace and the name "a" and stop on its array, which is where Skip
    // has to be called.
    ASSERT_TRUE(tokenizer.Read());
    ASSERT_TRUE(tokenizer.Read());
    ASSERT_TRUE(tokenizer.Read());
    ASSERT_EQ(tokenizer.Kind(), JsonTokenKind::StartArray);
    ASSERT_TRUE(tokenizer.Skip());
    EXPECT_EQ(tokenizer.Kind(), JsonTokenKind::EndArray);
    // Skip stops on the bracket that matches the array, not on the inner one after the 2:
    // {"a":[1,{"b":[2]}] is 18 bytes long.
    EXPECT_EQ(tokenizer.BytesConsumed(), 18);
    std::vector<std::optional<int64_t>> numbers;
    while (tokenizer.Read())
        if (tokenizer.Kind() == JsonTokenKind::Number) numbers.push_back(tokenizer.Int64());
    // Int64 has a value only for an integer that fits: INT64_MAX does, while 1.5 and INT64_MAX + 1
    // give nullopt rather than a rounded or wrapped number.
    EXPECT_EQ(numbers, (std::vector<std::optional<int64_t>>{INT64_MAX, std::nullopt, std::nullopt}));
}

// A stream over a file sees the same tokens as one over the bytes in memory, also for tokens that
// straddle the buffer or are longer than it.
TEST(JsonTokenizerTest, FileStreamMatchesMemory) {
    std::string doc = "{\"words\":[";
    for (int i = 0; i < 30000; ++i) doc += "{\"text\":\"語" + std::to_string(i) + "\",\"n\":" + std::to_string(i * 7) + "},";
    // A single string of 3 MiB, meant to exceed the stream's buffer, comes after the many short
    // tokens that fall across its edges.
    doc += "\"" + std::string(3 << 20, 'x') + "\"]}\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    Lexiwand::Testing::DictionaryFiles::WriteFile(path, QByteArray::fromStdString(doc));
    JsonStream file(path);
    JsonStream memory(QByteArray::fromStdString(doc));
    int64_t tokens = 0;
    for (;;) {
        const bool more = file.Read();
        // Both streams are advanced before the loop may end, so one that stops early is caught as
        // well.
        ASSERT_EQ(more, memory.Read());
        if (!more) break;
        ++tokens;
        ASSERT_EQ(file.Kind(), memory.Kind());
        ASSERT_EQ(file.Token().TokenStart(), memory.Token().TokenStart());
        ASSERT_EQ(file.Token().BytesConsumed(), memory.Token().BytesConsumed());
        ASSERT_EQ(file.Token().RawValue(), memory.Token().RawValue());
    }
    // Each of the 30000 objects gives six tokens: two braces, two names, a string and a number.
    // The outer braces, the name "words", the array's brackets and the long string make the other
    // six.
    EXPECT_EQ(tokens, 30000 * 6 + 6);
}

// Accept or reject agrees with simdjson on damaged copies of a dictionary entry.
TEST(JsonTokenizerTest, AgreesWithSimdjsonOnMutations) {
    const std::string entry =
        R"({"id":"1358280","kanji":[{"common":true,"text":"食べる","tags":[]},{"common":false,"text":"喰べる","tags":["iK"]}],)"
        R"("kana":[{"common":true,"text":"たべる","tags":[],"appliesToKanji":["*"]}],"sense":[{"partOfSpeech":["v1","vt"],)"
        R"("appliesToKanji":["*"],"appliesToKana":["*"],"related":[],"antonym":[],"field":[],"dialect":[],"misc":[],)"
        R"("info":[],"languageSource":[],"gloss":[{"lang":"eng","gender":null,"type":null,"text":"to eat \"\u00e9\""},)"
        R"({"lang":"eng","text":"x\ud83d\ude00","n":-1.5E-3}]}]})";
    // The explicit length must match the literal: 33 ASCII characters that matter to JSON, then
    // five bytes that begin or continue UTF-8 sequences. A larger number would read past the
    // literal, a smaller one would drop the last bytes.
    const std::string alphabet = std::string("{}[]\":,\\u0123456789eE.-+ tfnalsrD\x80\xC3\xE3\xED\xF4", 38);
    // The fixed seed makes each run produce the same mutations, so a disagreement can be
    // reproduced.
    std::mt19937 random(20261217);
    simdjson::dom::parser parser;
    int disagreements = 0, rejected = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string doc = entry;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % doc.size();
            const char c = alphabet[random() % alphabet.size()];
            // One edit overwrites, removes or inserts a single byte, so it may also cut a
            // multi-byte character apart.
            switch (random() % 3) {
            case 0: doc[at] = c; break;
            case 1: doc.erase(at, 1); break;
            default: doc.insert(at, 1, c); break;
            }
        }
        bool ours = true;
        // Only InvalidData counts as a rejection. Any other exception leaves the loop and fails
        // the test.
        try {
            TraceWhole(doc);
        } catch (const Lexiwand::Platform::InvalidData&) {
            ours = false;
        }
        // simdjson reads beyond the end of its input, so the document is copied into a padded
        // string first.
        const bool theirs = parser.parse(simdjson::padded_string(doc)).error() == simdjson::SUCCESS;
        if (ours != theirs) {
            ++disagreements;
            ADD_FAILURE() << "ours " << ours << ", simdjson " << theirs << ": " << doc;
        }
        rejected += ours ? 0 : 1;
        if (disagreements > 5) break;
    }
    EXPECT_GT(rejected, 100);  // the mutations do reach the error paths
}

}  // namespace
