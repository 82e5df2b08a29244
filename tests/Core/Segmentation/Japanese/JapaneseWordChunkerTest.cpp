// Grouping morphemes into learner's words: endings attach to their verb, suffixes to their noun,
// numerals take their counter; readings, lookup candidates and grammar of each word.

#include "Core/Segmentation/Japanese/JapaneseNumberReading.h"
#include "Core/Segmentation/Japanese/JapaneseWordChunker.h"
#include "JapaneseTestData.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Japanese;
using Lexiwand::Core::Segmentation::Japanese::JapaneseWord;
using Lexiwand::Core::Segmentation::Japanese::JapaneseWordChunker;
using Lexiwand::Core::Segmentation::Japanese::JapaneseWordKind;
using Lexiwand::OCR::Models::GrammarFeature;
using Lexiwand::OCR::Models::GrammarFeatureName;

namespace {

// Both steps must get the same text, since the morphemes' spans are positions in it.
std::vector<JapaneseWord> Chunk(const QString& text) { return JapaneseWordChunker::Chunk(text, RealTokenizer().Tokenize(text)); }

// The kind's numeric value is the index, so the names must stay in the order of the enum. A kind
// added there needs a name here, or the lookup reads past the array.
QString KindName(JapaneseWordKind kind) {
    static const char* const kNames[] = {"Content", "Function", "Number", "Symbol"};
    return QString::fromLatin1(kNames[static_cast<int>(kind)]);
}

// "食べさせられた:Content:食べる:たべる:[Causative,PassiveOrPotential,Past]" per word, joined by " / ".
QString Golden(const QString& text) {
    // This overload takes a text and prints chunked words. The one in the test data header takes
    // morphemes and prints only surfaces and spans.
    QStringList words;
    for (const JapaneseWord& w : Chunk(text)) {
        QStringList grammar;
        for (GrammarFeature feature : w.Grammar) grammar << QString::fromLatin1(GrammarFeatureName(feature));
        // All five values go into one arg call, which fills the places in a single pass. With
        // chained calls, a surface that itself contains "%1" would be replaced again.
        words << QStringLiteral("%1:%2:%3:%4:[%5]")
                     .arg(w.Surface, KindName(w.Kind), w.DictionaryForm, w.DictionaryFormReading, grammar.join(u','));
    }
    return words.join(QStringLiteral(" / "));
}

}  // namespace

