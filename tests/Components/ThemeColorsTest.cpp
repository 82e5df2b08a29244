/*
 * Measures whether text stays readable in the light and dark themes, using a contrast ratio of at
 * least 4.5, the WCAG minimum for normal text. The ratio function is first checked against known
 * pairs, since the other tests rely on it. Info bars are judged by the colours found in the
 * painted widget, so style sheet and palette are tested together, while the card palettes are read
 * directly. One test changes the palette of the whole application and has to put it back for those
 * that follow.
 */
#include "Components/ThemeColors.h"
#include "support/PaintedColours.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Components;

using Painted = Lexiwand::Testing::PaintedColours;

Painted PaintedColours(QWidget* bar) { return Painted::Of(bar); }

TEST(ThemeColorsTest, ContrastRatioMatchesKnownPairs) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: 1.05 / 0.05 = 21 for
    // white and black, and 1 for two equal colours.
    EXPECT_NEAR(ThemeColors::ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ThemeColors::ContrastRatio(Qt::white, Qt::white), 1.0, 0.001);
    // #767676 on white is the classic just-passing grey.
    EXPECT_NEAR(ThemeColors::ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(ThemeColorsTest, InfoBarsStayReadableUnderLightAndDarkPalettes) {
    struct Case {
        const char* name;
        bool dark;
    };
    const QPalette original = QApplication::palette();
    for (const Case c : {Case{"light palette", false}, Case{"dark palette", true}}) {
        // Set before the host and the bar are created, so both start out with the theme under
        // test. The checks in the loop are EXPECTs, so the original palette is restored even after
        // a failure.
        QApplication::setPalette(ThemeColors::CardPalette(c.dark));
        for (const auto severity : {InfoBarSeverity::Informational, InfoBarSeverity::Success, InfoBarSeverity::Warning,
                                    InfoBarSeverity::Error}) {
            SCOPED_TRACE(testing::Message() << c.name << ", severity " << int(severity));
            QWidget host;
            // The host owns the bar and deletes it at the end of each pass, so every severity gets
            // a fresh widget.
            auto* bar = new QLabel(QStringLiteral("Online services are not set up."), &host);
            bar->resize(300, 40);
            ThemeColors::StyleInfoBar(bar, severity, QStringLiteral("padding: 6px;"));
            const Painted painted = PaintedColours(bar);
            // IsDark takes a palette, so one is built from the painted background alone. Qt
            // derives the remaining colours from it.
            EXPECT_EQ(ThemeColors::IsDark(QPalette(painted.background)), c.dark) << painted.background.name().toStdString();
            EXPECT_GE(ThemeColors::ContrastRatio(painted.background, painted.text), 4.5)
                << painted.background.name().toStdString() << " / " << painted.text.name().toStdString();
        }
    }
    QApplication::setPalette(original);
}

TEST(ThemeColorsTest, ABarFollowsItsHostFromLightToDarkAndBack) {
    QWidget host;
    host.setPalette(ThemeColors::CardPalette(false));
    auto* layout = new QVBoxLayout(&host);
    auto* bar = new QLabel(QStringLiteral("Quota"));
    bar->setObjectName(QStringLiteral("QuotaBar"));
    ThemeColors::StyleInfoBar(bar, InfoBarSeverity::Warning);
    layout->addWidget(bar);  // reparented after styling, as the dictionary views build their bars
    host.resize(300, 80);
    EXPECT_FALSE(ThemeColors::IsDark(QPalette(PaintedColours(bar).background)));

    // Only the host's palette changes and StyleInfoBar is not called again, so the bar has to pick
    // up the new theme by itself.
    host.setPalette(ThemeColors::CardPalette(true));
    Painted painted = PaintedColours(bar);
    EXPECT_TRUE(ThemeColors::IsDark(QPalette(painted.background)));
    EXPECT_GE(ThemeColors::ContrastRatio(painted.background, painted.text), 4.5);

    // Going back shows that the bar follows each change, not just the first one.
    host.setPalette(ThemeColors::CardPalette(false));
    painted = PaintedColours(bar);
    EXPECT_FALSE(ThemeColors::IsDark(QPalette(painted.background)));
    EXPECT_GE(ThemeColors::ContrastRatio(painted.background, painted.text), 4.5);
}

TEST(ThemeColorsTest, CardPalettesReadInBothThemes) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = ThemeColors::CardPalette(dark);
        EXPECT_EQ(ThemeColors::IsDark(palette), dark);
        // Each text colour is paired with the background it is drawn on: WindowText and Link with
        // Window, Text with Base.
        EXPECT_GE(ThemeColors::ContrastRatio(palette.color(QPalette::Window), palette.color(QPalette::WindowText)), 4.5);
        EXPECT_GE(ThemeColors::ContrastRatio(palette.color(QPalette::Base), palette.color(QPalette::Text)), 4.5);
        EXPECT_GE(ThemeColors::ContrastRatio(palette.color(QPalette::Window), palette.color(QPalette::Link)), 4.5);
    }
}

}  // namespace
