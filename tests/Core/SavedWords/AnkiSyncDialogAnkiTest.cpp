// The Anki sync dialog over the real sync service, real cards storage and a loopback AnkiConnect
// stand-in: permission, the port box, a sync with nothing to send that still tags the note of a
// deleted word and browses it, and the template reset.

#include "Core/SavedWords/Sync/AnkiConnectStatus.h"
#include "Core/SavedWords/Views/AnkiSyncDialog.h"
#include "Core/Settings/SettingsController.h"
#include "Database/DatabaseTestSupport.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/SettingsContainer.h"
#include "Platform/StringFormat.h"
#include "Platform/Tasks.h"
#include "Services/AnkiSyncService.h"
#include "Services/CardsService.h"
#include "Sync/FakeAnkiConnect.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace Lexiwand;
using Core::SavedWords::Sync::AnkiConnectStatus;
using Core::SavedWords::Views::AnkiSyncDialog;
using Testing::FakeAnkiConnect;
using Testing::WaitUntil;

namespace {

// Looks texts up by resource key, so the tests expect whatever wording the resources hold.
QString Res(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

// Listening without naming a port lets the system pick a free one. The number is read while the
// server is still open, and its destructor closes the socket on return.
int ClosedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    return server.serverPort();  // closed again when the server goes
}

// Fixture whose members build on one another: the settings file lies in the temporary folder, the
// controller wraps its container, and the sync service takes the controller and the cards. The
// services are pointers because they can only be built once the base set-up has run.
class AnkiSyncDialogAnkiTest : public Database::Testing::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        m_cards = std::make_unique<Services::CardsService>(Locations());
        // Waits until the stored cards are loaded before the sync service is built over them. The
        // task is a parameter, not a capture, because parameters are copied into the coroutine's
        // frame and live as long as it does.
        Platform::RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_cards->Loaded()));
        m_service = std::make_unique<Services::AnkiSyncService>(m_settings, *m_cards);
        // Set before a test body opens a dialog, so the first connection check already goes to the
        // fake's port.
        m_settings.SetAnkiConnectPort(m_anki.Port());
    }
    void TearDown() override {
        // Reverse of the building order: the sync service was given a reference to the cards
        // service, so it goes first, and both go before the base class tears down.
        m_service.reset();
        m_cards.reset();
        DatabaseFixture::TearDown();
    }
    // Status() is an optional, so a check that has not finished yet just compares unequal and the
    // wait goes on, up to the limit of 10000.
    bool WaitForStatus(AnkiSyncDialog& dialog, AnkiConnectStatus status) {
        return WaitUntil([&] { return dialog.Status() == status; }, 10000);
    }

    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    FakeAnkiConnect m_anki;
    std::unique_ptr<Services::CardsService> m_cards;
    std::unique_ptr<Services::AnkiSyncService> m_service;
};

TEST_F(AnkiSyncDialogAnkiTest, PermissionAndPortDecideTheStatus) {
    {
        // The block ends the lock before the dialog is shown, so the test does not hold it while
        // waiting for the fake's answer.
        std::lock_guard lock(m_anki.Lock());
        m_anki.Permission = QStringLiteral("denied");
    }
    AnkiSyncDialog dialog(*m_service, m_settings);
    dialog.show();
    ASSERT_TRUE(WaitForStatus(dialog, AnkiConnectStatus::PermissionDenied));
    EXPECT_EQ(dialog.RequirementsText()->text(), Res("AnkiSync_Requirements_PermissionDenied"));
    EXPECT_FALSE(dialog.PrimaryButton()->isEnabled());

    {
        std::lock_guard lock(m_anki.Lock());
        m_anki.Permission = QStringLiteral("granted");
    }
    // The dialog still shows the old answer after the fake's permission changes; the click asks
    // again.
    QTest::mouseClick(dialog.RecheckButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForStatus(dialog, AnkiConnectStatus::Ready));
    EXPECT_TRUE(dialog.PrimaryButton()->isEnabled());

    // A port where nothing listens, then the right one again.
    const int closed = ClosedPort();
    // setText emits the same change signal as typing. The next line expects the setting to be
    // stored before the call returns, while the check it starts has to be waited for.
    dialog.PortBox()->setText(QString::number(closed));
    EXPECT_EQ(m_settings.AnkiConnectPort(), closed);
    ASSERT_TRUE(WaitForStatus(dialog, AnkiConnectStatus::NotReachable));
    EXPECT_FALSE(dialog.PrimaryButton()->isEnabled());
    // No click on the re-check button here: the edit alone must bring the status back to ready.
    dialog.PortBox()->setText(QString::number(m_anki.Port()));
    ASSERT_TRUE(WaitForStatus(dialog, AnkiConnectStatus::Ready));
}

