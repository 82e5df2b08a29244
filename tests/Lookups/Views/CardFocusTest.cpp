// The gamepad focus inside a card on a real X server: native controls and a real web page (Qt
// WebEngine running the page scripts), scrolling, the page's focus mark, invoking and going back.
#include "Lookups/Views/CardFocusNavigator.h"

#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

using Lexiwand::Lookups::Views::CardFocusNavigator;
using Lexiwand::Platform::RunSync;
using Lexiwand::Testing::WaitUntil;
using Target = CardFocusNavigator::Target;

// The test runs as root on CI machines, where Chromium's sandbox cannot start.
const bool kNoSandbox = [] {
    // Runs during static initialisation, before main and so before Qt WebEngine starts and reads
    // the variable.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// Only two elements count as targets: the link with an address is index 0 and the span with
// tabindex 0 is index 1. The disabled button, the link without an address and the span with
// tabindex -1 must be passed over. The link leads to a place in the same page, so following it
// adds a history entry without loading anything.
constexpr auto kPage = R"(<!doctype html><html><body style="margin:0">
<a id="go" href="#second">go</a><br>
<span id="mark" tabindex="0">static text</span><br>
<button disabled>off</button><a>no address</a><span tabindex="-1">not in order</span>
<div id="second" style="height:40px">second</div>
</body></html>)";

// Builds one card with every kind of content the navigator has to accept or pass over, in a scroll
// area 200 pixels high. The widgets belong to the window through their parents; the pointers here
// only refer to them.
class CardFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so no test runs with a null navigator.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        window.resize(420, 240);
        auto* outer = new QVBoxLayout(&window);
        root = new QScrollArea(&window);
        root->setFixedHeight(200);
        root->setWidgetResizable(true);
        outer->addWidget(root);
        // Sits in the window but outside the scroll area, so it can take the keyboard focus
        // without being a target itself.
        parking = new QPushButton(QStringLiteral("save"), &window);
        outer->addWidget(parking);

        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);
        first = new QPushButton(QStringLiteral("first"));
        toggle = new QCheckBox(QStringLiteral("toggle"));
        // An entry template: not a target itself, its controls are; its collapsed part adds nothing.
        auto* entry = new QWidget;
        auto* entryColumn = new QVBoxLayout(entry);
        entryColumn->addWidget(toggle);
        collapsed = new QWidget;
        (new QVBoxLayout(collapsed))->addWidget(new QPushButton(QStringLiteral("inside a collapsed part")));
        collapsed->hide();
        entryColumn->addWidget(collapsed);
        auto* disabled = new QPushButton(QStringLiteral("disabled"));
        disabled->setEnabled(false);
        auto* text = new QTextBrowser;
        text->setFixedHeight(30);
        page = new QWebEngineView;
        page->setFixedHeight(80);
        // Loads the same page as the other view, so it would add two more targets if its height of
        // 1 pixel did not rule it out.
        tiny = new QWebEngineView;
        tiny->setFixedHeight(1);
        spacer = new QWidget;
        // As high as the whole scroll area, which keeps the last button out of view until the card
        // is scrolled.
        spacer->setFixedHeight(200);
        last = new QPushButton(QStringLiteral("last"));
        // Added in another order than shown: targets follow the layout.
        column->addWidget(first);
        column->addWidget(entry);
        column->addWidget(disabled);
        column->addWidget(text);
        column->addWidget(page);
        column->addWidget(tiny);
        column->addWidget(spacer);
        // Goes in at position 3, between the disabled button and the text, but is a later child of
        // the content widget than the spacer. Child order and layout order now differ.
        column->insertWidget(3, new QWidget);
        column->addWidget(last);
        root->setWidget(content);

        int loaded = 0;
        for (QWebEngineView* view : {page, tiny}) {
            // As article pages run: none of their own scripts, ours in the program's world.
            view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
            // Adds 1 only for a successful load. A failed one leaves the count below 2, and the
            // wait below ends in a failed assertion.
            QObject::connect(view, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded += ok; });
            view->setHtml(QString::fromLatin1(kPage));
        }
        // Shown before the navigator is used, since the targets depend on real positions and
        // sizes.
        window.show();
        ASSERT_TRUE(WaitUntil([&] { return window.isVisible() && loaded == 2; }, 20'000));
        // The handlers hold a reference to the local counter, so a loadFinished after SetUp, for
        // instance when a test follows a link, would write to a dead variable.
        for (QWebEngineView* view : {page, tiny}) QObject::disconnect(view, &QWebEngineView::loadFinished, nullptr, nullptr);
        navigator = std::make_unique<CardFocusNavigator>(root, parking);
    }

    // The page answers asynchronously; RunSync waits for the result, so a test can use it like a
    // plain call.
    QString Eval(const QString& script) { return RunSync(CardFocusNavigator::RunScript(page, script)).toString(); }
    // Gives an empty string when no element carries the mark.
    QString MarkedId() {
        return Eval(QStringLiteral("(function(){var e=document.querySelector('.lexiwand-gp-focus');return e?e.id:'';})()"));
    }
    std::vector<Target> Targets() { return RunSync(navigator->CollectTargets()); }
    void Move(int direction) {
        RunSync(navigator->Move(direction));
        // Delivers events that the move left in the queue before the test looks at focus and
        // scroll position.
        QCoreApplication::processEvents();
    }

    QWidget window;
    QScrollArea* root = nullptr;
    QPushButton* parking = nullptr;
    QPushButton* first = nullptr;
    QCheckBox* toggle = nullptr;
    QWidget* collapsed = nullptr;
    QWebEngineView* page = nullptr;
    QWebEngineView* tiny = nullptr;
    QWidget* spacer = nullptr;
    QPushButton* last = nullptr;
    std::unique_ptr<CardFocusNavigator> navigator;
};

