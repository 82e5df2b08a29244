// The overlay's window-free rules: target-language filter, word outlines, their states and the
// gamepad's spatial focus.
#include "Lookups/Logic/SpatialFocus.h"
#include "Lookups/Logic/TargetLanguageFilter.h"
#include "Lookups/Logic/WordRectangles.h"
#include "OCR/Models/OcrLanguage.h"
#include "Platform/Exceptions.h"
#include "Platform/Language.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

#include "OCR/OcrBuilders.h"


using namespace Lexiwand::Lookups;
using Logic::SpatialFocus;
using Logic::TargetLanguageFilter;
using Logic::WordRectangles;
using namespace Lexiwand::Testing::Ocr;

// Each script is one bit, and a language's script code maps to a union of bits: "ja" is 384 = 128
// + 256 and "ko" is 640 = 128 + 512, both holding the 128 that the Chinese tags give alone. Han
// letters therefore count for Japanese and Korean as well as for Chinese.
TEST(TargetLanguageFilter, ScriptsOfLettersAndLanguages) {
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'a'), TargetLanguageFilter::Latin);
    // Digits belong to no script, so they give 0 and cannot decide which script dominates a text.
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'7'), 0u);
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'ж'), TargetLanguageFilter::Cyrillic);
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'书'), TargetLanguageFilter::Han);
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'の'), TargetLanguageFilter::Kana);
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'한'), TargetLanguageFilter::Hangul);
    EXPECT_EQ(TargetLanguageFilter::ScriptOf(U'\x20000'), 0u) << "Han extension B lies outside the table";
    // The expected bits are plain numbers instead of the named constants, so renumbering a
    // constant fails here too. Georgian has no bit and gives 0.
    struct Case {
        const char* tag;
        uint32_t bits;
    } languages[] = {{"ja", 384}, {"ko", 640}, {"zh-Hans", 128}, {"zh-TW", 128}, {"en-US", 1},
                     {"ru", 2},   {"el", 4},   {"ar", 8},        {"he", 16},    {"hi", 32},
                     {"th", 64},  {"ka", 0}};
    for (const auto& c : languages) {
        SCOPED_TRACE(c.tag);
        // The tag goes through Platform::Language first because a tag such as "zh-TW" names no
        // script; it must be resolved to a script code before ScriptsOf can look it up.
        EXPECT_EQ(TargetLanguageFilter::ScriptsOf(Lexiwand::Platform::Language(QString::fromLatin1(c.tag)).Script()),
                  c.bits);
    }
    // A code that is not a complete known script code gives 0; a prefix of "Latn" is not accepted
    // for it.
    EXPECT_EQ(TargetLanguageFilter::ScriptsOf(QStringLiteral("Lat")), 0u);
}

