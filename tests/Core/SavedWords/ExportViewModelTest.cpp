/*
 * Tests the export view model and the Quizlet line builder without a window. Text files are
 * compared byte for byte, while Anki packages go to an external checker that counts notes, cards,
 * decks and media. Much of the rest guards the way a file is replaced: a writer fills a ".part"
 * file next to the target, which is moved over the target only on success, so failures and
 * cancellation must leave the older file alone. Tests step into a running export through the
 * writer or the save flusher they pass in.
 */
#include "Core/SavedWords/Export/QuizletExporter.h"
#include "Core/SavedWords/ViewModels/ExportViewModel.h"
#include "Helpers/PackageHelper.h"
#include "AnkiPackage/PackageTestSupport.h"
#include "ExportSupport.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Lexiwand::Core::SavedWords {
namespace {

using Export::ExportKind;
using Export::QuizletExporter;
using Testing::ExportFixture;
using ViewModels::ExportOutcome;
using ViewModels::ExportViewModel;

// A file that cannot be opened gives "<missing>", so a comparison with empty bytes also proves
// that the file exists.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE needs a void function and leaves only this one, so after a failed open the calling
// test is marked as failed but carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(QuizletExporterTest, LinesPutTermAndTranslationOnOneLine) {
    struct Case {
        const char* name;
        std::optional<QString> form;
        QString original;
        std::optional<QString> translation;
        QString expected;
    };
    // Each run of white space becomes one space and the ends are trimmed: in "cat,\r\n  house cat"
    // the four characters after the comma shrink to one. Non-ASCII spaces count as well. The tab
    // stays even without a translation, so a line still splits into two fields.
    const Case cases[] = {
        {"form wins over the word as met", u"laufen"_qs, u"lief"_qs, u"to run"_qs, u"laufen\tto run"_qs},
        {"blank form falls back to the word", u"   "_qs, u"Katze"_qs, u"cat"_qs, u"Katze\tcat"_qs},
        {"missing form falls back to the word", std::nullopt, u"Katze"_qs, u"cat"_qs, u"Katze\tcat"_qs},
        {"line break in the translation", u"Katze"_qs, u"Katze"_qs, u"cat,\r\n  house cat"_qs, u"Katze\tcat, house cat"_qs},
        {"no translation ends at the tab", u"Katze"_qs, u"Katze"_qs, std::nullopt, u"Katze\t"_qs},
        {"tab inside the term", u"a\tb"_qs, u"a"_qs, u"x"_qs, u"a b\tx"_qs},
        {"Unicode spaces and ends", u"\u3000東京\u00a0 都\u2003"_qs, u"東京"_qs, u"\u2028Tokyo\u0085"_qs, u"東京 都\tTokyo"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Models::Card card;
        card.DictionaryForm = c.form;
        card.OriginalWord = c.original;
        card.WordTranslation = c.translation;
        EXPECT_EQ(QuizletExporter::BuildLine(card), c.expected);
    }
}

class ExportViewModelTest : public ExportFixture {};

TEST_F(ExportViewModelTest, TextFilesHoldOneCrLfLinePerCardOfTheScope) {
    // View replaces only an empty form, so these blanks reach the exporter, which has to fall back
    // to "Katze".
    const auto cat = View(u"Katze"_qs, u"  "_qs, u"cat\nfeline"_qs);
    const auto tokyo = View(u"東京"_qs, u"東京"_qs, std::nullopt);
    // Tells the two formats apart: word lists write the word as met, "lief", and Quizlet lines the
    // dictionary form, "laufen".
    const auto run = View(u"lief"_qs, u"laufen"_qs, u"to run"_qs);
    struct Case {
        const char* name;
        ExportKind kind;
        bool selectionOnly;
        QByteArray expected;
    };
    const Case cases[] = {
        {"word list of every listed card", ExportKind::WordList, false, "Katze\r\n\xe6\x9d\xb1\xe4\xba\xac\r\nlief\r\n"},
        {"Quizlet of every listed card", ExportKind::QuizletLines, false,
         "Katze\tcat feline\r\n\xe6\x9d\xb1\xe4\xba\xac\t\r\nlaufen\tto run\r\n"},
        {"word list of the selection", ExportKind::WordList, true, "lief\r\n"},
        {"unknown kinds write word lists", static_cast<ExportKind>(7), false, "Katze\r\n\xe6\x9d\xb1\xe4\xba\xac\r\nlief\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportViewModel vm(m_settings, c.kind, {run}, {cat, tokyo, run});
        // The third listed card is also the whole selection, so the scope alone decides between
        // three lines and one.
        vm.SetSelectionOnly(c.selectionOnly);
        // The case name becomes the file name, so no case can pass on a file left by another.
        const QString path = Path(QString::fromLatin1(c.name) + vm.FileExtension());
        const ExportOutcome outcome = Platform::RunSync(vm.ExportAsync(path, {}));
        EXPECT_EQ(outcome, (ExportOutcome{path, c.selectionOnly ? 1 : 3, 0}));
        EXPECT_EQ(ReadAll(path), c.expected);
        EXPECT_EQ(m_settings.ExportPath(), path);
        EXPECT_FALSE(QFile::exists(path + u".part"_qs));
        // Text exports set no progress maximum, so the bar has nothing to count towards even after
        // the export.
        EXPECT_TRUE(vm.IsProgressIndeterminate());
        EXPECT_EQ(vm.FileExtension(), u".txt"_qs);
    }
}

TEST_F(ExportViewModelTest, EmptySelectionWritesAnEmptyFile) {
    ExportViewModel vm(m_settings, ExportKind::QuizletLines, {}, {View(u"Katze"_qs, {}, {})});
    // An empty selection is allowed as a scope. It gives a count of 0 and a file without even a
    // line end.
    vm.SetSelectionOnly(true);
    const QString path = Path(u"empty.txt"_qs);
    EXPECT_EQ(Platform::RunSync(vm.ExportAsync(path, {})).WordCount, 0);
    EXPECT_EQ(ReadAll(path), QByteArray());
}

// A failure anywhere between writing and moving leaves the older file of the target name as it
// was, passes the failure on and leaves no ".part" file behind.
TEST_F(ExportViewModelTest, FailedWritesLeaveTheOldTargetAndNoPartFile) {
    const QString target = Path(u"words.txt"_qs);
    WriteFile(target, "older export");
    Platform::CancellationTokenSource cancelled;
    // Cancelled before any case runs. The second writer pays no attention to the token, so the
    // refusal has to come from WriteThroughTemporaryFileAsync.
    cancelled.Cancel();
    struct Case {
        const char* name;
        ExportViewModel::FileWriter writer;
        Platform::CancellationToken token;
    };
    const Case cases[] = {
        {"writer fails half-way",
         [](QString partPath) -> Platform::Task<void> {
             WriteFile(partPath, "half");
             // Thrown after "half" was written, so there is a partial file to clean up.
             throw Platform::IoError(u"No space left on device"_qs);
             // Never reached, but it makes the lambda a coroutine: the exception then travels
             // through the task instead of leaving the call to the writer.
             co_return;
         },
         {}},
        {"cancelled once written",
         [](QString partPath) -> Platform::Task<void> {
             WriteFile(partPath, "whole");
             co_return;
         },
         cancelled.Token()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The common base class covers both the I/O error and the cancellation. What matters here
        // is that the failure is passed on.
        EXPECT_THROW(Platform::RunSync(ExportViewModel::WriteThroughTemporaryFileAsync(target, c.writer, c.token)),
                     Platform::Exception);
        EXPECT_EQ(ReadAll(target), "older export");
        EXPECT_FALSE(QFile::exists(target + u".part"_qs));
    }

    // The move itself fails: the target is a folder.
    const QString folder = Path(u"folder.txt"_qs);
    // The folder has a child, so it cannot be removed as an empty one to make room for the file.
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_qs));
    ExportViewModel vm(m_settings, ExportKind::WordList, {}, {View(u"Katze"_qs, {}, {})});
    EXPECT_THROW(Platform::RunSync(vm.ExportAsync(folder, {})), Platform::IoError);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFile::exists(folder + u".part"_qs));
    EXPECT_TRUE(m_settings.ExportPath().isEmpty()) << "only a successful export is remembered";
}