TEST_F(CardFocusTest, TargetsInLayoutOrder) {
    const std::vector<Target> targets = Targets();
    std::vector<std::pair<QWidget*, int>> got;
    // The index is -1 for a native control and otherwise the element's place among the targets of
    // its page.
    for (const Target& t : targets) got.emplace_back(t.Element.data(), t.HtmlIndex);
    const std::vector<std::pair<QWidget*, int>> expected{
        {first, -1}, {toggle, -1}, {page, 0}, {page, 1}, {last, -1}};
    EXPECT_EQ(got, expected) << "the collapsed part, the disabled button, the text block and the 1-pixel page give none";
    // Centers must grow strictly, so two targets may not share one position.
    for (size_t i = 1; i < targets.size(); ++i) EXPECT_LT(targets[i - 1].Center, targets[i].Center);
    // Measured in the scrolled content, not in the window, so the comparison does not depend on
    // the scroll position.
    const double pageTop = page->mapTo(root->widget(), QPoint(0, 0)).y();
    EXPECT_GT(targets[2].Center, pageTop);
    EXPECT_LT(targets[3].Center, pageTop + page->height());

    // Opening the collapsed part adds its one button, so the count goes from 5 to 6 with the same
    // navigator: targets are collected anew on each call.
    collapsed->show();
    EXPECT_EQ(Targets().size(), expected.size() + 1);
}

