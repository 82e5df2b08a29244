/*
 * Puts translation controls on an 800 × 600 canvas and checks how they fit text, zoom, stack, show
 * loading and offer their menu. The tests mostly act on the TranslationRectangle, setting its
 * translation, loading flag or status message, and then read the result from the control that
 * follows it. Zooming goes to the control itself, as a wheel event or through ZoomBy. The canvas
 * owns the controls, and its size and child order enter into the expected numbers and stacking.
 */
#include "../ViewModels/TranslationTestSupport.h"
#include "Components/AiReportDialog.h"
#include "Lookups/Views/TranslationRectangleControl.h"
#include "support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

namespace {

using namespace Lexiwand;
using namespace Lexiwand::Testing::Translation;
using Lookups::Views::TranslationRectangleControl;

// Long enough that a 120 × 40 box cannot hold it at 13 px, which drives the fit to line factor
// 1.0.
const QString kLong = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the translation keeps going well past what fits in a small "
    "box at any comfortable size");

// Adds a canvas to the translation fixture, whose services the boxes use. The canvas itself is not
// shown, so tests ask isHidden(), which reports a widget's own state, and not isVisible(), which
// would be false throughout.
class TranslationControlTest : public TranslationFixture {
protected:
    void SetUp() override {
        TranslationFixture::SetUp();
        // The zoom test depends on this size: 800 is the edge a box is pushed back from and the
        // width that limits a vertical box.
        canvas.resize(800, 600);
    }
    void TearDown() override {
        // The menu test installs a provider that refers to a local widget, so it must not outlast
        // that test.
        Components::AiReportDialog::SetOverlayProvider(nullptr);
        TranslationFixture::TearDown();
    }
    // The canvas owns the returned control as its child. Each new control also goes on top of the
    // earlier ones, so the order of calls sets the stacking.
    TranslationRectangleControl* Control(const TranslationRectangle::Ptr& box) {
        return new TranslationRectangleControl(box, &canvas);
    }
    TranslationRectangle::Ptr VerticalBox(QRectF at) {
        using namespace Testing::Ocr;
        std::vector<OcrLine> lines;
        for (int i = 0; i < 3; ++i) {
            // Columns 20 wide at steps of 25: for a box at x = 100 they start at 100, 125 and 150
            // and end at 170, which fills the 70 px width the zoom test passes in.
            const auto r = Testing::Ocr::Box(float(at.x()) + 25 * i, float(at.y()), 20, float(at.height()));
            lines.push_back(LineOf({Word(QStringLiteral("縦書き"), r, i)}, r, i));
        }
        return std::make_shared<TranslationRectangle>(Paragraph(lines), TranslationRectangle::Placement{at, 0.5},
                                                      QColor(Qt::white), QColor(Qt::black), QStringLiteral("en"),
                                                      QString(), QString(), QString(), services);
    }
    QWidget canvas;
};

// Height of the document at this fit, as the control lays it out.
double HeightAt(const QString& text, const TranslationRectangleControl::Fit& fit, double w, double h) {
    // Uses the control's own preparation and measuring functions, so a fit is judged by the layout
    // that produced it. The padding is derived from the same w and h as the box.
    QTextDocument document;
    TranslationRectangleControl::PrepareMeasuringDocument(document, text, QFont(), Qt::LeftToRight,
                                                          TranslationRectangleControl::ComputePadding(w, h));
    return TranslationRectangleControl::Measure(document, fit.FontSize, fit.LineHeight, w).height();
}