// The ".part" writing is also used off the UI thread: from a pool thread and a plain thread the
// file still arrives whole and the ".part" file goes.
TEST_F(ExportViewModelTest, WritesThroughThePartFileFromAnyThread) {
    auto write = [this](const QString& name) {
        const QString target = Path(name);
        // The writer hops to the pool before writing, so the steps after it must also work when
        // the writing happened on another thread. The path is captured by value because the work
        // runs there.
        ExportViewModel::FileWriter writer = [](QString partPath) -> Platform::Task<void> {
            co_await Platform::RunOnPool([partPath] { WriteFile(partPath, "whole"); });
        };
        Platform::RunSync(ExportViewModel::WriteThroughTemporaryFileAsync(target, writer, {}));
        return ReadAll(target) == "whole" && !QFile::exists(target + u".part"_qs);
    };
    EXPECT_TRUE(write(u"ui.txt"_qs));
    // Atomic because the plain thread sets it; the join below makes sure that the write has ended
    // before the value is read.
    std::atomic<bool> onThread{false};
    std::thread thread([&] { onThread = write(u"thread.txt"_qs); });
    thread.join();
    EXPECT_TRUE(onThread);
    // The outer pool job waits for an export whose writer itself asks the pool for a thread.
    EXPECT_TRUE(Platform::RunSync(Platform::RunOnPool([&] { return write(u"pool.txt"_qs); })));
}