// The text's dominant script must belong to the target language, but that alone is not enough: the
// same Latin text with an English target is refused under French OCR and accepted under English
// OCR. Kana needs no such help, as it passes for a Japanese target even when the OCR language is
// English.
TEST(TargetLanguageFilter, DecidesByDominantScript) {
    // Three Latin letters stand against three Cyrillic ones, and the space counts for neither.
    EXPECT_EQ(TargetLanguageFilter::DominantScript(QStringLiteral("abc жзи")), TargetLanguageFilter::Latin)
        << "a tie goes to the lower bit";
    EXPECT_EQ(TargetLanguageFilter::DominantScript(QStringLiteral("12, 34!")), 0u);
    struct Case {
        const char* name;
        QString text, targetScript, targetCode, ocrScript, ocrCode;
        bool expected;
    } cases[] = {
        {"English under French OCR", QStringLiteral("hello world"), QStringLiteral("Latn"), QStringLiteral("en"),
         QStringLiteral("Latn"), QStringLiteral("fr"), false},
        {"English under English OCR", QStringLiteral("hello world"), QStringLiteral("Latn"), QStringLiteral("en"),
         QStringLiteral("Latn"), QStringLiteral("en"), true},
        {"kana text, Chinese target", QStringLiteral("これはペンです"), QStringLiteral("Hans"), QStringLiteral("zh"),
         QStringLiteral("Latn"), QStringLiteral("en"), false},
        {"kana text, Japanese target", QStringLiteral("これはペンです"), QStringLiteral("Jpan"), QStringLiteral("ja"),
         QStringLiteral("Latn"), QStringLiteral("en"), true},
        {"digits only", QStringLiteral("12:30"), QStringLiteral("Latn"), QStringLiteral("en"), QStringLiteral("Latn"),
         QStringLiteral("en"), false},
        {"target without a known script", QStringLiteral("hello"), QStringLiteral("Geor"), QStringLiteral("ka"),
         QStringLiteral("Latn"), QStringLiteral("en"), false},
        {"Russian text, English target, Chinese OCR", QStringLiteral("привет"), QStringLiteral("Latn"),
         QStringLiteral("en"), QStringLiteral("Hans"), QStringLiteral("zh"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This overload takes bare script and language codes, so the table can state combinations
        // directly; the checks after the loop go through the overload that takes the language
        // objects.
        EXPECT_EQ(TargetLanguageFilter::IsInTargetLanguage(c.text, c.targetScript, c.targetCode, c.ocrScript, c.ocrCode),
                  c.expected);
    }
    const Lexiwand::OCR::Models::OcrLanguage english(QStringLiteral("en-US"), QStringLiteral("en"));
    const Lexiwand::OCR::Models::OcrLanguage french(QStringLiteral("fr-FR"), QStringLiteral("fr"));
    // The regions differ on purpose: an en-GB target still matches OCR in en-US, because the
    // language code "en" is what counts.
    const Lexiwand::Platform::Language target(QStringLiteral("en-GB"));
    EXPECT_TRUE(TargetLanguageFilter::IsInTargetLanguage(QStringLiteral("plain words"), target, english));
    EXPECT_FALSE(TargetLanguageFilter::IsInTargetLanguage(QStringLiteral("plain words"), target, french));
}

// The rectangle keeps the centre of the word's box, divides by the scale and turns the box so that
// the longer side is the width. For the tilted row the centre (150, 75) / 1.5 is (100, 50) and the
// size 30 x 90 becomes 20 x 60; swapping the sides gives 60 x 20 and takes 90 from the angle, 10 -
// 90 = -80. The corner is then 100 - 30 = 70 and 50 - 10 = 40.
TEST(WordRectangles, CreateRectangleLaysTheLongSideAlongWidth) {
    const OcrResult result = Result({});
    struct Case {
        const char* name;
        cv::RotatedRect box;
        double scale, x, y, width, height, angle;
    } cases[] = {
        {"lying box", cv::RotatedRect({100, 50}, {80, 20}, 0), 1.0, 60, 40, 80, 20, 0},
        {"upright box", cv::RotatedRect({100, 50}, {20, 80}, 90), 1.0, 60, 40, 80, 20, 0},
        {"tilted, scaled", cv::RotatedRect({150, 75}, {30, 90}, 10), 1.5, 70, 40, 60, 20, -80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rect = WordRectangles::CreateRectangle(Word(QStringLiteral("w"), c.box), result, c.scale);
        EXPECT_DOUBLE_EQ(rect->X(), c.x);
        EXPECT_DOUBLE_EQ(rect->Y(), c.y);
        EXPECT_DOUBLE_EQ(rect->Width(), c.width);
        EXPECT_DOUBLE_EQ(rect->Height(), c.height);
        EXPECT_DOUBLE_EQ(rect->Angle(), c.angle);
        // CenterX is measured from the rectangle's own left edge, not from the screen: 40 for the
        // lying box, whose centre on the screen is at x = 100.
        EXPECT_DOUBLE_EQ(rect->CenterX(), c.width / 2);
        EXPECT_TRUE(rect->LinkedRectangles().empty());
    }
}

// Build turns the words of a result into outlines, given the outlines that already exist. Its
// answer holds just the additions, so a caller has to keep the earlier ones itself.
TEST(WordRectangles, BuildSkipsDoublesAndUnworthyWordsAndLinksWraps) {
    Lexiwand::OCR::Models::WordAnalysis particle;
    particle.IsLookupWorthy = false;
    // The word's stored fields are copied out, given the analysis and made into a new word further
    // down. The particle closes the first line, so "li-" is not the last word there and must still
    // be linked to "brary".
    OcrWord::Fields skipped = Word(QStringLiteral("的"), Box(200, 0, 20, 20), 0, 2).Stored();
    skipped.Analysis = particle;
    const OcrWord wrapped = WithFlags(Word(QStringLiteral("li-"), Box(100, 0, 40, 20), 0, 1), true);
    const OcrResult result = Result({Paragraph({
        LineOf({Word(QStringLiteral("a"), Box(0, 0, 40, 20), 0, 0), wrapped, OcrWord(skipped)}, Box(0, 0, 220, 20), 0),
        LineOf({Word(QStringLiteral("brary"), Box(0, 30, 60, 20), 1, 0), Word(QStringLiteral("b"), Box(80, 30, 40, 20), 1, 1)},
               Box(0, 30, 120, 20), 1),
    })});

    // With no earlier outlines every lookup-worthy word is new. The order follows the result: "a",
    // "li-", "brary", "b", which the indexes below depend on.
    auto first = WordRectangles::Build({}, result, 1.0);
    ASSERT_EQ(first.size(), 4u) << "the particle gets no outline";
    EXPECT_EQ(first[1]->OcrWord().Text(), QStringLiteral("li-"));
    // The link is kept on both sides, so a state set on either piece can reach the other.
    ASSERT_EQ(first[1]->LinkedRectangles().size(), 1u);
    EXPECT_EQ(first[1]->LinkedRectangles()[0], first[2]);
    ASSERT_EQ(first[2]->LinkedRectangles().size(), 1u);
    EXPECT_EQ(first[2]->LinkedRectangles()[0], first[1]);
    EXPECT_TRUE(first[0]->LinkedRectangles().empty());
    EXPECT_TRUE(first[3]->LinkedRectangles().empty());

    // Hovering one piece of the wrapped word lights both.
    first[2]->SetHovering(true);
    EXPECT_TRUE(first[1]->IsHovering());

    // The same text recognised again, 4 units off, adds nothing; 5 units off is new.
    const OcrResult shifted = Result({Paragraph({LineOf({Word(QStringLiteral("a"), Box(4, 4, 40, 20), 0, 0),
                                                         Word(QStringLiteral("c"), Box(300, 5, 40, 20), 0, 1)},
                                                        Box(0, 0, 340, 25), 0)})});
    // The outlines of the first pass go in as the existing ones; "a" at (4, 4) is matched with the
    // one at (0, 0) and left out.
    const auto again = WordRectangles::Build(first, shifted, 1.0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->OcrWord().Text(), QStringLiteral("c"));

    // The token is cancelled before the call, so Build must throw rather than return a partial
    // list.
    Lexiwand::Platform::CancellationTokenSource cancelled;
    cancelled.Cancel();
    EXPECT_THROW(WordRectangles::Build({}, result, 1.0, cancelled.Token()), Lexiwand::Platform::OperationCanceled);
}

// The states are stored separately, while the Show values choose what is visible: selection hides
// the active look, and hovering hides the visited look without clearing the state underneath.
TEST(WordRectangles, StatesNotifyWhatTheyShow) {
    auto rect = WordRectangles::CreateRectangle(Word(QStringLiteral("w"), Box(0, 0, 10, 10)), Result({}), 1.0);
    QStringList spy;
    QObject::connect(rect.get(), &Models::CursorRectangle::PropertyChanged, [&](const QString& name) { spy << name; });
    rect->SetIsActive(true);
    EXPECT_TRUE(rect->ShowActive());
    // The exact count matters to whoever adds a value derived from IsActive: one change of the
    // state announces four property names in all.
    EXPECT_EQ(spy.count(), 4);
    rect->SetIsActive(true);
    EXPECT_EQ(spy.count(), 4) << "an unchanged state notifies nothing";
    rect->SetIsSelected(true);
    EXPECT_FALSE(rect->ShowActive()) << "a selected active word shows only its selection";
    EXPECT_TRUE(rect->ShowSelected());
    rect->SetIsSelected(false);
    // Deactivate does more than end the active state: it leaves the word marked as visited.
    rect->Deactivate();
    EXPECT_TRUE(rect->IsVisited());
    EXPECT_TRUE(rect->ShowVisited());
    rect->SetIsHovering(true);
    EXPECT_FALSE(rect->ShowVisited()) << "a visited word under the pointer shows only the hover";
    EXPECT_TRUE(rect->ShowHovered());
}

// FirstWord tries the active word, then a visited one, then the anchor, then the top-most. The
// steps below add one state at a time, so each check shows the next stronger choice winning.
TEST(WordRectangles, GamepadFocusStartsOnTheLargestParagraphsFirstWord) {
    const OcrResult result = Result({
        Paragraph({Line({QStringLiteral("x")}, 0, 500, 0)}, 0),
        Paragraph({Line({QStringLiteral("a"), QStringLiteral("b")}, 1, 0, 100, 20, 40, 10, 1),
                   Line({QStringLiteral("c"), QStringLiteral("d")}, 2, 0, 130, 20, 40, 10, 1)},
                  1),
    });
    const auto rects = WordRectangles::Build({}, result, 1.0);
    // The rectangles follow the result, x a b c d, so index 4 is "d" and index 3 is "c".
    ASSERT_EQ(rects.size(), 5u);
    const auto anchor = WordRectangles::GamepadAnchor(rects, result);
    ASSERT_TRUE(anchor);
    // "x" lies higher on the screen, but its paragraph has one word against four in the other, so
    // the anchor is "a".
    EXPECT_EQ(anchor->OcrWord().Text(), QStringLiteral("a"));
    EXPECT_EQ(WordRectangles::FirstWord(rects, nullptr)->OcrWord().Text(), QStringLiteral("x")) << "top-most";
    EXPECT_EQ(WordRectangles::FirstWord(rects, anchor), anchor);
    // Activating and then deactivating is how a word becomes visited.
    rects[4]->Activate();
    rects[4]->Deactivate();
    EXPECT_EQ(WordRectangles::FirstWord(rects, anchor), rects[4]) << "visited before the anchor";
    rects[3]->Activate();
    EXPECT_EQ(WordRectangles::FirstWord(rects, anchor), rects[3]) << "active first";
    // Without rectangles there is nothing to focus, and the caller gets null.
    EXPECT_FALSE(WordRectangles::FirstWord({}, nullptr));
}

namespace {

// SpatialFocus works on any item type through a function that gives the item's box, so a name and
// a box are enough here.
struct Item {
    const char* name;
    SpatialFocus::Box box;
};

SpatialFocus::Box BoxOf(const Item* item) {
    return item->box;
}

// Null becomes "none", so the table can expect a missing neighbour in the same column as a name.
const char* NameOf(const Item* item) {
    return item ? item->name : "none";
}

}  // namespace

TEST(SpatialFocus, MovesLikeAReader) {
    // Line 1: a b (b small but on the line); line 2: c (left only); line 3: d e.
    Item a{"a", {0, 0, 40, 20}}, b{"b", {50, 6, 30, 10}}, c{"c", {0, 40, 30, 20}};
    Item d{"d", {0, 80, 40, 20}}, e{"e", {60, 80, 40, 20}}, f{"f", {200, 80, 40, 20}};
    // The items are listed out of reading order, so the lines must come from the boxes and not
    // from the list.
    const std::vector<const Item*> items{&e, &c, &f, &a, &d, &b};
    // Right and left run through the lines in reading order. Down and up prefer an item that
    // overlaps in x: b spans 50 to 80 and c only 0 to 30, so down from b passes c and reaches e at
    // 60 to 100. From f nothing above overlaps, so the nearest line wins with c, although b's
    // centre is closer to f in a straight line.
    struct Case {
        const char* name;
        const Item* from;
        int direction;
        const char* expected;
    } cases[] = {
        {"right along the line", &a, SpatialFocus::Right, "b"},
        {"right wraps to next line", &b, SpatialFocus::Right, "c"},
        {"right at the end", &f, SpatialFocus::Right, "none"},
        {"left at the start", &a, SpatialFocus::Left, "none"},
        {"left wraps back", &c, SpatialFocus::Left, "b"},
        {"down over a gap skips a line", &b, SpatialFocus::Down, "e"},
        {"down with overlap", &a, SpatialFocus::Down, "c"},
        {"up nearest centre without overlap", &f, SpatialFocus::Up, "c"},
        {"unknown direction", &a, 3, "none"},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.name);
        EXPECT_STREQ(NameOf(SpatialFocus::Next(items, c2.from, BoxOf, c2.direction)), c2.expected);
    }
    // An item that is not in the list has no place in any line, so no move can start from it. The
    // cast gives it the same pointer type as the list's elements.
    Item stranger{"z", {0, 0, 1, 1}};
    EXPECT_EQ(SpatialFocus::Next(items, static_cast<const Item*>(&stranger), BoxOf, SpatialFocus::Right), nullptr);

    // A third item is compared with the band the first two share, not their union.
    Item tall{"tall", {0, 0, 20, 40}}, low{"low", {30, 20, 20, 20}}, high{"high", {60, 0, 20, 14}};
    // tall covers y 0 to 40 and high 0 to 14, so their shared band is 0 to 14. low, at 20 to 40,
    // misses that band and starts its own row, though it would fit into the union 0 to 40.
    const auto rows = SpatialFocus::GroupIntoRows(std::vector<const Item*>{&tall, &low, &high}, BoxOf);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 2u);
    EXPECT_STREQ(rows[0][0]->name, "tall");
    EXPECT_STREQ(rows[0][1]->name, "high");
    ASSERT_EQ(rows[1].size(), 1u);
    EXPECT_STREQ(rows[1][0]->name, "low");
}
