/*
 * Checks what a row of the saved-words list shows for a card, and that the delegate paints it. A
 * card goes through the real search, its match is set on a view model, and SavedWordListRow::From
 * turns that into texts, visibility flags and highlight ranges. Hits in a shown field are
 * highlighted in place, while a hit in a hidden field is brought out as a labelled snippet. The
 * last test puts the same data through a real list model and delegate and looks at the pixels.
 */
#include "Core/SavedWords/Models/CardRepeats.h"
#include "Core/SavedWords/Search/SearchQuery.h"
#include "Core/SavedWords/Views/GroupedCardsModel.h"
#include "Core/SavedWords/Views/SavedWordListDelegate.h"
#include "Core/SavedWords/Views/SavedWordListRow.h"
#include "FakeCardsService.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Models::Card;
using Models::CardPtr;
using Search::CardField;
using ViewModels::CardViewModel;
using Views::SavedWordListRow;
using Views::TextHighlight;

namespace {

class SavedWordListRowTest : public ::testing::Test {
protected:
    CardPtr NewCard(const QString& word, const QString& translation = {}) {
        auto card = std::make_shared<Card>();
        card->OriginalWord = word;
        card->LanguageTag = QStringLiteral("en");
        if (!translation.isEmpty()) card->WordTranslation = translation;
        return card;
    }
    // The card's view model with the real search's match for `query`, as the page sets it.
    std::shared_ptr<CardViewModel> Searched(const CardPtr& card, const QString& query) {
        // The repeats are counted over this collection, so the card has to be in it before a row
        // is made.
        m_service.cards.Add(card);
        auto vm = std::make_shared<CardViewModel>(card, m_service);
        std::optional<Search::CardMatch> match;
        // Both parts are needed: a card may fail the query, or pass it without any match to show,
        // and in either case the view model keeps none.
        if (Search::SearchQuery::Parse(query).TryMatch(*card, match) && match)
            vm->SetSearchMatch(std::make_shared<const Search::CardMatch>(*match));
        return vm;
    }
    // Takes the label from the field itself, so the expected texts hold in whatever language the
    // display names are in.
    static QString Name(const char* field) { return CardField::Find(QString::fromLatin1(field))->DisplayName(); }