TEST_F(ExportViewModelTest, OptionsLiveInTheSettingsAndAreAnnouncedOnChange) {
    ExportViewModel vm(m_settings, ExportKind::AnkiPackage, {}, {});
    QSignalSpy spy(&vm, &ExportViewModel::PropertyChanged);
    m_settings.SetExportIncludeWordAudios(true);
    // The setting already holds true, so the setter finds nothing to change and stays silent.
    vm.SetIncludeWordAudios(true);
    EXPECT_EQ(spy.count(), 0) << "an unchanged value is not announced";
    vm.SetIncludeWordAudios(false);
    // Negating the current value guarantees a change whatever the default is, so the signal is
    // expected either way.
    vm.SetIncludeReverseCards(!m_settings.ExportIncludeReverseCards());
    vm.SetScreenshotMode(1);
    EXPECT_FALSE(m_settings.ExportIncludeWordAudios());
    EXPECT_EQ(m_settings.ExportScreenshotMode(), 1);
    QStringList names;
    for (const auto& args : spy) names << args.at(0).toString();
    EXPECT_EQ(names, (QStringList{u"IncludeWordAudios"_qs, u"IncludeReverseCards"_qs, u"ScreenshotMode"_qs}));

    // No copy is kept: a change made elsewhere is what the next export uses.
    m_settings.SetExportScreenshotMode(2);
    // Mode 2 was written straight to the settings and comes back as None, and the first false is
    // the word audio switched off through the view model.
    EXPECT_EQ(vm.Options(), (Export::CardExportOptions{false, m_settings.ExportIncludeReverseCards(),
                                                       Export::ScreenshotExport::None}));
    EXPECT_EQ(vm.FileExtension(), u".apkg"_qs);
}