TEST_F(CardFocusTest, MovesFocusOnlyVisibleTargetsAndScrollsBy90) {
    Move(CardFocusNavigator::Down);
    EXPECT_EQ(navigator->CurrentElement(), first) << "without a current target the first visible one";
    Move(CardFocusNavigator::Right);
    EXPECT_EQ(navigator->CurrentElement(), toggle);
    // Asks the window rather than the application, because the latter reports a widget only while
    // the window is active.
    EXPECT_EQ(window.focusWidget(), toggle);
    Move(CardFocusNavigator::Down);
    EXPECT_EQ(navigator->CurrentElement(), page);
    EXPECT_EQ(navigator->CurrentHtmlIndex(), 0);
    EXPECT_EQ(window.focusWidget(), parking) << "the parking control holds the keys while a page has the focus";
    Move(CardFocusNavigator::Down);
    EXPECT_EQ(navigator->CurrentHtmlIndex(), 1);

    // The page's last element is the last visible target; "last" lies beyond the next 90 pixels.
    QScrollBar* bar = root->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    Move(CardFocusNavigator::Left);
    EXPECT_EQ(navigator->CurrentHtmlIndex(), 0) << "left goes back";
    // Back to index 1, so the next step down starts from the last visible target.
    Move(CardFocusNavigator::Right);
    const int max = bar->maximum();
    Move(CardFocusNavigator::Down);
    // A step is 90 pixels unless the card ends sooner: with a maximum of 60 the bar would stop at
    // 60.
    EXPECT_EQ(bar->value(), std::min(90, max));
    EXPECT_EQ(navigator->CurrentElement(), page) << "the next target is still out of view";
    EXPECT_EQ(navigator->CurrentHtmlIndex(), 1);
    // Scrolls behind the navigator's back: its current target, still element 1 of the page, is now
    // out of view.
    bar->setValue(max);
    Move(CardFocusNavigator::Down);
    EXPECT_EQ(navigator->CurrentElement(), last) << "the current target left the view: the first visible one";
    Move(CardFocusNavigator::Down);
    EXPECT_EQ(bar->value(), max) << "clamped at the end";
    bar->setValue(0);
    // At the top a step back must not scroll any further.
    Move(CardFocusNavigator::Left);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(CardFocusTest, PageMarkFollowsTheFocusAndRestoresPositions) {
    EXPECT_EQ(Eval(QStringLiteral("getComputedStyle(document.getElementById('mark')).position")), "static");
    RunSync(CardFocusNavigator::FocusHtmlIndex(page, 1));
    EXPECT_EQ(MarkedId(), "mark");
    // The mark needs a positioned element, so a static one is made relative for as long as it is
    // marked.
    EXPECT_EQ(Eval(QStringLiteral("getComputedStyle(document.getElementById('mark')).position")), "relative");
    // querySelectorAll is used because it would also find a second element with the same id, which
    // getElementById would not.
    EXPECT_EQ(Eval(QStringLiteral("String(document.querySelectorAll('#lexiwand-gamepad-focus').length)")), "1");

    // The page has indexes 0 and 1, so 2 is the first one past the end; -1 and 2000 try the other
    // side and a far value.
    for (int outside : {2, -1, 2000}) {
        SCOPED_TRACE(outside);
        RunSync(CardFocusNavigator::FocusHtmlIndex(page, outside));
        EXPECT_EQ(MarkedId(), "mark") << "an index out of range keeps the mark";
    }
    RunSync(CardFocusNavigator::FocusHtmlIndex(page, 0));
    EXPECT_EQ(MarkedId(), "go");
    // The inline style is empty again, as it was before the mark; a written "static" would fail
    // here.
    EXPECT_EQ(Eval(QStringLiteral("document.getElementById('mark').style.position")), "") << "given back";

    // Moving from the page to a native control takes the mark away.
    navigator->Focus(Target{page, 0, 1});
    ASSERT_TRUE(WaitUntil([&] { return MarkedId() == "mark"; }));
    navigator->Focus(Target{first, 0, -1});
    EXPECT_TRUE(WaitUntil([&] { return MarkedId().isEmpty(); }));
    EXPECT_EQ(Eval(QStringLiteral("getComputedStyle(document.getElementById('mark')).position")), "static");
}

TEST_F(CardFocusTest, InvokeFollowsPageLinksAndPressesControls) {
    EXPECT_FALSE(navigator->TryGoBack()) << "no target";
    navigator->Focus(Target{page, 0, 0});
    // Invoke acts on the focused page element, so the test waits until the mark has arrived.
    ASSERT_TRUE(WaitUntil([&] { return MarkedId() == "go"; }));
    RunSync(navigator->Invoke());
    ASSERT_TRUE(WaitUntil([&] { return page->url().fragment() == QLatin1String("second"); }));
    EXPECT_TRUE(page->history()->canGoBack());
    EXPECT_TRUE(navigator->TryGoBack());

    // Going back is asynchronous too: TryGoBack reports that it has started, and the hash
    // disappears later.
    EXPECT_TRUE(WaitUntil([&] { return Eval(QStringLiteral("location.hash")).isEmpty(); }))
        << Eval(QStringLiteral("location.hash")).toStdString();

    navigator->Focus(Target{toggle, 0, -1});
    EXPECT_FALSE(navigator->TryGoBack()) << "a native target has no history";
    RunSync(navigator->Invoke());
    EXPECT_TRUE(toggle->isChecked());
    RunSync(navigator->Invoke());
    EXPECT_FALSE(toggle->isChecked());

    // The user clicked another control since: that one is pressed.
    int pressed = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++pressed; });
    // Moves the Qt focus without telling the navigator, whose current target is still the check
    // box. Invoke has to notice this and take over the first button as its target.
    first->setFocus(Qt::MouseFocusReason);
    RunSync(navigator->Invoke());
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(navigator->CurrentElement(), first);
    // The parking control is never pressed through the navigator.
    int parked = 0;
    QObject::connect(parking, &QPushButton::clicked, [&] { ++parked; });
    parking->setFocus(Qt::MouseFocusReason);
    RunSync(navigator->Invoke());
    EXPECT_EQ(parked, 0);
    // With the parking control focused, Invoke falls back to the navigator's own target, the first
    // button, so its count goes from 1 to 2.
    EXPECT_EQ(pressed, 2);
}