TEST_F(TranslationControlTest, FitsTextByBisection) {
    struct Case {
        const char* name;
        QString text;
        double w, h;
        double factor;
    };
    // The first two cases share one box size, so their different factors come from the text alone.
    const std::vector<Case> cases{
        {"long text in 120 × 40: small, so refitted with factor 1.0", kLong, 120, 40, 1.0},
        {"short text keeps factor 1.2", QStringLiteral("Hello"), 120, 40, 1.2},
        {"one line in a wide box", QStringLiteral("A line of text"), 400, 60, 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sizes are not compared with fixed numbers, since glyph widths depend on the installed
        // font. The fit is measured again instead, at its own size and slightly above it.
        const auto fit = TranslationRectangleControl::FitText(c.text, QFont(), Qt::LeftToRight, c.w, c.h);
        EXPECT_DOUBLE_EQ(fit.LineFactor, c.factor);
        EXPECT_GE(fit.LineHeight, fit.FontSize * c.factor) << "lines only ever widen";
        EXPECT_LE(HeightAt(c.text, fit, c.w, c.h), c.h + 0.1);
        // Half a step larger no longer fits: the search went as far as it could.
        EXPECT_GT(HeightAt(c.text, {fit.FontSize + 0.6, (fit.FontSize + 0.6) * c.factor, c.factor}, c.w, c.h), c.h + 0.1);
        // Factor 1.0 only where 13 px at 1.2 would not fit (the first fit fell under 13).
        EXPECT_EQ(HeightAt(c.text, {13, 13 * 1.2, 1.2}, c.w, c.h) > c.h + 0.1, c.factor == 1.0);
    }
    // The control applies the fit to its own text block, which then fits the box.
    auto box = Box(QStringLiteral("x"), QStringLiteral("en"), QRectF(10, 10, 120, 40));
    auto* control = Control(box);
    // Set after the control exists, so the fit has to come from the control reacting to the
    // change.
    box->SetTranslation(kLong);
    // LastFit is empty when no text was fitted, so it is asserted before being dereferenced.
    ASSERT_TRUE(control->LastFit());
    EXPECT_DOUBLE_EQ(control->LastFit()->LineFactor, 1.0);
    QTextDocument* shown = control->TextBlock()->document();
    // Lays the document out at the box's width, so the height below is that of the wrapped text.
    shown->setTextWidth(120);
    EXPECT_LE(shown->size().height(), 40.1);
}

TEST_F(TranslationControlTest, WheelZoomsAroundTheCentreInsideTheWindow) {
    // A horizontal box at the right edge: one notch grows it by 1.15 and pushes it back inside.
    auto edge = Box(QStringLiteral("Edge text"), QStringLiteral("en"), QRectF(760, 100, 40, 40));
    auto* control = Control(edge);
    edge->SetTranslation(QStringLiteral("Rand"));
    // An angle delta of 120 is one wheel notch.
    QWheelEvent wheel(QPointF(5, 5), QPointF(765, 105), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(control, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_DOUBLE_EQ(control->BoxZoom(), 1.15);
    // 40 × 1.15 = 46. The centre is (780, 120), so the box would span 757 to 803 across; the
    // window ends at 800, which moves its left edge to 754. The top is 120 - 23 = 97.
    EXPECT_EQ(control->size(), QSize(46, 46));
    EXPECT_EQ(control->pos(), QPoint(754, 97)) << "centred vertically, pushed left by the window's edge";
    // Two notches down after one up would pass below the original size, so the zoom stops at 1.
    control->ZoomBy(-240);
    EXPECT_DOUBLE_EQ(control->BoxZoom(), 1.0) << "never below 1";
    for (int i = 0; i < 20; ++i) control->ZoomBy(120);
    EXPECT_DOUBLE_EQ(control->BoxZoom(), 4.0);

    // A vertical box zooms by 1.4 a notch, up to 60 % of the window's width, and keeps its height.
    auto vertical = VerticalBox(QRectF(100, 100, 70, 200));
    auto* tall = Control(vertical);
    ASSERT_TRUE(tall->IsVertical());
    tall->ZoomBy(120);
    EXPECT_DOUBLE_EQ(tall->BoxZoom(), 1.4);
    EXPECT_EQ(tall->height(), 200);
    // 70 × 1.4 = 98.
    EXPECT_EQ(tall->width(), 98);
    for (int i = 0; i < 20; ++i) tall->ZoomBy(120);
    // 800 × 0.6 = 480, and 480 / 70 is about 6.86. That is beyond the 4.0 where the horizontal box
    // stopped, so the two kinds of box have separate limits.
    EXPECT_NEAR(tall->BoxZoom(), 800 * 0.6 / 70, 1e-9);
}

TEST_F(TranslationControlTest, AZoomedBoxLiesOverItsNeighboursUntilItsZoomEnds) {
    // Three overlapping boxes made in order, under a banner of the overlay.
    std::vector<TranslationRectangleControl*> boxes;
    // The boxes start at x = 100, 120 and 140 and are 120 wide, so all three cover the strip from
    // 140 to 220.
    for (int i = 0; i < 3; ++i) {
        auto box = Box(QStringLiteral("Box %1").arg(i), QStringLiteral("en"), QRectF(100 + 20 * i, 100, 120, 40));
        boxes.push_back(Control(box));
        box->SetTranslation(QStringLiteral("Kasten %1").arg(i));
    }
    // Made after the boxes and therefore above them. Raising a zoomed box to the very top would
    // cover it.
    QWidget banner(&canvas);
    // Qt keeps sibling widgets in stacking order in children(), so walking that list gives the
    // stack from the bottom up.
    const auto order = [&] {
        QString stacked;  // bottom first: "0", "1", "2" for the boxes, "b" for the banner
        for (QObject* child : canvas.children()) {
            if (child == &banner) stacked += u'b';
            for (size_t i = 0; i < boxes.size(); ++i)
                if (child == boxes[i]) stacked += QString::number(i);
        }
        return stacked;
    };
    ASSERT_EQ(order(), QStringLiteral("012b"));
    struct Step {
        const char* name;
        size_t box;
        int delta;
        const char* expected;
    };
    // The steps build on each other. The expected order is the unzoomed boxes as made, then the
    // zoomed ones as made, then the banner. With 0 and 1 zoomed that gives 2, 0, 1, b, although
    // box 0 was zoomed last.
    const std::vector<Step> steps{
        {"zoomed: over every box, still under the banner", 0, 120, "120b"},
        {"zoomed further: stays", 0, 120, "120b"},
        {"back to its size: back in its place", 0, -240, "012b"},
        {"the middle box zoomed", 1, 120, "021b"},
        {"two zoomed boxes keep their order over the others", 0, 120, "201b"},
        {"the middle box back: under the later box, over the earlier", 1, -120, "120b"},
        {"the first box back: every box in its place", 0, -120, "012b"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        boxes[step.box]->ZoomBy(step.delta);
        EXPECT_EQ(order(), QString::fromLatin1(step.expected));
    }
    // What lies on top is what the pointer reaches.
    const QPoint overlap(150, 120);
    // childAt returns the innermost widget, which may be a part inside the box, so both the box
    // and its descendants count as a hit. The point (150, 120) lies in all three boxes.
    boxes[0]->ZoomBy(120);
    EXPECT_TRUE(boxes[0]->isAncestorOf(canvas.childAt(overlap)) || canvas.childAt(overlap) == boxes[0]);
    boxes[0]->ZoomBy(-120);
    EXPECT_FALSE(boxes[0]->isAncestorOf(canvas.childAt(overlap)) || canvas.childAt(overlap) == boxes[0]);
}

TEST_F(TranslationControlTest, SkeletonAndTinyBoxes) {
    using namespace Testing::Ocr;
    auto paragraph = Paragraph({Line({QStringLiteral("one")}, 0, 0, 0), Line({QStringLiteral("two")}, 1, 0, 25),
                                Line({QStringLiteral("three")}, 2, 0, 50)});
    // Alignment is changed on a copy of the stored fields, from which a new paragraph is then
    // built.
    OcrParagraph::Fields centred = paragraph.Stored();
    centred.Alignment = OCR::Models::ParagraphAlignment::Centre;
    auto three = std::make_shared<TranslationRectangle>(OcrParagraph(centred), TranslationRectangle::Placement{QRectF(0, 0, 200, 60), 0},
                                                        QColor(), QColor(), QStringLiteral("en"), QString(), QString(),
                                                        QString(), services);
    auto* control = Control(three);
    // Padding 8 / 2; inner 184 × 56; three bars in slots of 56 / 3.
    const auto& bars = control->SkeletonBars();
    ASSERT_EQ(bars.size(), 3u);
    // A slot is about 18.67 high and its bar 10.27, so the first bar starts 4.2 below the padding,
    // at 6.2.
    const double slot = 56.0 / 3, bar = slot * 0.55;
    EXPECT_NEAR(bars[0].Rect.top(), 2 + (slot - bar) / 2, 1e-9);
    EXPECT_NEAR(bars[0].Rect.width(), 184, 1e-9);
    // The last bar is 110.4 wide; centred in the 200 px box it runs from 44.8 to 155.2.
    EXPECT_NEAR(bars[2].Rect.width(), 184 * 0.6, 1e-9);
    EXPECT_NEAR(bars[2].Rect.center().x(), 100, 1e-9) << "the last bar is centred like the text";
    EXPECT_NEAR(bars[0].Radius, 3, 1e-9);

    // A translation of several paragraphs is centred in every one of them, not only the first.
    three->SetTranslation(QStringLiteral("eins\nzwei\ndrei"));
    QTextDocument* shown = control->TextBlock()->document();
    // Each newline starts a text block of its own, and block formats are set per block.
    ASSERT_EQ(shown->blockCount(), 3);
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        SCOPED_TRACE(block.text().toStdString());
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    // At 4 px high there is neither a bar nor a fit, even with a translation set, so callers of
    // LastFit must expect it to be empty.
    auto flat = Box(QStringLiteral("Flat"), QStringLiteral("en"), QRectF(0, 0, 200, 4));
    auto* tiny = Control(flat);
    flat->SetTranslation(kLong);
    EXPECT_TRUE(tiny->SkeletonBars().empty());
    EXPECT_FALSE(tiny->LastFit());
}

TEST_F(TranslationControlTest, LoadingPulsesThenTheTextFadesIn) {
    auto box = Box(QStringLiteral("Hello"));
    auto* control = Control(box);
    EXPECT_TRUE(control->isHidden()) << "no translation and not loading: collapsed";
    box->SetIsLoading(true);
    EXPECT_FALSE(control->isHidden());
    EXPECT_TRUE(control->IsPulsing());
    EXPECT_EQ(control->PulseDelayMs(), 250 + 28);
    // The text arrives before loading ends, so the control has something to show when the flag
    // drops. Without it the control collapses, as the second half checks.
    box->SetTranslation(QStringLiteral("Hallo"));
    box->SetIsLoading(false);
    EXPECT_FALSE(control->IsPulsing());
    // The skeleton is gone at once, while border and text fade in over time and have to be waited
    // for.
    EXPECT_EQ(control->SkeletonOpacity(), 0);
    EXPECT_TRUE(Testing::WaitUntil([&] { return control->BorderOpacity() == 1 && control->TextOpacity() == 1; }));

    auto empty = Box(QStringLiteral("Nothing came"));
    auto* collapsed = Control(empty);
    empty->SetIsLoading(true);
    empty->SetIsLoading(false);
    EXPECT_TRUE(collapsed->isHidden()) << "loaded and empty";
    EXPECT_FALSE(collapsed->IsPulsing());
}

TEST_F(TranslationControlTest, MenuAndNoticeBar) {
    auto box = Box(QStringLiteral("Source text"));
    auto* control = Control(box);
    box->SetTranslation(QStringLiteral("Quelltext"));
    const auto reportEntries = [](QMenu* menu) {
        int n = 0;
        for (QAction* a : menu->actions()) n += a->objectName() == QLatin1String("ReportAI");
        return n;
    };
    // Each call gives a new menu that the caller owns. Asking twice shows that the report entry
    // does not pile up.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QMenu> menu(control->CreateTextMenu());
        EXPECT_EQ(reportEntries(menu.get()), 1);
    }
    // The entry opens the AI report over the overlay (here: the canvas's window) with the box's details.
    QWidget overlay;
    overlay.resize(900, 700);
    overlay.show();
    Components::AiReportDialog::SetOverlayProvider([&overlay] { return &overlay; });
    const auto info = control->ReportInfo();
    EXPECT_FALSE(info.DictionaryTitle.has_value());
    EXPECT_FALSE(info.Word.has_value());
    EXPECT_EQ(info.Context, QStringLiteral("Source text"));
    EXPECT_EQ(info.SettingsSummary, QStringLiteral("engine=0; translateTo=en"));
    EXPECT_EQ(info.Answer, QStringLiteral("Quelltext"));
    std::unique_ptr<QMenu> menu(control->CreateTextMenu());
    QAction* report = menu->findChild<QAction*>(QStringLiteral("ReportAI"));
    ASSERT_TRUE(report && report->isVisible());
    report->trigger();
    // A QPointer turns null if the dialog is deleted, so the wait after hiding the overlay accepts
    // a deleted dialog as well as a hidden one.
    QPointer<Components::AiReportDialog> dialog = overlay.findChild<Components::AiReportDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Testing::WaitUntil([&] { return dialog->isVisible(); }));
    EXPECT_EQ(dialog->LookupDetails(), Components::AiReportDialog::FormatLookupInfo(info));
    overlay.hide();  // the overlay closing takes the report with it
    EXPECT_TRUE(Testing::WaitUntil([&] { return !dialog || dialog->isHidden(); }));

    box->SetStatusMessage(QStringLiteral("Few left"));
    box->SetIsStatusMessageOpen(true);
    EXPECT_FALSE(control->InfoBar()->isHidden());
    // The click has to reach the rectangle's flag as well as hide the bar, or the two would
    // disagree about whether the message is open.
    control->InfoBar()->findChild<QToolButton*>(QStringLiteral("TranslationInfoBarClose"))->click();
    EXPECT_FALSE(box->IsStatusMessageOpen());
    EXPECT_TRUE(control->InfoBar()->isHidden());
}

}  // namespace
