/*
 * Tests four parts of a card's display: the parser that splits tagged text into runs, a text block
 * hidden behind a reveal button, a zoom bar and a language level badge. Parser, zoom steps and
 * badge are driven by tables, and a trace names the row that failed. The zoom tests read the bar's
 * changes back from a settings controller that works on a file in a temporary folder. The spoiler
 * and the badge's parent are never shown, so visibility is asked with isVisibleTo, which tells
 * whether a child would appear if its ancestor did.
 */
#include "Components/CefrBadge.h"
#include "Components/SpoilerTextBlock.h"
#include "Components/ZoomBar.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Components;
using Utils::Gateway::CefrLevel;

TEST(HighlightedTextTest, ReadsOnlyItsOwnMarkup) {
    struct Case {
        const char* name;
        const char* tagged;
        const char* shown;
        // Each range is a start and a length, counted in the shown text and not in the tagged one.
        // In the first case z is the fifth character of "x y z", which gives 4 and 1.
        QList<HighlightRange> highlights;
    };
    // Two neighbouring highlights must stay two ranges, 0 to 1 and 2 to 3, and not swallow the b
    // between them. Escaped brackets come out as literal characters and start no highlight, and a
    // doubly escaped ampersand loses just one level.
    const Case cases[] = {
        {"span dropped, highlight counted in shown characters", "x <span>y</span> <u>z</u>", "x y z", {{4, 1}}},
        {"line break inside a highlight", "a<u>b\nc</u>", "ab\nc", {{1, 3}}},
        {"shortest run wins", "<u>a</u>b<u>c</u>", "abc", {{0, 1}, {2, 1}}},
        {"unclosed tag stays literal", "a<u>b", "a<u>b", {}},
        {"other tags stay literal", "<b>bold</b> <img src=file:/etc/passwd>", "<b>bold</b> <img src=file:/etc/passwd>", {}},
        {"references decoded once", "&lt;u&gt;x&amp;amp;", "<u>x&amp;", {}},
        {"ruby keeps its base in the text", "<u><ruby>食<rt>た</rt></ruby>べる</u>", "食べる", {{0, 3}}},
        {"empty", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed once: plain text, highlights and rich text are all derived from the same runs, so
        // they have to agree with each other.
        const auto runs = HighlightedText::Parse(QString::fromUtf8(c.tagged));
        EXPECT_EQ(HighlightedText::PlainText(runs), QString::fromUtf8(c.shown));
        EXPECT_EQ(HighlightedText::Highlights(runs), c.highlights);
        // The label's rich text never carries outside markup.
        const QString html = HighlightedText::ToQtHtml(runs, QStringLiteral("yellow"));
        EXPECT_FALSE(html.contains(QLatin1String("<img"))) << html.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String("<b>"))) << html.toStdString();
    }
    // Base and reading share a single run. That way the plain text can leave the reading out while
    // it remains available beside its base.
    const auto ruby = HighlightedText::Parse(QStringLiteral("<ruby>食<rt>た</rt></ruby>"));
    ASSERT_EQ(ruby.size(), 1);
    EXPECT_EQ(ruby[0].Reading, QStringLiteral("た"));
}

TEST(SpoilerTextBlockTest, HiddenUntilRevealedAndHiddenAgainByNewText) {
    SpoilerTextBlock spoiler;
    int reveals = 0;
    spoiler.SetRevealCommand([&] { ++reveals; });
    spoiler.SetText(QStringLiteral("secret"));
    EXPECT_TRUE(spoiler.TextBlock()->isVisibleTo(&spoiler));
    EXPECT_FALSE(spoiler.RevealButton()->isVisibleTo(&spoiler));

    // The text set before this call was visible at once, so text is hidden only while this setting
    // is on.
    spoiler.SetIsContentHidden(true);
    EXPECT_FALSE(spoiler.TextBlock()->isVisibleTo(&spoiler));
    EXPECT_TRUE(spoiler.RevealButton()->isVisibleTo(&spoiler));

    spoiler.RevealButton()->click();
    EXPECT_TRUE(spoiler.TextBlock()->isVisibleTo(&spoiler));
    EXPECT_FALSE(spoiler.RevealButton()->isVisibleTo(&spoiler));
    EXPECT_EQ(reveals, 1);

    // The setting is still on, so new text starts hidden although the old one was revealed. Hiding
    // again is not a reveal, and the command count stays at 1.
    spoiler.SetText(QStringLiteral("another"));
    EXPECT_TRUE(spoiler.IsHidden());
    EXPECT_EQ(reveals, 1);
}

// The member order matters: the container's file lies in the folder, and the controller works on
// the container. Members are destroyed in reverse, so the folder goes last.
class ZoomBarTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
};