    Testing::FakeCardsService m_service;
};

TEST_F(SavedWordListRowTest, HighlightsShownFieldsAndSnipsHiddenOnes) {
    auto ran = NewCard(QStringLiteral("ran"));
    ran->DictionaryForm = QStringLiteral("run");
    auto chat = NewCard(QStringLiteral("chat"), QStringLiteral("cat; feline"));
    auto both = NewCard(QStringLiteral("chatte"), QStringLiteral("she-cat"));
    both->Definition = QStringLiteral("a female cat");
    auto zeta = NewCard(QStringLiteral("zeta"));
    zeta->Reading = QStringLiteral("zeta");
    zeta->Synonyms = QStringLiteral("sixth letter, zeta");
    zeta->Definition = QStringLiteral("The sixth letter of the Greek alphabet, zeta.\nAlso a function.");
    // The word is replaced last, so "zeta" is found only in the reading, synonyms and definition,
    // none of which the row shows directly.
    zeta->OriginalWord = QStringLiteral("ζ");
    auto blank = NewCard(QStringLiteral("blank"), QStringLiteral("  "));

    struct Case {
        const char* name;
        CardPtr card;
        QString query;
        QString word;
        // A highlight is a start and a length within the shown text, and {} means none.
        TextHighlight wordHit;
        bool translationVisible;
        TextHighlight translationHit;
        QString snippetLabel;  // "" when no snippet row
        QString snippet;
        TextHighlight snippetHit;
        QString alsoMatched;
        QStringList alsoMatchedNames;
    };
    // In "cat; feline" the hit starts at 5 and is 6 long; in "a female cat" it starts at 9 and is
    // 3 long. When several hidden fields match, the first becomes the snippet and the rest are
    // counted: zeta matches in three, so the reading is shown with "+2". A translation of blanks
    // only is treated as no translation.
    const Case cases[] = {
        // The row shows the dictionary form; the hit in the original word goes to the snippet.
        {"original word behind the form", ran, "ran", "run", {}, false, {}, Name("word"), "ran", {0, 3}, "", {}},
        {"translation hit", chat, "feline", "chat", {}, true, {5, 6}, "", "", {}, "", {}},
        {"word hit", chat, "cha", "chat", {0, 3}, true, {}, "", "", {}, "", {}},
        {"translation and a hidden field", both, "cat", "chatte", {}, true, {4, 3}, Name("definition"), "a female cat",
         {9, 3}, "", {}},
        {"three hidden fields", zeta, "zeta", "ζ", {}, false, {}, Name("reading"), "zeta", {0, 4}, "+2",
         {Name("synonyms"), Name("definition")}},
        {"blank translation collapses", blank, "", "blank", {}, false, {}, "", "", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SavedWordListRow row = SavedWordListRow::From(Searched(c.card, c.query).get());
        EXPECT_EQ(row.Word, c.word);
        EXPECT_EQ(row.WordHighlight, c.wordHit);
        EXPECT_EQ(row.TranslationVisible, c.translationVisible);
        EXPECT_EQ(row.TranslationHighlight, c.translationHit);
        EXPECT_EQ(row.SnippetVisible, !c.snippetLabel.isEmpty());
        EXPECT_EQ(row.SnippetLabel, c.snippetLabel);
        EXPECT_EQ(row.SnippetText, c.snippet);
        EXPECT_EQ(row.SnippetHighlight, c.snippetHit);
        EXPECT_EQ(row.AlsoMatchedVisible, !c.alsoMatched.isEmpty());
        EXPECT_EQ(row.AlsoMatchedText, c.alsoMatched);
        // Only the end of the tooltip is compared: the names of the other matched fields, in order
        // and separated by commas.
        if (!c.alsoMatchedNames.isEmpty())
            EXPECT_TRUE(row.AlsoMatchedToolTip.endsWith(c.alsoMatchedNames.join(QStringLiteral(", "))))
                << row.AlsoMatchedToolTip.toStdString();
    }
}

TEST_F(SavedWordListRowTest, LongHiddenValueIsCutAroundTheHit) {
    auto card = NewCard(QStringLiteral("word"));
    // The value is 128 characters long with the needle at 61, far enough from both ends that the
    // snippet has to be cut.
    card->Definition = QString(60, u'a') + QStringLiteral(" needle ") + QString(60, u'b');
    const SavedWordListRow row = SavedWordListRow::From(Searched(card, QStringLiteral("needle")).get());
    ASSERT_TRUE(row.SnippetVisible);
    EXPECT_LT(row.SnippetText.size(), card->Definition->size());
    // The highlight must count from the start of the cut snippet. A range still counted in the
    // full definition would pick out other text.
    EXPECT_EQ(row.SnippetText.mid(row.SnippetHighlight.Start, row.SnippetHighlight.Length), QStringLiteral("needle"));
}

TEST_F(SavedWordListRowTest, RepeatBadgeAndTextWidth) {
    auto once = NewCard(QStringLiteral("once"));
    m_service.cards.Add(once);
    const SavedWordListRow single = SavedWordListRow::From(std::make_shared<CardViewModel>(once, m_service).get());
    EXPECT_FALSE(single.RepeatBadgeVisible);

    auto twice = NewCard(QStringLiteral("twice"));
    m_service.cards.Add(twice);
    m_service.cards.Add(NewCard(QStringLiteral("Twice")));
    // The row made for "once" may already have had the repeats counted, so they are dropped after
    // the new cards are in. "Twice" differs only in its capital and still counts as the same word.
    m_service.repeats.Invalidate();
    const SavedWordListRow repeated = SavedWordListRow::From(std::make_shared<CardViewModel>(twice, m_service).get());
    EXPECT_TRUE(repeated.RepeatBadgeVisible);
    EXPECT_EQ(repeated.RepeatText, QStringLiteral("×2"));
    EXPECT_TRUE(repeated.RepeatToolTip.contains(Models::CardRepeats::TimesText(2))) << repeated.RepeatToolTip.toStdString();

    struct Case {
        double rowWidth;
        bool badge;
        double expected;
    };
    // Without a badge 68 of the row's width is taken, with one 106: 300 leaves 232 or 194. Rows of
    // 60, and of 100 with a badge, would come out at -8 and -6, and the width stops at 0.
    for (const Case& c : {Case{300, false, 232}, Case{300, true, 194}, Case{60, false, 0}, Case{100, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rowWidth << (c.badge ? " with badge" : ""));
        EXPECT_EQ(SavedWordListRow::TextWidth(c.rowWidth, c.badge), c.expected);
    }
}

TEST_F(SavedWordListRowTest, EmptyRowsAndRangesOutsideTheText) {
    const SavedWordListRow none = SavedWordListRow::From(nullptr);
    EXPECT_TRUE(none.Word.isEmpty());
    EXPECT_FALSE(none.TranslationVisible || none.RepeatBadgeVisible || none.SnippetVisible);

    struct Case {
        const char* name;
        int start, length;
        TextHighlight expected;
    };
    // "hello" has 5 characters. Start 2 with length 3 ends exactly at 5 and is kept; start 3 with
    // length 3 would end at 6 and gives no highlight at all, not a shortened one.
    const Case cases[] = {
        {"inside", 1, 3, {1, 3}}, {"to the end", 2, 3, {2, 3}}, {"past the end", 3, 3, {}},
        {"negative start", -1, 2, {}}, {"empty", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextHighlight::Within(QStringLiteral("hello"), c.start, c.length), c.expected);
    }
}

// Paints a row of a real list and says whether the search highlight's yellow shows in it.
TEST_F(SavedWordListRowTest, DelegatePaintsTheHitAndGrowsForTheSnippet) {
    auto card = NewCard(QStringLiteral("highlighted"), QStringLiteral("translation"));
    card->Definition = QStringLiteral("a definition that mentions highlighted words");
    m_service.cards.Add(card);
    // Declared before the groups because their factory refers to it. It also lets the test reach
    // the view model that the painted row uses.
    std::map<CardPtr, ViewModels::CardViewModelPtr> vms;
    ViewModels::GroupedCardsCollection groups(m_service.cards, ViewModels::CardSort::Date, m_service.repeats,
                                              [&](const CardPtr& c) {
                                                  auto& vm = vms[c];
                                                  if (!vm) vm = std::make_shared<CardViewModel>(c, m_service);
                                                  return vm;
                                              });
    groups.Attach();
    Views::GroupedCardsModel model(groups);
    QListView list;
    // The list does not take ownership of the model, which is declared earlier and so outlives it.
    list.setModel(&model);
    Views::SavedWordListDelegate delegate;
    list.setItemDelegate(&delegate);
    list.resize(400, 300);

    const auto paintRow = [&] {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        // Row 0 is the day header, so the card is row 1. The height comes from the delegate, so
        // the image grows when the row does.
        option.rect = QRect(0, 0, 400, delegate.sizeHint(option, model.index(1)).height());
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled first. White has a blue of 255,
        // outside the range hasYellow accepts, so the background cannot count as a hit.
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(1));
        // Painting has to end before the image is handed out.
        painter.end();
        return image;
    };
    const auto hasYellow = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 245 && c.green() > 235 && c.green() < 252 && c.blue() > 140 && c.blue() < 190) return true;
            }
        return false;
    };

    const QImage plain = paintRow();
    EXPECT_FALSE(hasYellow(plain));
    std::optional<Search::CardMatch> match;
    ASSERT_TRUE(Search::SearchQuery::Parse(QStringLiteral("highlight")).TryMatch(*card, match));
    // The match is set on the view model and not through the groups' filter, so the rows stay as
    // they are and row 1 is still this card. "highlight" is found in the word, which gives the
    // yellow, and in the hidden definition, which gives the extra line.
    vms[card]->SetSearchMatch(std::make_shared<const Search::CardMatch>(*match));
    const QImage searched = paintRow();
    EXPECT_TRUE(hasYellow(searched));
    EXPECT_GT(searched.height(), plain.height());  // the definition's snippet line
}

}  // namespace