TEST(JapaneseWordChunkerTest, GroupsMorphemesIntoWords) {
    struct Case {
        const char* name;
        QString text, golden;
    };
    // A word without a reading leaves two colons side by side, as in "、:Symbol:、::[]". In 三匹 the
    // dictionary form is the counter 匹, not the numeral. The full-width ！ keeps its surface but
    // has the normalised "!" as its dictionary form. A plain space is a symbol word too, so it
    // appears in the result instead of vanishing.
    const Case cases[] = {
        {"a verb with causative, passive and past endings", QStringLiteral("食べさせられた"),
         QStringLiteral("食べさせられた:Content:食べる:たべる:[Causative,PassiveOrPotential,Past]")},
        {"a suru-noun with する", QStringLiteral("勉強する"), QStringLiteral("勉強する:Content:勉強する:べんきょうする:[Suru]")},
        {"a numeral with its counter", QStringLiteral("三匹の猫"),
         QStringLiteral("三匹:Number:匹:ひき:[Counter] / の:Function:の:の:[] / 猫:Content:猫:ねこ:[]")},
        {"particles and symbols stand alone", QStringLiteral("猫が、「犬」を"),
         QStringLiteral("猫:Content:猫:ねこ:[] / が:Function:が:が:[] / 、:Symbol:、::[] / 「:Symbol:「::[] / "
                        "犬:Content:犬:いぬ:[] / 」:Symbol:」::[] / を:Function:を:を:[]")},
        {"an auxiliary after a plain noun starts a function word", QStringLiteral("本だ"),
         QStringLiteral("本:Content:本:ほん:[] / だ:Function:だ:だ:[]")},
        {"an auxiliary after an adjectival noun attaches", QStringLiteral("静かだった"),
         QStringLiteral("静かだった:Content:静か:しずか:[Copula,Past]")},
        {"a continuative verb makes a compound with a non-independent verb", QStringLiteral("書き始める"),
         QStringLiteral("書き始める:Content:書き始める:かきはじめる:[]")},
        {"te-form, progressive", QStringLiteral("飲んでいる"), QStringLiteral("飲んでいる:Content:飲む:のむ:[TeForm,Progressive]")},
        {"the negative obligation collapses", QStringLiteral("行かなければならない"),
         QStringLiteral("行かなければならない:Content:行く:いく:[Obligation]")},
        {"a prefixed noun", QStringLiteral("お茶"), QStringLiteral("お茶:Content:お茶:おちゃ:[]")},
        {"noun suffixes: plural and honorific", QStringLiteral("私たちと田中さん"),
         QStringLiteral("私たち:Content:私:わたくし:[Plural] / と:Function:と:と:[] / 田中さん:Content:田中:たなか:[Honorific]")},
        {"an appearance stem", QStringLiteral("高そうだ"), QStringLiteral("高そうだ:Content:高い:たかい:[Appearance,Copula]")},
        {"a request", QStringLiteral("読んでください"), QStringLiteral("読んでください:Content:読む:よむ:[TeForm,Request]")},
        {"only symbols and spaces", QStringLiteral("。 ！"), QStringLiteral("。:Symbol:。::[] /  :Symbol: ::[] / ！:Symbol:!::[]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Golden(c.text), c.golden);
    }
}

// One source character such as ㍿ normalises to 株式会社, which can be more than one morpheme. Pieces
// that share a single character could end up with an empty or a repeated span, and this test rules
// that out for the words.
TEST(JapaneseWordChunkerTest, EveryWordSpansText) {
    // Characters whose normalised form is several words, at the start, inside and at the end.
    for (const QString& text : {QStringLiteral("㍿に勤める"), QStringLiteral("私は㍿で働く"), QStringLiteral("ここは㍿"),
                               QStringLiteral("㌔㍍を走った"), QStringLiteral("①番の㍻")}) {
        SCOPED_TRACE(text.toStdString());
        // Holds the end of the previous word. Starting at 0 also forces the first word to begin at
        // the start of the text.
        int32_t end = 0;
        for (const JapaneseWord& word : Chunk(text)) {
            // A word with an empty span would pass the check for gaps below, so it is ruled out
            // separately.
            EXPECT_LT(word.Begin, word.End) << word.Surface.toStdString();
            EXPECT_EQ(word.Begin, end) << "words must cover the text without gaps";
            end = word.End;
        }
        // Catches text lost after the last word, which the loop cannot see.
        EXPECT_EQ(end, text.size());
    }
    const auto words = Chunk(QStringLiteral("㍿に勤める"));
    ASSERT_FALSE(words.empty());
    // The surface stays the single character of the source while the reading covers the whole
    // expanded name.
    EXPECT_EQ(words[0].Surface, QStringLiteral("㍿"));
    EXPECT_EQ(words[0].Reading, QStringLiteral("かぶしきかいしゃ"));
}

TEST(JapaneseWordChunkerTest, NumbersReadAsTheirValue) {
    struct Case {
        const char* digits;
        const char* reading;  // "" = none
    };
    // Some rules behind the table: 1000 alone is せん, but before まん or おく it becomes いっせん. Digits
    // after the point are read one by one, so 10.25 ends in にご, and じゅう shortens to じゅっ before てん.
    // Leading zeros do not count, so 007 reads as 7. A missing digit on either side of the point,
    // a second point, a sign or a 17-digit number gives no reading.
    const Case cases[] = {
        {"0", "ぜろ"}, {"7", "なな"}, {"10", "じゅう"}, {"11", "じゅういち"}, {"300", "さんびゃく"}, {"600", "ろっぴゃく"},
        {"800", "はっぴゃく"}, {"999", "きゅうひゃくきゅうじゅうきゅう"}, {"1000", "せん"}, {"3000", "さんぜん"},
        {"8000", "はっせん"}, {"10000", "いちまん"}, {"1000000", "ひゃくまん"}, {"20001", "にまんいち"},
        {"100000000", "いちおく"}, {"1000000000000", "いっちょう"}, {"8000000000000", "はっちょう"},
        {"10000000000000", "じゅっちょう"}, {"11000000000000", "じゅういっちょう"}, {"10000000", "いっせんまん"},
        {"10000000000", "ひゃくおく"}, {"100000000000", "いっせんおく"}, {"007", "なな"}, {"3.5", "さんてんご"},
        {"1.5", "いってんご"}, {"0.05", "ぜろてんぜろご"}, {"10.25", "じゅってんにご"}, {"1.", ""}, {".5", ""},
        {"1.2.3", ""}, {"-3", ""}, {"12345678901234567", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        const auto reading = Lexiwand::Core::Segmentation::Japanese::JapaneseNumberReading(QString::fromLatin1(c.digits));
        // QString treats null and empty as equal, so a row with "" matches a function that returns
        // no value.
        EXPECT_EQ(reading.value_or(QString()), QString::fromUtf8(c.reading));
    }
    // Through the analyzer: a joined numeral keeps its surface; a Latin word gets no reading.
    EXPECT_EQ(Golden(QStringLiteral("999円")),
              QStringLiteral("999:Number:999:きゅうひゃくきゅうじゅうきゅう:[] / 円:Content:円:えん:[]"));
    // The commas remain in the surface but do not take part in the value, so the reading is that
    // of 1000000.
    const auto numbers = Chunk(QStringLiteral("1,000,000人"));
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers[0].Surface, QStringLiteral("1,000,000"));
    EXPECT_EQ(numbers[0].Reading, QStringLiteral("ひゃくまん"));
    for (const JapaneseWord& word : Chunk(QStringLiteral("GAMEだ"))) {
        SCOPED_TRACE(word.Surface.toStdString());
        // Picks out the words that start with an ASCII letter. The limit of 0x80 is needed because
        // isLetter is also true for kana such as だ, which may have a reading.
        if (word.Surface.front().isLetter() && word.Surface.front().unicode() < 0x80) {
            EXPECT_TRUE(word.Reading.isEmpty()) << word.Reading.toStdString();
            EXPECT_TRUE(word.DictionaryFormReading.isEmpty()) << word.DictionaryFormReading.toStdString();
        }
    }
}

// A number and its counter read with the counter's sound change, or not at all: never いちぽん.
TEST(JapaneseWordChunkerTest, CountersChangeTheirSound) {
    using Lexiwand::Core::Segmentation::Japanese::JapaneseCounterReading;
    struct Case {
        const char* digits;
        const char* counter;
        const char* reading;  // "" = none
    };
    // The same number changes differently with each counter: 3 gives さんぼん with 本 but さんこ with 個.
    // Days follow their own list, with 4, 14 and 20 irregular and 21 regular again. 1日 can be read
    // ついたち or いちにち, and the function gives neither. No reading is also the answer for 10000本, 0本,
    // 1.5本, 11つ and the counter 枚.
    const Case cases[] = {
        {"1", "本", "いっぽん"}, {"2", "本", "にほん"}, {"3", "本", "さんぼん"}, {"4", "本", "よんほん"},
        {"6", "本", "ろっぽん"}, {"8", "本", "はっぽん"}, {"10", "本", "じゅっぽん"}, {"11", "本", "じゅういっぽん"},
        {"100", "本", "ひゃっぽん"}, {"300", "本", "さんびゃっぽん"}, {"1000", "本", "せんぼん"}, {"10000", "本", ""},
        {"1", "匹", "いっぴき"}, {"3", "匹", "さんびき"}, {"1", "杯", "いっぱい"}, {"3", "杯", "さんばい"},
        {"1", "個", "いっこ"}, {"3", "個", "さんこ"}, {"6", "回", "ろっかい"}, {"3", "階", "さんがい"},
        {"3", "軒", "さんげん"}, {"1", "足", "いっそく"}, {"3", "足", "さんぞく"}, {"6", "足", "ろくそく"},
        {"1", "分", "いっぷん"}, {"2", "分", "にふん"}, {"4", "分", "よんぷん"}, {"10", "分", "じゅっぷん"},
        {"1", "日", ""}, {"4", "日", "よっか"}, {"7", "日", "なのか"}, {"14", "日", "じゅうよっか"}, {"17", "日", "じゅうしちにち"},
        {"20", "日", "はつか"}, {"21", "日", "にじゅういちにち"}, {"1", "人", "ひとり"}, {"2", "人", "ふたり"},
        {"4", "人", "よにん"}, {"5", "人", "ごにん"}, {"1", "つ", "ひとつ"}, {"9", "つ", "ここのつ"}, {"11", "つ", ""},
        {"3", "枚", ""}, {"0", "本", ""}, {"1.5", "本", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + c.counter);
        // The digits are ASCII, but the counter and the reading are UTF-8 literals, so they need
        // fromUtf8: fromLatin1 would turn each of their bytes into a character of its own.
        EXPECT_EQ(JapaneseCounterReading(QString::fromLatin1(c.digits), QString::fromUtf8(c.counter)).value_or(QString()),
                  QString::fromUtf8(c.reading));
    }
    // Through the analyzer: the reading of the first word of each text.
    const std::pair<QString, QString> texts[] = {
        {QStringLiteral("3.5メートル"), QStringLiteral("さんてんご")}, {QStringLiteral("1本の木"), QStringLiteral("いっぽん")},
        {QStringLiteral("3本の木"), QStringLiteral("さんぼん")},      {QStringLiteral("1匹の猫"), QStringLiteral("いっぴき")},
        {QStringLiteral("1つの夢"), QStringLiteral("ひとつ")},        {QStringLiteral("4日に会う"), QStringLiteral("よっか")},
        {QStringLiteral("三本の木"), QStringLiteral("さんぼん")},     {QStringLiteral("11兆円"), QStringLiteral("じゅういっちょう")},
        {QStringLiteral("1000万円"), QStringLiteral("いっせんまん")}, {QStringLiteral("2人で行く"), QStringLiteral("ふたり")},
        {QStringLiteral("1.5万円"), QString()},                       {QStringLiteral("1.5万人"), QString()},
    };
    for (const auto& [text, reading] : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto words = Chunk(text);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0].Reading, reading) << words[0].Surface.toStdString();
    }
}

