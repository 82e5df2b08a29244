/*
 * Runs whole exports through the export dialog and checks which panel, bars and buttons show, what
 * lands on disk and what the settings remember. Make swaps two asynchronous steps for lambdas that
 * read the fixture's members when they run: the file picker calls m_onPick and answers m_chosen,
 * and the save flusher calls m_onFlush. A test sets those members, then calls Export, which
 * returns once the dialog's task has ended, so the hooks are the place to look at or disturb a
 * running export. One test skips Make to use the real picker.
 */
#include "Core/SavedWords/ViewModels/ExportViewModel.h"
#include "Core/SavedWords/Views/ExportDialog.h"
#include "ExportSupport.h"
#include "Platform/Tasks.h"
#include "support/RecordingCrashSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace Lexiwand::Core::SavedWords {
namespace {

using Export::ExportKind;
using Panel = Views::ExportDialog::Panel;
using Views::ExportDialog;

// The lambdas installed by Make capture this fixture and look its members up on each call, so a
// test can change m_chosen or a hook between two exports of the same dialog.
class ExportDialogTest : public Testing::ExportFixture {
protected:
    std::unique_ptr<ExportDialog> Make(ExportKind kind, std::vector<ViewModels::CardViewModelPtr> selected,
                                       std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly = false) {
        auto dialog = std::make_unique<ExportDialog>(m_settings, kind, std::move(selected), std::move(listed), selectionOnly);
        // Answers at once instead of opening a window. An empty optional stands for a picker that
        // was dismissed.
        dialog->SetFilePicker([this](QFileDialog*) -> Platform::Task<std::optional<QString>> {
            ++m_pickerShown;
            // The hook runs before the answer is given, so it can act on the dialog as if the
            // picker were still open.
            if (m_onPick) m_onPick();
            co_return m_chosen;
        });
        // The flusher is called in the middle of an export, with the progress panel already up,
        // which makes it the point where tests cancel or close.
        dialog->ViewModel().SetSaveFlusher([this]() -> Platform::Task<void> {
            if (m_onFlush) m_onFlush();
            co_return;
        });
        return dialog;
    }
    void Export(ExportDialog& dialog) { Platform::RunSync(dialog.ExportAsync()); }

