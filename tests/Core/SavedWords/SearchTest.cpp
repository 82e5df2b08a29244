/*
 * Covers the word search from typed text to highlighted result. SearchQuery::Parse turns the text
 * into terms, TryMatch runs the terms against a card and reports where they hit, SearchText finds
 * and shortens the text, and SearchSuggestions completes the word being typed. Positions are
 * counted in UTF-16 units of the text the reader sees, so they can be used for marking the hit.
 * Most tests are tables whose row name is shown on failure.
 */
#include "Core/SavedWords/Search/SearchQuery.h"
#include "Core/SavedWords/Search/SearchSuggestions.h"
#include "Core/SavedWords/Search/SearchText.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Core::SavedWords;
using namespace Lexiwand::Core::SavedWords::Search;
using Models::Card;
using Models::CardPtr;

namespace {

// "-form:text" for a field term, "is:flag" for a flag, "<text>" for a free word; " | " between.
QString Describe(const SearchQuery& query) {
    QStringList terms;
    for (const SearchTerm& term : query.Terms()) {
        // The flag is tested first, then the field; a term with neither is a free word.
        const QString body = term.Flag    ? QStringLiteral("is:") + term.Flag->Name()
                             : term.Field ? term.Field->Name() + u':' + term.Text
                                          : u'<' + term.Text + u'>';
        terms << (term.Negated ? QStringLiteral("-") : QString()) + body;
    }
    return terms.join(QStringLiteral(" | "));
}

TEST(SearchQueryTest, Parse) {
    // One leading dash negates and the rest is taken as text, so --x is the negated word -x, while
    // a dash alone has nothing to negate and stays a word. A known key without a usable value
    // disappears, so a half-typed form: does not empty the results. An unknown key such as foo: is
    // kept as an ordinary word. Quotes around the whole token switch off the special meaning of
    // the colon.
    const struct {
        const char* name;
        QString text;
        QString terms;
    } cases[] = {
        {"empty", "", ""},
        {"blanks", " \t ", ""},
        {"lone dash is a word", "-", "<->"},
        {"double dash", "--x", "-<-x>"},
        {"flag", "is:Incomplete", "is:incomplete"},
        {"unknown flag dropped", "is: is:nonsense", ""},
        {"field without value dropped", "form:", ""},
        {"unknown key is a word", "foo:bar", "<foo:bar>"},
        {"colon first is a word", ":x", "<:x>"},
        {"quoted flag is a word", "\"is:complete\"", "<is:complete>"},
        {"quoted value", "form:\"to go\"", "form:to go"},
        {"negated field, any case", "-LANG:de", "-lang:de"},
        {"empty quotes", "\"\" x", "<x>"},
        {"open quote runs to the end", "\"a b", "<a b>"},
        {"several", "cat -is:complete app:game.exe", "<cat> | -is:complete | app:game.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(SearchQuery::Parse(c.text)), c.terms);
    }
    // Case and extra blanks do not change what is found, but negation and a field do.
    EXPECT_TRUE(SearchQuery::Parse(QStringLiteral("cat dog")).FiltersSameAs(SearchQuery::Parse(QStringLiteral(" CAT  dog "))));
    EXPECT_FALSE(SearchQuery::Parse(QStringLiteral("cat")).FiltersSameAs(SearchQuery::Parse(QStringLiteral("-cat"))));
    EXPECT_FALSE(SearchQuery::Parse(QStringLiteral("form:cat")).FiltersSameAs(SearchQuery::Parse(QStringLiteral("cat"))));
}

// The context is HTML, so text passed here must already be escaped. All cards get the same program
// name.
CardPtr MakeCard(const QString& word, const QString& language, const QString& context) {
    auto card = std::make_shared<Card>();
    card->OriginalWord = word;
    card->LanguageTag = language;
    card->LongContextHtml = context;
    card->ExecutableName = QStringLiteral("game.exe");
    return card;
}

TEST(SearchQueryTest, MatchAndWhere) {
    auto german = MakeCard(QStringLiteral("Hund"), QStringLiteral("de"), QStringLiteral("Der <u>Hund</u> bellt"));
    german->WordTranslation = QStringLiteral("dog");
    german->Definition = QStringLiteral("a domestic dog");
    german->PartOfSpeech = QStringLiteral("PartOfSpeech_Noun");
    auto french = MakeCard(QStringLiteral("Café"), QStringLiteral("fr"), QStringLiteral("un café noir"));
    // An empty context is allowed and simply offers nothing to find.
    auto russian = MakeCard(QStringLiteral("Шкода"), QStringLiteral("ru"), QString());
    auto japanese = MakeCard(QStringLiteral("学校"), QStringLiteral("ja"), QStringLiteral("がっこう"));
    // Stored escaped: found by what the reader sees.
    auto html = MakeCard(QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("a <u>&lt;tr&gt;</u> row"));
    html->ContextTranslation = QStringLiteral("eine &lt;tr&gt; Zeile &amp; mehr");

    // The terms of a query are joined by "and", but each may hit a different field: "hund
    // domestic" finds the first in the word and the second in the definition. A language has to be
    // given by tag or full name, so lang:ger finds nothing.
    const struct {
        const char* name;
        QString query;
        std::vector<CardPtr> matching;
    } cases[] = {
        {"free word anywhere", "dog", {german}},
        {"two free words, each somewhere", "hund domestic", {german}},
        {"negated language", "-lang:de", {french, russian, japanese, html}},
        {"language by tag or whole name", "lang:de", {german}},
        {"language by name", "lang:german", {german}},
        {"partial language name finds nothing", "lang:ger", {}},
        {"free words never match the language name", "german", {}},
        {"grammar in its localised form", "pos:noun", {german}},
        {"accents folded", "cafe", {french}},
        {"Cyrillic ignoring case", "шкода", {russian}},
        {"Japanese", "学", {japanese}},
        {"flag", "is:incomplete -hund", {french, russian, japanese, html}},
        {"escaped context by its visible text", "\"<tr> row\"", {html}},
        {"escaped translation by its visible text", "translated:\"zeile & mehr\"", {html}},
        {"never by the escape itself", "amp", {}},
    };
    const std::vector<CardPtr> all = {german, french, russian, japanese, html};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchQuery query = SearchQuery::Parse(c.query);
        std::vector<CardPtr> matched;
        std::optional<CardMatch> match;
        for (const CardPtr& card : all)
            if (query.TryMatch(*card, match)) matched.push_back(card);
        // Compares pointers, so the same card objects are expected, in the order in which they
        // stand in the list of all cards.
        EXPECT_EQ(matched, c.matching);
    }

    std::optional<CardMatch> match;
    ASSERT_TRUE(SearchQuery::Parse(QStringLiteral("cafe")).TryMatch(*french, match));
    ASSERT_FALSE(match->Matches().empty());
    EXPECT_EQ(match->Matches()[0].Field->Name(), QStringLiteral("word"));
    EXPECT_EQ(match->Matches()[0].Length, 4);
    // The pointer leads into the list held by the match, so it is good only until that match is
    // replaced.
    EXPECT_EQ(match->FindByValue(QStringLiteral("Café")), &match->Matches()[0]);
    // The French context also contains the word, at index 3 of "un café noir", but this hit is
    // listed under Hidden() and not under Matches().
    ASSERT_EQ(match->Hidden().size(), 1u);
    EXPECT_EQ(match->Hidden()[0].Field->Name(), QStringLiteral("context"));
    EXPECT_EQ(match->Hidden()[0].Index, 3);

    ASSERT_TRUE(SearchQuery::Parse(QStringLiteral("hund dog")).TryMatch(*german, match));
    QStringList where;
    for (const FieldMatch& m : match->Matches()) where << m.Field->Name() + u'@' + QString::number(m.Index);
    // The context index is 4, as in the visible "Der Hund bellt"; in the stored HTML the word
    // starts at 7, after the <u> tag. The definition hit is at 11 because "a domestic " takes up
    // eleven characters.
    EXPECT_EQ(where, (QStringList{"word@0", "translation@0", "definition@11", "context@4"}));

    // An empty query accepts the card and clears the match left over from the query before.
    EXPECT_TRUE(SearchQuery().TryMatch(*german, match));
    EXPECT_FALSE(match.has_value());
    int index = 0, length = 0;
    // A single CJK character in the query turns accent folding off for all of it, so the "cafe"
    // part no longer helps.
    EXPECT_FALSE(SearchText::FoldsAccents(QStringLiteral("cafe学")));
    EXPECT_FALSE(SearchText::TryFind(QStringLiteral("Café"), QStringLiteral("cafe学"), index, length));
    // A failed search overwrites the index with -1, so callers cannot mistake an old value for a
    // hit.
    EXPECT_EQ(index, -1);
}

TEST(SearchTextTest, FindIgnoringCaseThenAccents) {
    // Index and length refer to the original value, not to its folded form. "Straße" folds to
    // seven letters but has a length of 6, and the decomposed é counts as two, giving 5. Since ß
    // matches "ss", a query longer than the value cannot be ruled out early. The search ignoring
    // case runs over the whole value before accents are folded, so "ELEVE" is found at 6 and not
    // at 0.
    const struct {
        const char* name;
        QString value;
        QString query;
        int index;
        int length;
    } cases[] = {
        {"case only", "Der HUND", "hund", 4, 4},
        {"accent in the value", "un Café noir", "cafe", 3, 4},
        {"accent in the query", "un cafe noir", "café", 3, 4},
        {"decomposed accent", "un cafe\u0301 noir", "café", 3, 5},
        {"sharp s is two letters", "die Straße", "strasse", 4, 6},
        {"Cyrillic short i", "мой", "мои", 0, 3},
        {"Greek tonos", "καλημέρα", "ΚΑΛΗΜΕΡΑ", 0, 8},
        {"case folding beyond ASCII", "20 \u212A", "k", 3, 1},
        {"Cyrillic in capitals", "ЁЛКА", "ёлка", 0, 4},
        {"hit at the very end", "abc", "BC", 1, 2},
        {"query longer than the value", "ß", "ss", 0, 1},
        {"query outside the basic plane", "\U00010428\U00010400x", "\U00010400", 0, 2},
        {"first hit ignoring case wins over an earlier one ignoring accents", "élève eleve", "ELEVE", 6, 5},
        {"not there", "un café noir", "the", -1, 0},
        {"CJK query never folds", "学校", "學", -1, 0},
        {"empty query", "x", "", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int index = 0, length = 0;
        // An index of -1 in the table stands for "not found", and the length is then expected to
        // be 0.
        EXPECT_EQ(SearchText::TryFind(c.value, c.query, index, length), c.index >= 0);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(length, c.length);
    }
}

TEST(SearchTextTest, Snippet) {
    QString value;
    for (int i = 0; i < 100; ++i) value += QChar(u'a' + i % 26);
    // Lies inside the part cut out below, to show that a line break becomes a blank.
    value[45] = u'\n';
    const auto cut = SearchText::Snippet(value, 50, 5, 10);
    // Ten characters are kept on either side of the hit: from 50 - 10 = 40, for 10 + 5 + 10 = 25
    // characters. The line break at 45 is therefore the character at 5.
    QString expected = value.mid(40, 25);
    expected[5] = u' ';
    EXPECT_EQ(cut.Text, QChar(0x2026) + expected + QChar(0x2026));
    // The hit is 10 characters into the cut, plus one for the ellipsis in front.
    EXPECT_EQ(cut.Index, 11);
    const auto start = SearchText::Snippet(value, 2, 3, 10);
    // Just two characters precede the hit, so the text starts at 0 without an ellipsis and ends at
    // 2 + 3 + 10 = 15.
    EXPECT_EQ(start.Text, value.left(15) + QChar(0x2026));
    EXPECT_EQ(start.Index, 2);
    const auto whole = SearchText::Snippet(QStringLiteral("short\ttext"), 6, 4, 10);
    EXPECT_EQ(whole.Text, QStringLiteral("short text"));
    EXPECT_EQ(whole.Index, 6);
}

TEST(SearchSuggestionsTest, CompletionsAndApplying) {
    const auto texts = [](const std::vector<SearchSuggestion>& suggestions) {
        QStringList list;
        for (const auto& s : suggestions) list << s.Text;
        return list;
    };
    const std::vector<CardPtr> none;
    // Only the last token is completed, and its dash is carried over to each suggestion.
    EXPECT_EQ(texts(SearchSuggestions::For(QStringLiteral("cat -la"), none)), (QStringList{"-labels:", "-lang:"}));
    EXPECT_EQ(texts(SearchSuggestions::For(QStringLiteral("is:c"), none)), QStringList{"is:complete"});
    // Empty text lists the general choices; labels: is missing here although typing "la" offers
    // it.
    EXPECT_EQ(texts(SearchSuggestions::For(QString(), none)),
              (QStringList{"word:", "translation:", "definition:", "context:", "app:", "cefr:", "pos:", "lang:",
                           "is:incomplete", "is:complete", "is:repeated"}));

    std::vector<CardPtr> cards;
    // Spellings that differ only in case count as one program, shown as first met: b.exe three
    // times, My Game.exe twice, a.exe once. The expected order fits both first appearance and
    // falling frequency.
    for (const char* app : {"b.exe", "My Game.exe", "a.exe", "B.EXE", "my game.exe", "b.exe"}) {
        cards.push_back(MakeCard(QStringLiteral("w"), QStringLiteral("de"), QString()));
        cards.back()->ExecutableName = QString::fromLatin1(app);
    }
    const auto values = SearchSuggestions::For(QStringLiteral("-app:"), cards);
    EXPECT_EQ(texts(values), (QStringList{"b.exe", "My Game.exe", "a.exe"}));
    // A value with a blank is put in quotes, since Parse would otherwise split it into two terms.
    EXPECT_EQ(values[1].Completion, QStringLiteral("-app:\"My Game.exe\""));
    EXPECT_FALSE(values[1].KeepsOpen);
    // A quote still open is accepted, and the typed part may match in the middle of the name.
    EXPECT_EQ(texts(SearchSuggestions::For(QStringLiteral("app:\"game"), cards)), QStringList{"My Game.exe"});
    EXPECT_TRUE(SearchSuggestions::For(QStringLiteral("word:"), cards).empty()) << "no values offered for words";

    const auto fields = SearchSuggestions::For(QStringLiteral("noun po"), none);
    ASSERT_EQ(texts(fields), QStringList{"pos:"});
    // No blank follows the colon, so the value can be typed straight on.
    EXPECT_EQ(SearchSuggestions::Apply(QStringLiteral("noun po"), fields[0]), QStringLiteral("noun pos:"));
    // The token being replaced starts at app: and includes the blank inside its open quote. A
    // finished value gets a blank after it, ready for the next term.
    EXPECT_EQ(SearchSuggestions::Apply(QStringLiteral("x app:\"My G"), values[1]),
              QStringLiteral("x -app:\"My Game.exe\" "));
    // The quote opens the token at 2, and the blank after b does not start a new one.
    EXPECT_EQ(SearchSuggestions::TokenStart(QStringLiteral("a \"b c")), 2);
}

}  // namespace