TEST(JapaneseWordChunkerTest, CandidatesReadingsAndAnalysis) {
    struct Case {
        QString text;
        QStringList candidates;
    };
    // The lists are compared in order, so the first candidate matters. For a conjugated verb the
    // dictionary form precedes the surface, for a compound verb the whole precedes its first verb
    // 書く, and for お茶 the full word precedes the one without its prefix.
    const Case cases[] = {
        {QStringLiteral("食べさせられた"), {QStringLiteral("食べる"), QStringLiteral("食べさせられた")}},
        {QStringLiteral("勉強する"), {QStringLiteral("勉強する"), QStringLiteral("勉強")}},
        {QStringLiteral("三匹"), {QStringLiteral("匹"), QStringLiteral("三匹")}},
        {QStringLiteral("書き始める"), {QStringLiteral("書き始める"), QStringLiteral("書く")}},
        {QStringLiteral("お茶"), {QStringLiteral("お茶"), QStringLiteral("茶")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        const auto words = Chunk(c.text);
        // Each text must form exactly one word. The assertion also protects the indexing below
        // from an empty result.
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].LookupCandidates, c.candidates);
        EXPECT_EQ(words[0].Begin, 0);
        EXPECT_EQ(words[0].End, c.text.size());
    }

    // The reading follows the surface with all its endings, たべさせられた, while the dictionary form has
    // a separate reading, たべる. The grammar list keeps the order in which the endings occur.
    const auto eaten = Chunk(QStringLiteral("食べさせられた")).front().ToAnalysis();
    EXPECT_EQ(eaten.Language, QStringLiteral("ja"));
    EXPECT_EQ(eaten.Reading, QStringLiteral("たべさせられた"));
    EXPECT_EQ(eaten.DictionaryFormReading, QStringLiteral("たべる"));
    EXPECT_TRUE(eaten.IsConjugated());
    EXPECT_TRUE(eaten.IsLookupWorthy);
    EXPECT_EQ(*eaten.Grammar, (std::vector{GrammarFeature::Causative, GrammarFeature::PassiveOrPotential, GrammarFeature::Past}));

    const auto kana = Chunk(QStringLiteral("これ")).front().ToAnalysis();
    EXPECT_EQ(kana.Reading, QString()) << "a reading that repeats the kana surface is emptied";
    EXPECT_EQ(kana.DictionaryFormReading, QString());
    // A symbol still yields an analysis, but one marked as not worth looking up.
    const auto symbol = Chunk(QStringLiteral("。")).front().ToAnalysis();
    EXPECT_FALSE(symbol.IsLookupWorthy);
    EXPECT_EQ(symbol.Reading, QString());
}