TEST_F(AnkiSyncDialogAnkiTest, NothingToSendStillTagsAndBrowsesRemovedNotes) {
    // No card is saved in this test, so the note's LexiwandId belongs to no saved word. That makes
    // it a removed note while leaving nothing to send.
    m_anki.AddNote({0, QStringLiteral("g1"), QStringLiteral("Lexiwand Flash v2.0"),
                    {{QStringLiteral("LexiwandId"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")}}, {}, QStringLiteral("Lexiwand")});
    AnkiSyncDialog dialog(*m_service, m_settings);
    dialog.show();
    ASSERT_TRUE(WaitForStatus(dialog, AnkiConnectStatus::Ready));
    EXPECT_EQ(dialog.PendingText()->text(), Res("AnkiSync_Finished_NothingToSend"));

    // The button must work even with nothing pending, since tagging removed notes is part of the
    // sync run.
    QTest::mouseClick(dialog.PrimaryButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return dialog.CurrentPanel() == AnkiSyncDialog::Panel::Result; }, 10000));
    EXPECT_EQ(dialog.SummaryText()->text(), Res("AnkiSync_Finished_NothingToSend"));
    // Only the ending is compared, because other hint sentences come before the one about marked
    // notes. The count is 1 for the single note added above.
    EXPECT_TRUE(dialog.HintText()->text().endsWith(Platform::Format(Res("AnkiSync_Finished_Marked"), 1)));
    ASSERT_TRUE(dialog.ShowRemovedButton()->isVisible());
    {
        std::lock_guard lock(m_anki.Lock());
        EXPECT_TRUE(m_anki.Notes.value(0).Tags.contains(QStringLiteral("lexiwand::removed")));
    }

    QTest::mouseClick(dialog.ShowRemovedButton(), Qt::LeftButton);
    // The request goes out after the click returns, so the test waits for the fake to record it.
    // This also guarantees that the loop below finds a request to check.
    ASSERT_TRUE(WaitUntil([&] { return m_anki.Actions().contains(QStringLiteral("guiBrowse")); }, 10000));
    for (const auto& request : m_anki.Requests())
        if (request.Action() == u"guiBrowse") EXPECT_EQ(request.Json["params"]["query"], "tag:lexiwand::removed");
    EXPECT_FALSE(dialog.ErrorBar()->isVisible());
}

TEST_F(AnkiSyncDialogAnkiTest, ResetTemplatesSendsTheProgramsTemplates) {
    AnkiSyncDialog dialog(*m_service, m_settings);
    dialog.show();
    ASSERT_TRUE(WaitForStatus(dialog, AnkiConnectStatus::Ready));
    // The first click only opens the confirmation; the second one sends the templates.
    QTest::mouseClick(dialog.ResetTemplatesButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.ResetConfirmButton(), Qt::LeftButton);
    // Waiting for either ending lets a failed reset stop the wait early, and the next line then
    // prints the error bar's text.
    ASSERT_TRUE(WaitUntil([&] { return dialog.ResetResultText()->isVisible() || dialog.ErrorBar()->isVisible(); }, 10000));
    EXPECT_EQ(dialog.ResetResultText()->text(), Res("AnkiSync_ResetTemplates_Done")) << dialog.ErrorBar()->text().toStdString();
    // The checks in the loop run only for a matching request, so the flag makes the test fail when
    // none was sent.
    bool sent = false;
    for (const auto& request : m_anki.Requests())
        if (request.Action() == u"updateModelTemplates") {
            sent = true;
            EXPECT_EQ(request.Json["params"]["model"]["name"], "Lexiwand Flash v2.0");
            EXPECT_FALSE(request.Json["params"]["model"]["templates"].empty());
        }
    EXPECT_TRUE(sent);
}

}  // namespace