TEST_F(CardFocusTest, AMoveDuringAMoveIsDroppedAndUnreadableAnswersEndIt) {
    navigator->Focus(Target{first, 0, -1});
    // The move runs up to its first wait as soon as it is called, which is why the navigator is
    // already busy on the next line.
    auto running = navigator->Move(CardFocusNavigator::Down);  // awaits the pages' answers
    EXPECT_TRUE(navigator->IsBusy());
    // Returns without doing anything because the first move is still open. Were it queued or run,
    // the focus would end up beyond the check box.
    RunSync(navigator->Move(CardFocusNavigator::Down));
    RunSync(std::move(running));
    EXPECT_EQ(navigator->CurrentElement(), toggle) << "one step, not two";
    EXPECT_FALSE(navigator->IsBusy());

    // Two kinds of bad answer are told apart: text that is no JSON array gives an empty list,
    // while an array with a malformed pair throws. The rects value is checked only for cases that
    // do not throw.
    struct Case {
        const char* name;
        const char* answer;
        size_t rects;
        bool throws;
    } cases[] = {
        {"pairs", "[[1,2],[3.5,4]]", 2, false},
        {"not JSON", "[[1,2]", 0, false},
        {"not an array", "{\"a\":1}", 0, false},
        {"a string where a number belongs", "[[1,2],[\"x\",4]]", 0, true},
        {"too short", "[[1]]", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_ANY_THROW(CardFocusNavigator::ParsePageRects(QString::fromLatin1(c.answer)));
        } else {
            EXPECT_EQ(CardFocusNavigator::ParsePageRects(QString::fromLatin1(c.answer)).size(), c.rects);
        }
    }
    QString many = QStringLiteral("[");
    for (int i = 0; i < 2500; ++i) many += QStringLiteral("[%1,10],").arg(i);
    // Removes the comma after the last pair, since JSON allows no trailing comma and the whole
    // answer would otherwise count as unreadable.
    many.chop(1);
    // All 2500 pairs are valid, so the shorter result comes from the limit alone: the list is cut
    // off rather than rejected.
    EXPECT_EQ(CardFocusNavigator::ParsePageRects(many + u']').size(), size_t(CardFocusNavigator::kMaxPageTargets));
}

}  // namespace
