// The review and AI report dialogs against the loopback gateway with the real gateway client: what
// one send carries, the e-mail rule, keeping the text after a failure, closing after success and
// with the overlay; and the usage meter following a metered answer and a refresh.

#include "Components/AiReportDialog.h"
#include "Components/DialogHost.h"
#include "Components/ProUsageButton.h"
#include "Components/ReviewDialog.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/SettingsContainer.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "support/LoopbackGateway.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Lexiwand;
using Components::AiReportDialog;
using Components::FeedbackDialog;
using Components::ReviewDialog;
using Testing::RecordedRequest;
using Testing::ScriptedAnswer;
using Testing::WaitUntil;

namespace {

// Gives each test its own gateway and settings file. The client and the overlay provider are
// static state outside the fixture, so they are set and cleared around each test.
class FeedbackDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // exchange reads and clears the flag in one step, so setting it fails exactly one request
        // and a retry succeeds without further help. Being atomic, it stays sound even if the
        // handler runs on another thread than the test.
        gateway.server.Route("/feedback", [this](const RecordedRequest&) {
            return failNext.exchange(false) ? ScriptedAnswer{500, {}, {"broken"}} : ScriptedAnswer{200, {}, {}};
        });
        Utils::Gateway::GatewayAPIService::Install(gateway.Client());
    }
    void TearDown() override {
        // Runs while the gateway member still exists, so no later test finds a client installed
        // that points to a gateway already destroyed.
        Utils::Gateway::GatewayAPIService::Install(nullptr);
        // A test's provider refers to a widget local to the test body, which must not be asked for
        // once that body has returned.
        AiReportDialog::SetOverlayProvider(nullptr);
    }

    // Lists the bodies in the order recorded, including those of requests that were answered with
    // an error.
    QList<QJsonObject> Sent() const {
        QList<QJsonObject> bodies;
        for (const RecordedRequest& request : gateway.RequestsTo("/feedback"))
            bodies << QJsonDocument::fromJson(request.Body).object();
        return bodies;
    }
    // Setting the texts raises the same change signals as typing does, so the state of the Send
    // button follows.
    static void Type(FeedbackDialog& dialog, const QString& message, const QString& email) {
        dialog.MessageBox()->setPlainText(message);
        dialog.EmailBox()->setText(email);
    }

    Testing::LoopbackGateway gateway;
    std::atomic<bool> failNext{false};
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
};

// The rule is loose on purpose of its cases: a@b passes without any dot. Trimming comes first, so
// blanks alone count as empty, and an empty address is allowed.
TEST(FeedbackEmailRule, EmptyOrAnAtSignWithSomethingOnEachSide) {
    const struct {
        const char* name;
        const char* email;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"spaces only count as empty", "   ", true},
        {"one character each side", "a@b", true},
        {"trimmed first", "  ann@example.org ", true},
        {"ends with the at sign", "ann@", false},
        {"begins with the at sign", "@example.org", false},
        {"no at sign", "ann.example.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedbackDialog::IsValidEmail(QString::fromUtf8(c.email)), c.valid);
    }
}

TEST_F(FeedbackDialogsTest, LookupInfoFillsMissingTextsWithADash) {
    // The second value is the word, and it is the missing one here. Once it is set to an empty
    // string below, no dash is left, which shows that the other texts produced none.
    AiReportDialog::LookupInfo info{QStringLiteral("Lexinook"), std::nullopt, QStringLiteral("Der Hund bellt."),
                                    QStringLiteral("translateTo=en"), QStringLiteral("dog")};
    const QString text = AiReportDialog::FormatLookupInfo(info, settings);
    EXPECT_TRUE(text.contains(QStringLiteral(": —\n"))) << text.toStdString();  // no word
    EXPECT_TRUE(text.contains(settings.SelectedOCRLanguage()->LanguageTag()));
    EXPECT_TRUE(text.contains(QStringLiteral("Der Hund bellt.")));
    // The last value closes the text with no line break after it.
    EXPECT_TRUE(text.endsWith(QStringLiteral("dog")));
    info.Word = QString();  // an empty word stays empty
    EXPECT_FALSE(AiReportDialog::FormatLookupInfo(info, settings).contains(QStringLiteral("—")));
}

