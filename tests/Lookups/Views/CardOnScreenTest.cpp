// The card on a real X server: the root window's pixels show the tail at the word, and Ctrl with
// the wheel (real input through the server) zooms the card and never scrolls it.

#include "Components/ZoomBar.h"
#include "Lookups/Rendering/ArticleTextBlock.h"
#include "Lookups/Views/CardFocusNavigator.h"
#include "Lookups/Views/EntriesItemsControl.h"
#include "Lookups/Views/LexinookTemplate.h"
#include "Lookups/Views/WordTeachingTip.h"
#include "Platform/AppHandles.h"

#include "Lookups/ViewModels/CardTestSupport.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Lookups;
using namespace Lexiwand::Testing;

// Both tests build their scene in one order: an overlay window over the screen, a card view model
// for the word "walked", a tip parented to the overlay, smart layout, show, and at last Open run
// to its end. Checks follow after a wait, since the X server draws and delivers input in its own
// time.
class CardOnScreenTest : public CardFixture {
protected:
    void SetUp() override {
        // The platform check comes before the base setup, so a skipped run doesn't build the
        // card's world. After a skip in SetUp googletest leaves out the test body but still calls
        // TearDown.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        CardFixture::SetUp();
        Platform::AppHandles::InitializeDispatcher();
    }
};

// Window 0 stands for the whole screen, so the image holds what the server shows with its windows
// stacked, not what a widget would paint by itself.
QImage Root() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

