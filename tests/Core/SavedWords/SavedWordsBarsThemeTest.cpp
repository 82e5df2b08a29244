// The saved-words page's bars under a light and a dark palette: the sync bar in each severity and
// the card editor's error and quota bars take dark backgrounds on a dark palette, and their text
// reads on them (contrast at least 4.5:1).
#include "Components/ThemeColors.h"
#include "Core/SavedWords/Views/AnkiSyncInfoBar.h"
#include "Core/SavedWords/Views/EditCardStatusPanel.h"
#include "support/PaintedColours.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Lexiwand;
using Components::ThemeColors;
using Testing::PaintedColours;

namespace {

void ExpectReadable(QWidget* bar, QLabel* label, bool dark) {
    const QColor background = PaintedColours::Of(bar).background;
    const QColor text = PaintedColours::Of(label).text;
    EXPECT_EQ(ThemeColors::IsDark(QPalette(background)), dark) << background.name().toStdString();
    EXPECT_GE(ThemeColors::ContrastRatio(background, text), 4.5)
        << background.name().toStdString() << " / " << text.name().toStdString();
}

TEST(SavedWordsBarsTheme, BarsReadUnderLightAndDarkPalettes) {
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(ThemeColors::CardPalette(dark));
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* syncBar = new Core::SavedWords::Views::AnkiSyncInfoBar;
        auto* panel = new Core::SavedWords::Views::EditCardStatusPanel;
        layout->addWidget(syncBar);
        layout->addWidget(panel);
        host.resize(500, 300);
        syncBar->SetMessage(QStringLiteral("3 cards sent to Anki."));
        syncBar->Open();
        host.show();
        for (int severity = 0; severity < 4; ++severity) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << ", sync bar severity " << severity);
            syncBar->SetSeverity(severity);
            ExpectReadable(syncBar, syncBar->findChild<QLabel*>(), dark);
        }
        for (QFrame* bar : {panel->ErrorPanel(), panel->QuotaBar()}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << ", " << bar->objectName().toStdString());
            bar->findChild<QLabel*>()->setText(QStringLiteral("The gateway did not answer."));
            ExpectReadable(bar, bar->findChild<QLabel*>(), dark);
        }
        // The bar keeps following the palette after its severity changed.
        syncBar->SetSeverity(3);
        host.setPalette(ThemeColors::CardPalette(!dark));
        SCOPED_TRACE("palette switched");
        ExpectReadable(syncBar, syncBar->findChild<QLabel*>(), !dark);
    }
    QApplication::setPalette(original);
}

}  // namespace