TEST_F(FeedbackDialogsTest, ReviewSendsTheStarsAndStoresThemOnlyAfterSuccess) {
    // A value that differs from both the 3 stars the dialog opens with and the 2 chosen later, so
    // a rating stored too early would be noticed.
    settings.SetStarRating(-1);
    QWidget window;
    auto* dialog = new ReviewDialog(3, settings, &window);
    // The future becomes ready when the dialog closes and then holds its result.
    auto closed = Components::DialogHost::ShowAsync(dialog);
    EXPECT_FALSE(dialog->SendButton()->isEnabled()) << "nothing to send yet";
    dialog->MessageBox()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(dialog->SendButton()->isEnabled()) << "white space only";

    // An invalid address sends nothing and says so.
    Type(*dialog, QStringLiteral(" Too slow on my laptop. "), QStringLiteral("ann@"));
    ASSERT_TRUE(dialog->SendButton()->isEnabled());
    dialog->SendButton()->click();
    EXPECT_TRUE(dialog->ErrorBar()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->ErrorTitle(), Platform::LocalizedText("Feedback_InvalidEmail", ""));
    QTest::keyClick(dialog, Qt::Key_Escape);  // kept open since Send was clicked
    EXPECT_TRUE(dialog->isVisible());

    // A server error: the failure texts, the Send text back, the user's text kept.
    dialog->StarButton(2)->click();  // the user changes the stars in the dialog
    dialog->EmailBox()->setText(QStringLiteral(" ann@example.org "));
    // Set right before the click: the next request gets a 500 and the one after it a 200.
    failNext = true;
    dialog->SendButton()->click();
    // The click returns while the answer is still outstanding, so the sending state can be seen
    // before anything waits.
    EXPECT_TRUE(dialog->IsSending());
    EXPECT_EQ(dialog->SendButton()->text(), Platform::LocalizedText("Feedback_SendingButton", ""));
    dialog->SendButton()->click();  // a second click while sending does nothing
    ASSERT_TRUE(WaitUntil([&] { return !dialog->IsSending(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->ErrorTitle(), Platform::LocalizedText("Feedback_SendFail_Title", ""));
    EXPECT_EQ(dialog->ErrorMessage(), Platform::LocalizedText("Feedback_SendFail_Message", ""));
    EXPECT_EQ(dialog->SendButton()->text(), Platform::LocalizedText("Feedback_SendButton", ""));
    // The box keeps the spaces around the text. Only the message sent is trimmed, as the bodies
    // checked below show.
    EXPECT_EQ(dialog->MessageBox()->toPlainText(), QStringLiteral(" Too slow on my laptop. "));
    EXPECT_EQ(settings.StarRating(), -1) << "stored only after a successful send";

    // The second attempt goes through and closes the dialog.
    dialog->SendButton()->click();
    // Waits with a limit first, so a dialog that never closes fails here and does not block in
    // RunSync.
    ASSERT_TRUE(WaitUntil([&] { return closed.isReady(); }));
    EXPECT_EQ(Platform::RunSync(std::move(closed)), QDialog::Accepted);
    // StarButton(2) gave a rating of 2, so its argument is the rating itself and not an index from
    // zero.
    EXPECT_EQ(settings.StarRating(), 2);
    const auto sent = Sent();
    // One failed and one successful attempt. A third body would mean that the click made while
    // sending had sent as well.
    ASSERT_EQ(sent.size(), 2);
    // Both attempts must carry the same content: trimmed texts and the stars chosen in the dialog,
    // not those it opened with.
    for (const QJsonObject& body : sent) {
        EXPECT_EQ(body.value(QStringLiteral("kind")).toString(), QStringLiteral("review"));
        EXPECT_EQ(body.value(QStringLiteral("message")).toString(), QStringLiteral("Too slow on my laptop."));
        EXPECT_EQ(body.value(QStringLiteral("email")).toString(), QStringLiteral("ann@example.org"));
        EXPECT_EQ(body.value(QStringLiteral("rating")).toInt(), 2);
    }
}

// The settings page's rating opens the dialog over the window it sits in, with the stars given.
TEST_F(FeedbackDialogsTest, TheOpenerShowsTheDialogOverItsWindow) {
    QWidget window;
    auto* rating = new QWidget(&window);
    window.show();
    // Opener gets a widget inside the window and returns a function that takes the stars. The
    // dialog is then found below the window, not below the rating widget.
    ReviewDialog::Opener(rating)(3);
    auto* dialog = window.findChild<ReviewDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Stars(), 3);
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
    dialog->CancelButton()->click();
    // The dialog host is shared by all dialogs, so it has to be idle before the local window goes
    // away and the next test shows its own.
    EXPECT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
}

TEST_F(FeedbackDialogsTest, ReviewWithoutAMessageClosesWithoutSendingAndCancelCloses) {
    QWidget window;
    auto* empty = new ReviewDialog(1, settings, &window);
    auto closed = Components::DialogHost::ShowAsync(empty);
    // Send is disabled while the message is empty. Enabling it by hand reaches the check in the
    // click itself, which closes the dialog as rejected.
    empty->SendButton()->setEnabled(true);
    empty->SendButton()->click();
    EXPECT_EQ(Platform::RunSync(std::move(closed)), QDialog::Rejected);

    auto* cancelled = new ReviewDialog(4, settings, &window);
    auto cancelledClosed = Components::DialogHost::ShowAsync(cancelled);
    // The address has no at sign, so Send stops at the address check. That is why the list of
    // requests at the end is empty for both dialogs.
    Type(*cancelled, QStringLiteral("x"), QStringLiteral("bad"));
    cancelled->SendButton()->click();  // keeps the dialog open ...
    QTest::keyClick(cancelled, Qt::Key_Escape);
    EXPECT_FALSE(cancelledClosed.isReady());
    cancelled->CancelButton()->click();  // ... until Cancel
    EXPECT_EQ(Platform::RunSync(std::move(cancelledClosed)), QDialog::Rejected);
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(FeedbackDialogsTest, AiReportSendsTheDetailsAfterTheMessage) {
    const struct {
        const char* name;
        const char* message;
        const char* body;
    } cases[] = {
        {"no message: the details alone", "  ", "details"},
        {"a message, an empty line, the details", " wrong gender ", "wrong gender\n\ndetails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget overlay;
        overlay.resize(1000, 700);
        // The overlay starts out refusing the focus, so the test can see the flag being cleared
        // for the report and set again afterwards.
        overlay.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        overlay.show();
        // Records each call, so both the number and the order of the calls are checked: paused
        // once on opening, resumed once after closing.
        std::vector<bool> keysPaused;
        auto shown = AiReportDialog::ShowOnOverlay(&overlay, QStringLiteral("details"),
                                                   [&](bool paused) { keysPaused.push_back(paused); });
        auto* dialog = overlay.findChild<AiReportDialog*>();
        EXPECT_EQ(keysPaused, std::vector<bool>{true}) << "the overlay's keys would swallow the typing";
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isWindow()) << "a panel inside the overlay";
        EXPECT_FALSE(overlay.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "takes the focus for typing";
        // Unlike a review, a report can be sent without a message, because the details alone are
        // worth sending.
        EXPECT_TRUE(dialog->SendButton()->isEnabled());
        Type(*dialog, QString::fromUtf8(c.message), QString());
        dialog->SendButton()->click();
        ASSERT_TRUE(WaitUntil([&] { return shown.isReady(); }));
        // The gateway lives through both cases and its list grows, so the last body is the one
        // this case sent.
        const QJsonObject body = Sent().last();
        EXPECT_EQ(body.value(QStringLiteral("kind")).toString(), QStringLiteral("ai_report"));
        EXPECT_EQ(body.value(QStringLiteral("message")).toString(), QString::fromUtf8(c.body));
        // Values that were not given are left out of the body altogether and not sent as empty
        // ones.
        EXPECT_FALSE(body.contains(QStringLiteral("email")));
        EXPECT_FALSE(body.contains(QStringLiteral("rating")));
        // Polled, since the flag may be restored only after the future is ready.
        EXPECT_TRUE(WaitUntil([&] { return overlay.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus); }))
            << "the overlay refuses the focus again";
        EXPECT_EQ(keysPaused, (std::vector<bool>{true, false}));
    }
}

TEST_F(FeedbackDialogsTest, AiReportChecksTheAddressFirstAndClosesWithTheOverlay) {
    QWidget overlay;
    overlay.resize(1000, 700);
    overlay.show();
    // The overload without an overlay argument asks this provider for one.
    AiReportDialog::SetOverlayProvider([&overlay] { return &overlay; });
    auto shown = AiReportDialog::ShowOnOverlay(QStringLiteral("details"));
    // QPointer turns null when the dialog is deleted, so the check after closing holds whether the
    // dialog was deleted or merely hidden.
    QPointer<AiReportDialog> dialog = overlay.findChild<AiReportDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->DetailsText()->text(), QStringLiteral("details"));
    // No message but a bad address: the address is checked even when only the details would be
    // sent.
    Type(*dialog, QString(), QStringLiteral("@example.org"));
    dialog->SendButton()->click();
    EXPECT_EQ(dialog->ErrorTitle(), Platform::LocalizedText("Feedback_InvalidEmail", ""));
    EXPECT_TRUE(Sent().isEmpty());

    // Hiding the overlay closes the report, even while it sends.
    dialog->EmailBox()->setText(QStringLiteral("a@b"));
    dialog->SendButton()->click();
    EXPECT_TRUE(dialog->IsSending());
    // Nothing has waited since the click, so the request is still under way when the overlay
    // disappears. The caller's future must become ready all the same.
    overlay.hide();
    ASSERT_TRUE(WaitUntil([&] { return shown.isReady(); }));
    EXPECT_TRUE(!dialog || dialog->isHidden());
    EXPECT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
}

// A report still waiting for its turn when the overlay closes is not shown later.
TEST_F(FeedbackDialogsTest, AReportWaitingWhenTheOverlayClosesIsDropped) {
    QWidget overlay;
    overlay.resize(1000, 700);
    overlay.show();
    auto* earlier = new QDialog;
    // The Widget flag takes away the dialog's own window and makes it a panel inside the overlay,
    // which also owns it.
    earlier->setParent(&overlay, Qt::Widget);
    // Takes the host's turn, so the report opened next has to wait behind it.
    auto first = Components::DialogHost::ShowAsync(earlier);
    auto shown = AiReportDialog::ShowOnOverlay(&overlay, QStringLiteral("details"));
    QPointer<AiReportDialog> report = overlay.findChild<AiReportDialog*>();
    // The report already exists as a child of the overlay while it waits.
    ASSERT_TRUE(report);
    // The order matters: the overlay is hidden before the earlier dialog gives up its turn. The
    // other way round, the report could be shown first and the test would no longer cover a
    // waiting one.
    overlay.hide();
    earlier->reject();
    // A dropped report still completes its future, so a caller waiting for it is not left hanging.
    ASSERT_TRUE(WaitUntil([&] { return shown.isReady(); }));
    EXPECT_TRUE(!report || report->isHidden());
    EXPECT_TRUE(WaitUntil([&] { return !Components::DialogHost::IsBusy(); }));
}

TEST_F(FeedbackDialogsTest, WithoutAnOverlayTheReportOpensNothing) {
    // No overlay provider is set in this test, and the future must finish by itself, as RunSync
    // waits for it.
    Platform::RunSync(AiReportDialog::ShowOnOverlay(QStringLiteral("details")));
    EXPECT_FALSE(Components::DialogHost::IsBusy());
}

TEST_F(FeedbackDialogsTest, MeterShowsTheBucketAfterAMeteredAnswerAndAfterARefresh) {
    // The two buckets differ in both numbers, so the ring tells which one it shows: 2 of 50 for
    // the screen, 7 of 20 for the pop-up.
    gateway.DeviceRoute("/quota", [](const RecordedRequest&) {
        return ScriptedAnswer{200, {}, {R"({"popup":{"used":7,"limit":20,"resetInSeconds":600},"screen":{"used":2,"limit":50,"resetInSeconds":900}})"}};
    });
    gateway.DeviceRoute("/translateAI/v2/paragraph", [](const RecordedRequest&) {
        return ScriptedAnswer{200, {{"X-Quota-Used", "16"}, {"X-Quota-Limit", "20"}, {"X-Quota-Reset-In-Seconds", "60"}},
                              {R"({"translation":"p"})"}};
    });
    auto client = gateway.Client();
    // Replaces the client from SetUp with one the test holds itself, so the installed service and
    // the subscription below use the same object.
    Utils::Gateway::GatewayAPIService::Install(client);
    Platform::ManualClock clock;
    Utils::Gateway::QuotaService quota{clock};
    // Passes quota readings from the client on to the quota object that the meter is built with.
    // This is the way a metered answer's headers reach the ring.
    auto subscription = client->QuotaReceived.Subscribe(
        [&](const Utils::Gateway::QuotaBucket& bucket, const Utils::Gateway::SessionQuota& q) { quota.OnQuotaReceived(bucket, q); });
    settings.SetLexiwandMode(0);  // the screen translator's bucket
    Components::ProUsageButton meter(nullptr, settings, quota);
    meter.show();  // showing refreshes
    ASSERT_TRUE(WaitUntil([&] { return meter.RingMaximum() == 50; }));
    EXPECT_EQ(meter.RingValue(), 2);

    // A metered answer's headers move the ring without a request of its own.
    Utils::Gateway::API& api = *client;
    Platform::RunSync(api.TranslateParagraph(QStringLiteral("x"), QStringLiteral("en"), {}, {}, {}, {}, {}));
    ASSERT_TRUE(WaitUntil([&] { return meter.RingValue() == 16; }));
    EXPECT_EQ(meter.RingMaximum(), 20);
    // With 16 of 20 used, 4 are left, which is few enough for the warning color.
    EXPECT_EQ(meter.RingColor(), Components::ProUsageButton::RingFewLeftBrush);
    // The one request was made when the meter was shown; the later change of the ring came from
    // the headers alone.
    EXPECT_EQ(gateway.RequestsTo("/quota").size(), 1);
}

}  // namespace