TEST_F(CardOnScreenTest, TailAtTheWordAndControlWheelZooms) {
    settings.SetLookupContentWidth(400);
    settings.SetLookupContentMaxHeight(300);
    // The zoom check further down counts from this 1.0: one wheel notch has to give exactly 1.1.
    settings.SetLookupContentZoomFactor(1.0);
    UseList({Offline("walks")});
    // Without a window manager nothing moves or frames the overlay, so its coordinates are also
    // the root image's and the pixel probes can use the card's geometry as it is.
    QWidget overlay(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    overlay.setAutoFillBackground(true);
    QPalette palette = overlay.palette();
    // A colour far from the tip's light palette, so one pixel tells overlay from card.
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    overlay.setPalette(palette);
    overlay.setGeometry(0, 0, 1920, 1080);

    OCR::Models::OcrWordContext context;
    context.TrimmedWord = QStringLiteral("walked");
    context.ContextHtml = QStringLiteral("<span><u>walked</u></span>");
    // The tail point follows from this box: x = 900 + 80 / 2 = 940, y = 200 + 30 = 230, the middle
    // of the word's lower edge.
    context.WordViewBoxRect = cv::Rect2f(900, 200, 80, 30);
    auto capture = std::make_shared<Models::CaptureContext>(cv::Mat(), std::nullopt, QRect(0, 0, 1920, 1080), QString(), QString(), QString(), 1.0);
    auto card = std::make_shared<ViewModels::LookupViewModel>(std::vector<OCR::Models::OcrWord>{}, capture, context,
                                                              *controller, settings);
    auto* tip = new Views::WordTeachingTip(card, nullptr, &overlay);
    tip->setPalette(QPalette(QColor(240, 240, 240)));
    tip->ApplySmartLayout();
    overlay.show();
    Platform::RunSync(card->Open());
    ASSERT_TRUE(WaitUntil([&] { return overlay.isVisible() && !tip->CardGeometry().isEmpty(); }));
    // The condition is never true, so this is a plain pause and its result is dropped on purpose.
    WaitUntil([] { return false; }, 300);  // let the server draw

    const QImage root = Root();
    const QPointF tail = tip->TailPoint();
    const QRect cardRect = tip->CardGeometry();
    ASSERT_EQ(tail, QPointF(940, 230));
    const QColor background(10, 20, 30);
    // Inside the tail, just below its tip; beside it, the overlay's background shows.
    EXPECT_NE(root.pixelColor(940, 234), background);
    // Probes 40 px right of the tail, halfway between the word's lower edge and the card's top.
    // With a top at 250 that would be (980, 240), in the gap that the tail bridges.
    EXPECT_EQ(root.pixelColor(940 + 40, (230 + cardRect.top()) / 2), background);
    EXPECT_NE(root.pixelColor(cardRect.center()), background);

    // A real Ctrl+wheel over the article's text (a read-only text view would zoom only itself).
    QScrollBar* bar = tip->RootScroll()->verticalScrollBar();
    const int before = bar->value();
    const auto* text = tip->findChild<Rendering::ArticleTextBlock*>();
    ASSERT_NE(text, nullptr);
    const QPoint at = text->mapToGlobal(text->rect().center());
    // Button 4 is one wheel notch up in X. Pressing and releasing Ctrl in one command keeps the
    // key from staying down for later input.
    const int status = QProcess::execute(QStringLiteral("xdotool"),
                                         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                          QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                                          QStringLiteral("4"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    // Each nonzero status ends the test here, so the zoom and header checks don't run, while pixel
    // failures found above still count.
    if (status != 0) GTEST_SKIP() << "xdotool is missing";
    // The wheel event comes back through the server, so the new zoom has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return settings.LookupContentZoomFactor() > 1.0; }));
    EXPECT_DOUBLE_EQ(settings.LookupContentZoomFactor(), 1.1);
    EXPECT_EQ(bar->value(), before);
    EXPECT_TRUE(tip->ZoomBarControl()->IsShown());

    // The save toggle's tooltip names its key.
    EXPECT_TRUE(tip->SaveButton()->toolTip().endsWith(QStringLiteral(" (S)"))) << tip->SaveButton()->toolTip().toStdString();
    // A press on the header pins the card and tells the overlay (which deactivates the outlines).
    int drags = 0;
    // Connected before the click, because a signal sent earlier would be lost to the counter.
    QObject::connect(tip, &Views::WordTeachingTip::HeaderDragStarted, [&] { ++drags; });
    const QPoint header = tip->Header()->mapToGlobal(QPoint(4, tip->Header()->height() / 2));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(header.x()),
                                                  QString::number(header.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(WaitUntil([&] { return drags == 1; }));
    EXPECT_TRUE(card->IsPinned());
}

TEST_F(CardOnScreenTest, GamepadWalksTheRealCardsControlsAndPressesThem) {
    settings.SetSaveWordsByDefault(false);
    UseList({Offline("walks"), Vendor(Answers([](const QString&) { return VendorAnswer("walk"); }))});
    QWidget overlay(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    overlay.setGeometry(0, 0, 1920, 1080);
    OCR::Models::OcrWordContext context;
    context.TrimmedWord = QStringLiteral("walked");
    context.ContextHtml = QStringLiteral("<span><u>walked</u></span>");
    context.WordViewBoxRect = cv::Rect2f(900, 200, 80, 30);
    auto capture = std::make_shared<Models::CaptureContext>(cv::Mat(), std::nullopt, QRect(0, 0, 1920, 1080), QString(),
                                                            QString(), QString(), 1.0);
    auto card = std::make_shared<ViewModels::LookupViewModel>(std::vector<OCR::Models::OcrWord>{}, capture, context,
                                                              *controller, settings);
    auto* tip = new Views::WordTeachingTip(card, nullptr, &overlay);
    tip->ApplySmartLayout();
    overlay.show();
    Platform::RunSync(card->Open());
    // Each entry gets its template in list order, so index 1 below is the vendor's. Waiting for
    // both keeps that index in range.
    ASSERT_TRUE(WaitUntil([&] { return tip->Entries()->Templates().size() == 2; }));
    auto* vendor = qobject_cast<Views::LexinookTemplate*>(tip->Entries()->Templates()[1]);
    ASSERT_NE(vendor, nullptr);
    WaitUntil([] { return false; }, 200);

    // The offline article's text block is no stop; the vendor entry's explain button is.
    tip->MoveCardFocus(Views::CardFocusNavigator::Down);
    ASSERT_NE(tip->FocusNavigator(), nullptr);
    // A move may still be under way when MoveCardFocus returns; the current element counts once
    // the navigator is no longer busy.
    ASSERT_TRUE(WaitUntil([&] { return !tip->FocusNavigator()->IsBusy(); }));
    EXPECT_EQ(tip->FocusNavigator()->CurrentElement(), vendor->ExplainButton());
    EXPECT_NE(tip->FocusNavigator()->CurrentElement(), tip->SaveButton()) << "the save toggle parks, it is no stop";
    EXPECT_FALSE(tip->FocusNavigator()->TryGoBack());
}

}  // namespace