TEST_F(ExportViewModelTest, ScopeAndProgressDerivedValues) {
    const auto complete = View(u"Katze"_qs, {}, {});
    const auto incomplete = View(u"Hund"_qs, {}, {}, false);
    ExportViewModel vm(m_settings, ExportKind::AnkiPackage, {complete}, {complete, incomplete});
    QSignalSpy spy(&vm, &ExportViewModel::PropertyChanged);
    EXPECT_EQ(vm.IncompleteCount(), 1);
    // One change of scope announces four names: the scope itself, then the three values derived
    // from it. The only incomplete card is outside the selection, so its count drops from 1 to 0.
    vm.SetSelectionOnly(true);
    EXPECT_EQ(vm.IncompleteCount(), 0);
    EXPECT_EQ(vm.WordCount(), 1);
    QStringList names;
    for (const auto& args : spy) names << args.at(0).toString();
    EXPECT_EQ(names, (QStringList{u"SelectionOnly"_qs, u"Words"_qs, u"WordCount"_qs, u"IncompleteCount"_qs}));

    EXPECT_EQ(vm.ProgressText(), QString());
    // With the maximum still at 0 the text stays empty whatever the value; once the maximum is 12
    // it reads "3 / 12".
    vm.SetProgressValue(3);
    EXPECT_EQ(vm.ProgressText(), QString()) << "indeterminate";
    vm.SetProgressMaximum(12);
    EXPECT_EQ(vm.ProgressText(), u"3 / 12"_qs);
    EXPECT_FALSE(vm.IsProgressIndeterminate());

    EXPECT_TRUE(ExportViewModel::SuggestedFileName().contains(QRegularExpression(u"^Lexiwand-\\d{4}-\\d\\d-\\d\\d$"_qs)));
}