// These rules are checked on hand-made lists and form names, without the tokenizer, so a failure
// here points to the chunker itself.
TEST(JapaneseWordChunkerTest, GrammarListRules) {
    using F = GrammarFeature;
    std::vector<F> features;
    // A feature is compared only with the last one in the list. The second Past is dropped,
    // nullopt adds nothing, and the Past after Polite is kept because Polite now stands between
    // the two.
    JapaneseWordChunker::AddFeature(features, F::Past);
    JapaneseWordChunker::AddFeature(features, F::Past);
    JapaneseWordChunker::AddFeature(features, std::nullopt);
    JapaneseWordChunker::AddFeature(features, F::Polite);
    JapaneseWordChunker::AddFeature(features, F::Past);
    EXPECT_EQ(features, (std::vector{F::Past, F::Polite, F::Past})) << "never the same feature twice in a row";

    // The pattern is Negative, Conditional, Becoming, Negative, and it occurs twice after Polite.
    // Four entries become one Obligation, so nine features shrink to six and the second run stays
    // as it was. The list is built directly because AddFeature would not allow the two adjacent
    // Negatives.
    std::vector<F> twice{F::Polite, F::Negative, F::Conditional, F::Becoming, F::Negative,
                         F::Negative, F::Conditional, F::Becoming, F::Negative};
    JapaneseWordChunker::CollapseObligation(twice);
    EXPECT_EQ(twice, (std::vector{F::Polite, F::Obligation, F::Negative, F::Conditional, F::Becoming, F::Negative}))
        << "only the first pattern collapses";

    // 仮定形-一般 shows that a form name may carry a further part after the hyphen. The plain terminal
    // form 終止形-一般 adds no grammar, which is reported as nullopt and which AddFeature accepts.
    EXPECT_EQ(JapaneseWordChunker::FeatureOfForm(QStringLiteral("命令形")), F::Imperative);
    EXPECT_EQ(JapaneseWordChunker::FeatureOfForm(QStringLiteral("意志推量形")), F::Volitional);
    EXPECT_EQ(JapaneseWordChunker::FeatureOfForm(QStringLiteral("仮定形-一般")), F::Conditional);
    EXPECT_EQ(JapaneseWordChunker::FeatureOfForm(QStringLiteral("終止形-一般")), std::nullopt);
    // Small katakana have hiragana partners at a fixed distance of 0x60, so ヶ (U+30F6) becomes ゖ
    // (U+3096). The long mark ー has none and must pass through unchanged.
    EXPECT_EQ(JapaneseWord::ToHiragana(QStringLiteral("ァヶーカ")), QStringLiteral("ぁゖーか"));
}