TEST_F(ZoomBarTest, StepsLabelsAndReset) {
    struct Step {
        double from;
        int direction;
        double to;
    };
    // The start need not be one of the steps: 1.3 goes up to 1.5 and down to 1.25. At the ends,
    // 3.0 and 0.5 return themselves. Direction 0 counts as down, so 1.0 gives 0.9.
    const Step steps[] = {{1.0, 1, 1.1}, {1.1, 1, 1.25}, {2.5, 1, 3.0}, {3.0, 1, 3.0}, {1.0, -1, 0.9},
                          {0.75, -1, 0.67}, {0.67, -1, 0.5}, {0.5, -1, 0.5}, {1.3, 1, 1.5}, {1.3, -1, 1.25},
                          {1.0, 0, 0.9}, {1.0005, 1, 1.1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + " " + std::to_string(s.direction));
        EXPECT_DOUBLE_EQ(ZoomBar::NextStep(s.from, s.direction), s.to);
    }
    EXPECT_EQ(ZoomBar::LabelText(0.67), QStringLiteral("67%"));
    EXPECT_EQ(ZoomBar::LabelText(1.25), QStringLiteral("125%"));
    EXPECT_EQ(ZoomBar::LabelText(0.5), QStringLiteral("50%"));

    ZoomBar bar(settings);
    // A factor as close to 1 as 1.0005 still counts as unzoomed and leaves Reset disabled. Show is
    // called after each change, before the button is checked.
    for (const auto& [factor, enabled] : std::vector<std::pair<double, bool>>{{1.0, false}, {1.0005, false}, {1.1, true}}) {
        settings.SetLookupContentZoomFactor(factor);
        bar.Show();
        EXPECT_EQ(bar.ResetButton()->isEnabled(), enabled) << factor;
    }
    // The last row above left the factor at 1.1, so one step up gives 1.25.
    bar.ZoomInButton()->click();
    EXPECT_DOUBLE_EQ(settings.LookupContentZoomFactor(), 1.25);
    EXPECT_EQ(bar.Label()->text(), QStringLiteral("125%"));
    bar.ResetButton()->click();
    EXPECT_DOUBLE_EQ(settings.LookupContentZoomFactor(), 1.0);
}

TEST_F(ZoomBarTest, HidesLaterUnlessHeldAndWheelNeedsControl) {
    ZoomBar bar(settings);
    EXPECT_FALSE(bar.IsShown());
    // While the bar is held visible, Show must not start the hide timer, or the bar would vanish
    // under its holder.
    bar.SetKeepVisible(true);
    bar.Show();
    EXPECT_TRUE(bar.IsShown());
    EXPECT_FALSE(bar.IsHideTimerRunning());
    bar.SetKeepVisible(false);
    bar.RestartHideTimer();
    EXPECT_TRUE(bar.IsHideTimerRunning());
    bar.Hide();
    EXPECT_FALSE(bar.IsShown());

    settings.SetLookupContentZoomFactor(1.0);
    // An angle delta of 120 is one notch of a common wheel. Events start out accepted, so finding
    // this one not accepted means the bar passed it up, and the factor stays as it was.
    QWheelEvent plain(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&bar, &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_DOUBLE_EQ(settings.LookupContentZoomFactor(), 1.0);
    // One notch the other way, now with Control held: a single step down from 1.0 to 0.9.
    QWheelEvent withControl(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                            Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&bar, &withControl);
    EXPECT_TRUE(withControl.isAccepted());
    EXPECT_DOUBLE_EQ(settings.LookupContentZoomFactor(), 0.9);
}

TEST(CefrBadgeTest, ShowsLevelsAndCollapsesOtherValues) {
    struct Case {
        const char* name;
        // Holds text, a level, an integer or nothing, and the kind of value matters as well as its
        // content: the text "2" shows B1, but the integer 2 shows no badge.
        CefrBadge::LevelValue level;
        std::optional<CefrLevel> shown;
        QColor color;
    };
    const Case cases[] = {
        {"text, any case", QStringLiteral("b2"), CefrLevel::B2, QColor(0, 112, 221)},
        {"numeric text names the member", QStringLiteral("2"), CefrLevel::B1, QColor(30, 123, 0)},
        {"a level", CefrLevel::C2, CefrLevel::C2, QColor(204, 102, 0)},
        {"none", std::monostate{}, std::nullopt, QColor(Qt::transparent)},
        {"empty text", QString(), std::nullopt, QColor(Qt::transparent)},
        {"not a level", QStringLiteral("X"), std::nullopt, QColor(Qt::transparent)},
        {"plain integer", 2, std::nullopt, QColor(Qt::transparent)},
        {"undefined level value", static_cast<CefrLevel>(9), std::nullopt, QColor(Qt::transparent)},
    };
    QWidget parent;
    // One badge serves all rows, so the rows after C2 also prove that an earlier level and its
    // color are cleared. The parent owns the badge.
    auto* badge = new CefrBadge(&parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        badge->SetLevel(c.level);
        EXPECT_EQ(badge->ShownLevel(), c.shown);
        EXPECT_EQ(badge->Background(), c.color);
        EXPECT_EQ(badge->isVisibleTo(&parent), c.shown.has_value());
        EXPECT_EQ(badge->text(), c.shown ? Utils::Gateway::EnumMemberName(*c.shown) : QString());
    }
}

}  // namespace