TEST_F(ExportViewModelTest, LastExportFolderOnlyWhileItExists) {
    ExportViewModel vm(m_settings, ExportKind::WordList, {}, {});
    EXPECT_EQ(vm.LastExportFolder(), std::nullopt);
    const QString folder = Path(u"exports"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    // "words.txt" is never created, since only the folder part of the path has to exist.
    m_settings.SetExportPath(folder + u"/words.txt"_qs);
    EXPECT_EQ(vm.LastExportFolder(), folder);
    // The path in the settings is unchanged, so the second empty answer shows that the folder is
    // looked up on each call.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(vm.LastExportFolder(), std::nullopt);
}

// A process killed while an export writes leaves its ".part" to the next start's sweep: the note
// naming it lives exactly as long as the writing.
TEST_F(ExportViewModelTest, TheExportsPartFileIsRememberedWhileItIsWritten) {
    // Collects the contents of the notes, each of which is the path of one ".part" file, rather
    // than the names of the notes.
    const auto notes = [] {
        QStringList named;
        const QDir temporary(Helpers::PackageHelper::TemporaryFolderPath());
        for (const QString& name : temporary.entryList({u"partial-*"_qs}, QDir::Files)) {
            QFile note(temporary.filePath(name));
            if (note.open(QIODevice::ReadOnly)) named << QString::fromUtf8(note.readAll());
        }
        return named;
    };
    // A note left over from elsewhere would spoil the exact comparisons below, so the test stops
    // if there is one.
    ASSERT_TRUE(notes().isEmpty());
    const QString target = Path(u"words.txt"_qs);
    QStringList whileWriting;
    ExportViewModel::FileWriter writer = [&](QString partPath) -> Platform::Task<void> {
        // Read before the writer creates anything, so the note has to be in place ahead of the
        // ".part" file it names.
        whileWriting = notes();
        WriteFile(partPath, "whole");
        co_return;
    };
    Platform::RunSync(ExportViewModel::WriteThroughTemporaryFileAsync(target, writer, {}));
    EXPECT_EQ(whileWriting, QStringList{QFileInfo(target).absoluteFilePath() + u".part"_qs});
    EXPECT_TRUE(notes().isEmpty());

    m_settings.SetExportIncludeWordAudios(false);
    ExportViewModel vm(m_settings, ExportKind::AnkiPackage, {}, {View(u"Katze"_qs, {}, u"cat"_qs)});
    vm.SetSaveFlusher([&]() -> Platform::Task<void> {
        // This still holds the path from the first half, so finding it empty afterwards also
        // proves that the flusher ran.
        whileWriting = notes();
        co_return;
    });
    Platform::RunSync(vm.ExportAsync(Path(u"deck.apkg"_qs), {}));
    EXPECT_TRUE(whileWriting.isEmpty()) << "remembered only around the package writing";
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(ExportViewModelTest, AnkiPackageOfCompleteCardsAfterFlushingEdits) {
    m_settings.SetExportIncludeWordAudios(true);
    m_settings.SetExportIncludeReverseCards(true);
    const auto cat = View(u"Katze"_qs, {}, u"cat"_qs);
    Models::Resource audio;
    audio.Filename = u"katze-word.mp3"_qs;
    audio.ResourceType = static_cast<int32_t>(Models::ResourceKind::WordAudio);
    // The resource decides where its file lives, so the folder is made from FullPath() and not
    // from the fixture's folder.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(audio.FullPath()).absolutePath()));
    WriteFile(audio.FullPath(), QByteArray(2048, 'a'));
    cat->Card()->SetResource(audio);
    const auto run = View(u"lief"_qs, u"laufen"_qs, u"to run"_qs);
    m_settings.SetExportIncludeWordAudios(false);  // the card without audio is not completed
    ExportViewModel vm(m_settings, ExportKind::AnkiPackage, {cat}, {cat, run});
    int flushes = 0;
    vm.SetSaveFlusher([&]() -> Platform::Task<void> {
        ++flushes;
        co_return;
    });
    QList<int> maxima;
    // Records each announced maximum, so a total that was corrected part-way would show up as a
    // second entry.
    QObject::connect(&vm, &ExportViewModel::PropertyChanged, [&](const QString& name) {
        if (name == u"ProgressMaximum") maxima << vm.ProgressMaximum();
    });
    const QString target = Path(u"deck.apkg"_qs);
    const ExportOutcome outcome = Platform::RunSync(vm.ExportAsync(target, {}));
    EXPECT_EQ(outcome, (ExportOutcome{target, 2, 0}));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(maxima, (QList<int>{1})) << "only the stylesheet without word audio";
    EXPECT_FALSE(QFile::exists(target + u".part"_qs));
    // Default, Lexiwand and Lexiwand::German; two notes with a reverse card each.
    auto check = Lexiwand::Testing::RunChecker(
        target, {u"--notes"_qs, u"2"_qs, u"--cards"_qs, u"4"_qs, u"--decks"_qs, u"3"_qs, u"--media"_qs, u"1"_qs});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();

    // With word audio the card's file is packed too, and the writer's count reaches the maximum.
    vm.SetIncludeWordAudios(true);
    // Only the first card has an audio file, so the scope is narrowed to it: the other would need
    // completing now that word audio is wanted.
    vm.SetSelectionOnly(true);
    Platform::RunSync(vm.ExportAsync(target, {}));
    // Progress may arrive after the export has returned, so the test waits for it. The 2 is the
    // stylesheet plus the one audio file, matching the media count checked below.
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return vm.ProgressValue() == 2; }));
    EXPECT_EQ(vm.ProgressText(), u"2 / 2"_qs);
    check = Lexiwand::Testing::RunChecker(target, {u"--notes"_qs, u"1"_qs, u"--media"_qs, u"2"_qs});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
}

TEST_F(ExportViewModelTest, CancellingBeforeThePackageIsWrittenKeepsTheOldFile) {
    m_settings.SetExportIncludeWordAudios(false);
    const QString target = Path(u"deck.apkg"_qs);
    WriteFile(target, "older deck");
    ExportViewModel vm(m_settings, ExportKind::AnkiPackage, {}, {View(u"Katze"_qs, {}, u"cat"_qs)});
    Platform::CancellationTokenSource source;
    vm.SetSaveFlusher([&]() -> Platform::Task<void> {
        // Cancels once the export has started but before the package is written, when the token
        // has to be checked again.
        source.Cancel();
        co_return;
    });
    EXPECT_THROW(Platform::RunSync(vm.ExportAsync(target, source.Token())), Platform::OperationCanceled);
    EXPECT_EQ(ReadAll(target), "older deck");
    EXPECT_FALSE(QFile::exists(target + u".part"_qs));
    // The path is remembered only after success, so a cancelled export does not change where the
    // next picker opens.
    EXPECT_TRUE(m_settings.ExportPath().isEmpty());
}

}  // namespace
}  // namespace Lexiwand::Core::SavedWords