    std::optional<QString> m_chosen;
    int m_pickerShown = 0;
    // Runs while Export is still waiting, so locals it captures by reference only have to outlive
    // that call.
    std::function<void()> m_onFlush;
    std::function<void()> m_onPick;
};

TEST_F(ExportDialogTest, ScopeStartsOnTheSelectionOnlyWhenThereIsOne) {
    const auto a = View(u"Katze"_qs, {}, {});
    const auto b = View(u"Hund"_qs, {}, {});
    struct Case {
        const char* name;
        std::vector<ViewModels::CardViewModelPtr> selected;
        bool askSelection;
        bool selectionEnabled;
        bool startsOnSelection;
    };
    // The last case separates two rules: a selection exists, so its button is enabled, yet the
    // dialog starts on the listed words because the caller did not ask for the selection.
    const Case cases[] = {
        {"selection asked and present", {a}, true, true, true},
        {"selection asked, nothing selected", {}, true, false, false},
        {"listed asked", {a}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Make(ExportKind::WordList, c.selected, {a, b}, c.askSelection);
        EXPECT_EQ(dialog->SelectedScope()->isEnabled(), c.selectionEnabled);
        EXPECT_EQ(dialog->SelectedScope()->isChecked(), c.startsOnSelection);
        EXPECT_EQ(dialog->ListedScope()->isChecked(), !c.startsOnSelection);
        EXPECT_EQ(dialog->ViewModel().SelectionOnly(), c.startsOnSelection);
        // The labels carry the counts: 1 or 0 for the selection, and 2 for the listed cards in
        // each case.
        EXPECT_TRUE(dialog->SelectedScope()->text().contains(QString::number(c.selected.size())));
        EXPECT_TRUE(dialog->ListedScope()->text().contains(u"2"_qs));
    }
}

TEST_F(ExportDialogTest, OptionsFollowTheFormatAndTheScope) {
    const auto complete = View(u"Katze"_qs, {}, {});
    const auto incomplete1 = View(u"Hund"_qs, {}, {}, false);
    const auto incomplete2 = View(u"Maus"_qs, {}, {}, false);
    // The selection holds one incomplete card and the list two, so the number in the notice tells
    // which scope was counted: 1 at first, 2 after the click on the listed scope.
    auto anki = Make(ExportKind::AnkiPackage, {complete, incomplete1}, {complete, incomplete1, incomplete2}, true);
    // isVisible() is false for any child of a hidden window, so the dialog must be shown before
    // the checks mean anything.
    anki->show();
    EXPECT_TRUE(anki->AnkiOptions()->isVisible());
    EXPECT_FALSE(anki->FormatHint()->isVisible());
    EXPECT_TRUE(anki->IncompleteNotice()->isVisible());
    EXPECT_TRUE(anki->IncompleteNotice()->text().contains(u"1"_qs));
    anki->ListedScope()->click();
    EXPECT_FALSE(anki->ViewModel().SelectionOnly());
    EXPECT_TRUE(anki->IncompleteNotice()->text().contains(u"2"_qs)) << anki->IncompleteNotice()->text().toStdString();
    auto completeOnly = Make(ExportKind::AnkiPackage, {}, {complete});
    completeOnly->show();
    EXPECT_FALSE(completeOnly->IncompleteNotice()->isVisible());

    // The check boxes and the screenshot choice write the settings.
    m_settings.SetExportIncludeWordAudios(true);
    // The setting was forced to true just before, so the false read below has to come from the
    // box.
    anki->WordAudioBox()->setChecked(false);
    // The index of the choice is stored unchanged as the mode, so reordering the entries would
    // change the meaning of saved settings.
    anki->ScreenshotChoice()->setCurrentIndex(2);
    EXPECT_FALSE(m_settings.ExportIncludeWordAudios());
    EXPECT_EQ(m_settings.ExportScreenshotMode(), 2);

    for (ExportKind kind : {ExportKind::QuizletLines, ExportKind::WordList}) {
        // The card is incomplete on purpose: the notice stays hidden because of the format and not
        // for want of something to report.
        auto text = Make(kind, {}, {incomplete1});
        text->show();
        EXPECT_FALSE(text->AnkiOptions()->isVisible());
        EXPECT_TRUE(text->FormatHint()->isVisible());
        EXPECT_FALSE(text->FormatHint()->text().isEmpty());
        EXPECT_FALSE(text->IncompleteNotice()->isVisible()) << "only Anki exports complete cards";
    }
    EXPECT_EQ(anki->CurrentPanel(), Panel::Options);
    EXPECT_TRUE(anki->OptionsPanel()->isVisibleTo(anki.get()));
    EXPECT_FALSE(anki->ProgressPanel()->isVisibleTo(anki.get()));
    EXPECT_FALSE(anki->ResultPanel()->isVisibleTo(anki.get()));
}

TEST_F(ExportDialogTest, QuizletExportEndsOnTheResultPanelAndCopies) {
    auto dialog = Make(ExportKind::QuizletLines, {}, {View(u"Katze"_qs, {}, u"cat"_qs), View(u"Hund"_qs, {}, u"dog"_qs)});
    dialog->show();
    m_chosen = Path(u"quizlet"_qs);  // no extension chosen
    Export(*dialog);
    const QString written = Path(u"quizlet.txt"_qs);
    // Stops here on failure, since the outcome and the widgets checked below belong to the result
    // panel.
    ASSERT_EQ(dialog->CurrentPanel(), Panel::Result);
    EXPECT_EQ(dialog->Outcome(), (ViewModels::ExportOutcome{written, 2, 0}));
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_TRUE(dialog->ResultPanel()->isVisible());
    EXPECT_FALSE(dialog->OptionsPanel()->isVisible());
    EXPECT_FALSE(dialog->ExportButton()->isVisible());
    EXPECT_TRUE(dialog->Summary()->text().contains(u"2"_qs));
    EXPECT_TRUE(dialog->PathText()->text().contains(u"quizlet.txt"_qs));
    EXPECT_TRUE(dialog->QuizletBar()->isVisible());
    EXPECT_FALSE(dialog->WarningBar()->isVisible());
    EXPECT_TRUE(dialog->CopyButton()->isVisible());
    // A property that was never set gives an invalid QVariant, whose toBool() is false, so this
    // passes whether the accent is absent or switched off.
    EXPECT_FALSE(dialog->OpenFileButton()->property("accent").toBool());

    // Kept because the click changes the button's own text, which is the feedback that the copy
    // took place.
    const QString before = dialog->CopyButton()->text();
    dialog->CopyButton()->click();
    // The same form as the file: a tab between term and translation and CR LF after each line, the
    // last included.
    EXPECT_EQ(QApplication::clipboard()->text(), u"Katze\tcat\r\nHund\tdog\r\n"_qs);
    EXPECT_NE(dialog->CopyButton()->text(), before);
}

TEST_F(ExportDialogTest, ChosenNamesGetTheExtensionOnce) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The extension is compared without regard to case and an existing one keeps its spelling.
    // Only the end of the name counts, so "words.txt.bak" still gets ".txt" added.
    const Case cases[] = {
        {"/x/deck", ".apkg", "/x/deck.apkg"},
        {"/x/deck.APKG", ".apkg", "/x/deck.APKG"},
        {"/x/words.txt.bak", ".txt", "/x/words.txt.bak.txt"},
        {"/x/words.Txt", ".txt", "/x/words.Txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExportDialog::WithExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(ExportDialogTest, SavePickerSuggestsTheDatedNameInTheLastFolder) {
    const QString folder = Path(u"exports"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the folder has to exist for the picker to start there; "old.apkg" itself is never
    // created.
    m_settings.SetExportPath(folder + u"/old.apkg"_qs);
    auto dialog = Make(ExportKind::AnkiPackage, {}, {View(u"Katze"_qs, {}, {})});
    // Declared after the dialog and so destroyed before it. In the reverse order a picker parented
    // to the dialog would be deleted twice.
    std::unique_ptr<QFileDialog> picker(dialog->CreateFilePicker());
    EXPECT_EQ(picker->acceptMode(), QFileDialog::AcceptSave);
    // QFileDialog keeps the default suffix without its dot, while the file name below is compared
    // with it.
    EXPECT_EQ(picker->defaultSuffix(), u"apkg"_qs);
    EXPECT_EQ(QDir(picker->directory()).absolutePath(), QDir(folder).absolutePath());
    ASSERT_FALSE(picker->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(picker->selectedFiles().constFirst()).fileName(),
              ViewModels::ExportViewModel::SuggestedFileName() + u".apkg"_qs);
    EXPECT_FALSE(picker->labelText(QFileDialog::Accept).isEmpty());
}

TEST_F(ExportDialogTest, TheSavePickerOpensOverTheDialogAndItsChoiceIsWritten) {
    // Built without Make, so no picker is substituted and the dialog opens its own.
    ExportDialog dialog(m_settings, ExportKind::WordList, {}, {View(u"Katze"_qs, {}, {})}, false);
    dialog.show();
    // The call itself runs the task as far as the open picker, which is why the picker can be
    // looked up before anything waits for the task.
    Platform::Task<void> running = dialog.ExportAsync();
    auto* picker = dialog.findChild<QFileDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    picker->selectFile(Path(u"chosen"_qs));
    // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(picker, "accept");
    // Waiting is possible only after the picker has been accepted; earlier, nothing would ever
    // answer it.
    Platform::RunSync(std::move(running));
    EXPECT_EQ(dialog.CurrentPanel(), Panel::Result);
    EXPECT_TRUE(QFile::exists(Path(u"chosen.txt"_qs)));
}

TEST_F(ExportDialogTest, NoFileChosenChangesNothing) {
    auto dialog = Make(ExportKind::WordList, {}, {View(u"Katze"_qs, {}, {})});
    m_chosen = std::nullopt;
    Export(*dialog);
    // Shows that the export got as far as asking and ended there, rather than stopping beforehand.
    EXPECT_EQ(m_pickerShown, 1);
    EXPECT_EQ(dialog->CurrentPanel(), Panel::Options);
    EXPECT_FALSE(dialog->IsExporting());
    EXPECT_TRUE(dialog->ExportButton()->isEnabled());
    EXPECT_TRUE(m_settings.ExportPath().isEmpty());
}

TEST_F(ExportDialogTest, FailureShowsTheErrorBarAndAllowsAnotherTry) {
    auto sink = std::make_shared<Lexiwand::Testing::RecordingCrashSink>();
    // The sink is global state, so the test puts nullptr back at its end to keep later tests from
    // reporting into it.
    Platform::CrashReporting::SetSink(sink);
    auto dialog = Make(ExportKind::WordList, {}, {View(u"Katze"_qs, {}, {})});
    dialog->show();
    // The parent folder does not exist, so the file cannot be created and the export fails while
    // writing.
    m_chosen = Path(u"missing-folder/words.txt"_qs);
    Export(*dialog);
    EXPECT_EQ(dialog->CurrentPanel(), Panel::Options);
    EXPECT_TRUE(dialog->ErrorBar()->isVisible());
    EXPECT_TRUE(dialog->ErrorBar()->text().contains(u"missing-folder"_qs)) << dialog->ErrorBar()->text().toStdString();
    EXPECT_EQ(sink->Reports().size(), 1);
    EXPECT_TRUE(dialog->ExportButton()->isEnabled());

    // The same dialog is used again: the second export must clear the error bar left by the first.
    m_chosen = Path(u"words.txt"_qs);
    Export(*dialog);
    EXPECT_EQ(dialog->CurrentPanel(), Panel::Result);
    EXPECT_FALSE(dialog->ErrorBar()->isVisible());
    Platform::CrashReporting::SetSink(nullptr);
}

TEST_F(ExportDialogTest, CancelButtonReturnsToTheOptionsQuietly) {
    auto sink = std::make_shared<Lexiwand::Testing::RecordingCrashSink>();
    Platform::CrashReporting::SetSink(sink);
    // With word audio on, the card would count as lacking its audio and need completing first.
    m_settings.SetExportIncludeWordAudios(false);
    auto dialog = Make(ExportKind::AnkiPackage, {}, {View(u"Katze"_qs, {}, u"cat"_qs)});
    dialog->show();
    dialog->ReverseCardsBox()->setChecked(true);
    m_chosen = Path(u"deck.apkg"_qs);
    m_onFlush = [&] {
        EXPECT_EQ(dialog->CurrentPanel(), Panel::Progress);
        EXPECT_TRUE(dialog->ProgressPanel()->isVisible());
        EXPECT_FALSE(dialog->CloseButton()->isVisible());
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator.
        EXPECT_TRUE(dialog->ProgressBar()->maximum() == 0) << "indeterminate while writing starts";
        // Cancelling only requests the stop. The hook then returns normally, and the export has to
        // notice the request before it writes the package.
        dialog->ProgressCancelButton()->click();
        EXPECT_FALSE(dialog->ProgressCancelButton()->isEnabled());
        EXPECT_FALSE(dialog->ProgressStageText()->text().isEmpty());
    };
    Export(*dialog);
    EXPECT_EQ(dialog->CurrentPanel(), Panel::Options);
    EXPECT_FALSE(dialog->ErrorBar()->isVisible());
    // A cancelled export is no error, so unlike the failed write above it leaves no crash report.
    EXPECT_TRUE(sink->Reports().isEmpty());
    EXPECT_FALSE(QFile::exists(*m_chosen));
    EXPECT_TRUE(m_settings.ExportIncludeReverseCards()) << "options changed before stay changed";
    Platform::CrashReporting::SetSink(nullptr);
}

TEST_F(ExportDialogTest, ClosingTheDialogCancelsTheExport) {
    m_settings.SetExportIncludeWordAudios(false);
    auto dialog = Make(ExportKind::AnkiPackage, {}, {View(u"Katze"_qs, {}, u"cat"_qs)});
    dialog->show();
    m_chosen = Path(u"deck.apkg"_qs);
    // Closes the dialog from inside its own export. Export must still return, which shows that the
    // task ends instead of being left waiting.
    m_onFlush = [&] { dialog->reject(); };
    Export(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsExporting());
    EXPECT_FALSE(QFile::exists(*m_chosen));
    EXPECT_FALSE(QFile::exists(*m_chosen + u".part"_qs));

    // Closed while the save picker was open: the file chosen after that is not written.
    auto other = Make(ExportKind::WordList, {}, {View(u"Katze"_qs, {}, {})});
    other->show();
    m_chosen = Path(u"words.txt"_qs);
    // The picker still answers with a valid path after this, so the dialog has to check that it
    // was closed before writing.
    m_onPick = [&] { other->reject(); };
    Export(*other);
    EXPECT_FALSE(QFile::exists(*m_chosen));
    EXPECT_EQ(other->CurrentPanel(), Panel::Options);
}

TEST_F(ExportDialogTest, AnkiResultOffersTheFile) {
    m_settings.SetExportIncludeWordAudios(false);
    auto dialog = Make(ExportKind::AnkiPackage, {}, {View(u"Katze"_qs, {}, u"cat"_qs)});
    dialog->show();
    m_chosen = Path(u"deck"_qs);
    Export(*dialog);
    ASSERT_EQ(dialog->CurrentPanel(), Panel::Result);
    // "deck" became "deck.apkg", and the completed path is also the one remembered in the settings
    // below.
    EXPECT_TRUE(QFile::exists(Path(u"deck.apkg"_qs)));
    EXPECT_FALSE(dialog->WarningBar()->isVisible());
    EXPECT_FALSE(dialog->QuizletBar()->isVisible());
    EXPECT_FALSE(dialog->CopyButton()->isVisible());
    // The accent is on opening the file here, whereas the Quizlet result leaves that button plain
    // and offers copying.
    EXPECT_TRUE(dialog->OpenFileButton()->property("accent").toBool());
    EXPECT_EQ(m_settings.ExportPath(), Path(u"deck.apkg"_qs));
}

}  // namespace
}  // namespace Lexiwand::Core::SavedWords
