/*
 * Runs the card editor as a widget over a real view model and a fake service, checking both
 * directions: what is typed or picked reaches the card, and what changes in the view model reaches
 * the controls. Most tests never show the editor, so they read explicit hidden and enabled states
 * instead of visibility on screen. A change made directly on the card sends no signal, so such
 * tests call SetCardVM again to make the view read it. The crop tests build on the same fixture,
 * adding a picture file and a dialog whose task is kept alive until one of its buttons closes it.
 */
#include "Core/SavedWords/Views/EditCardFieldState.h"
#include "Core/SavedWords/Views/EditCardView.h"

#include "Components/CroppedImage.h"
#include "Components/HighlightEditBox.h"
#include "Components/ImageCropper.h"
#include "FakeCardsService.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Models::Card;
using ViewModels::CardViewModel;
using Views::CropDialogSize;
using Views::EditCardField;
using Views::EditCardView;

namespace {

// The service is declared first and the view last, so the view is destroyed before the view model,
// card and language list it was built from.
class EditCardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The languages go in before the editor is built. Each gets its tag in capitals as its
        // second value, so "en" is paired with "EN".
        for (const char* tag : {"en", "fr"})
            m_service.languages.Add(std::make_shared<const Models::CardLanguage>(
                Models::CardLanguage{QString::fromLatin1(tag), QString::fromLatin1(tag).toUpper()}));
        NewEditor();
    }
    // A complete card in a new editor.
    void NewEditor() {
        // The synonyms and the word translation are left blank. A blank Synonyms field is still
        // not reported as missing, which lets the table below tell blank from missing.
        m_card = std::make_shared<Card>();
        m_card->OriginalWord = QStringLiteral("ran");
        m_card->LanguageTag = QStringLiteral("en");
        m_card->DictionaryForm = QStringLiteral("run");
        m_card->Definition = QStringLiteral("to move fast on foot");
        m_card->ContextTranslation = QStringLiteral("er rannte");
        m_service.cards.Add(m_card);
        m_vm = std::make_shared<CardViewModel>(m_card, m_service);
        m_view = std::make_unique<EditCardView>(m_service.languages);
        m_view->SetCardVM(m_vm);
    }
    // Whether the field's control can be edited, and which of its marks show.
    struct Shown {
        bool editable, loading, missing;
        bool operator==(const Shown&) const = default;
    };
    // Uses isHidden because it reports whether a widget itself was hidden. isVisible would be
    // false for everything here, as the editor's window has not been shown.
    Shown ShownBy(const char* name) const {
        EditCardField* field = m_view->Field(QString::fromLatin1(name));
        return {field->FieldContent()->isEnabled(), !field->ProgressBar()->isHidden(), !field->MissingMark()->isHidden()};
    }

    Core::SavedWords::Testing::FakeCardsService m_service;
    Models::CardPtr m_card;
    std::shared_ptr<CardViewModel> m_vm;
    std::unique_ptr<EditCardView> m_view;
};

TEST_F(EditCardViewTest, FetchesDisableOnlyTheBlankFieldsTheyFill) {
    // An empty prepare leaves the complete card as it is. The expected values read in the order
    // editable, loading, missing, so {false, true, false} means a locked field with a busy bar and
    // no missing mark.
    struct Case {
        const char* name;
        std::function<void(Card&)> prepare;
        bool dictionary, translation;
        const char* field;
        Shown expected;
    };
    const Case cases[] = {
        {"idle", {}, false, false, "Synonyms", {true, false, false}},
        {"blank field during the dictionary fetch", {}, true, false, "Synonyms", {false, true, false}},
        {"filled field stays editable", {}, true, false, "Definition", {true, false, false}},
        {"missing field: mark while idle", [](Card& c) { c.Definition.reset(); }, false, false, "Definition",
         {true, false, true}},
        {"missing field: busy bar instead of the mark", [](Card& c) { c.Definition.reset(); }, true, false,
         "Definition", {false, true, false}},
        {"translation fetch leaves dictionary fields", {}, false, true, "Synonyms", {true, false, false}},
        {"translation fetch fills the context translation", [](Card& c) { c.ContextTranslation = QStringLiteral(" "); },
         false, true, "ContextTranslation", {false, true, false}},
        {"known language is not fetched", {}, true, false, "Language", {true, false, false}},
        {"missing language waits on the dictionary", [](Card& c) { c.LanguageTag = QStringLiteral("und"); }, true,
         false, "Language", {false, true, false}},
        {"translation fetch never marks the language", [](Card& c) { c.LanguageTag = QStringLiteral("und"); }, false,
         true, "Language", {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each row keeps a card changed by one row, such as a removed definition,
        // out of the next.
        NewEditor();
        if (c.prepare) c.prepare(*m_card);
        m_vm->SetIsFetchingDictionaryData(c.dictionary);
        m_vm->SetIsFetchingTranslation(c.translation);
        m_view->SetCardVM(m_vm);  // the card was changed behind the view model's back
        EXPECT_EQ(ShownBy(c.field), c.expected);
    }
}

TEST_F(EditCardViewTest, EditsGoStraightToTheCard) {
    // findChild searches below a widget and does not consider the widget itself, so the second
    // lookup covers a field whose content is the line edit.
    auto* word = m_view->Field(QStringLiteral("WordTranslation"))->FieldContent()->findChild<QLineEdit*>();
    if (!word) word = qobject_cast<QLineEdit*>(m_view->Field(QStringLiteral("WordTranslation"))->FieldContent());
    ASSERT_NE(word, nullptr);
    QTest::keyClicks(word, QStringLiteral("to run"));
    EXPECT_EQ(m_card->WordTranslation, QStringLiteral("to run"));
    EXPECT_FALSE(m_service.queued.empty());

    // Setting the text picks the matching item in the list, and the choice is written to the card
    // at once, with no save step.
    auto* cefr = qobject_cast<QComboBox*>(m_view->Field(QStringLiteral("CefrLevel"))->FieldContent());
    cefr->setCurrentText(QStringLiteral("B1"));
    EXPECT_EQ(m_card->CefrLevel, QStringLiteral("B1"));
    cefr->setCurrentIndex(0);  // the empty item writes an empty text
    EXPECT_EQ(m_card->CefrLevel, QString());

    // Free text in a grammar box is kept as typed.
    auto* pos = qobject_cast<QComboBox*>(m_view->Field(QStringLiteral("PartOfSpeech"))->FieldContent());
    pos->setEditText(QStringLiteral("phrasal thing"));
    EXPECT_EQ(m_card->PartOfSpeech, QStringLiteral("phrasal thing"));

    // The tag is kept as the item's data, apart from the text shown, so the test both reads and
    // searches by data.
    auto* language = qobject_cast<QComboBox*>(m_view->Field(QStringLiteral("Language"))->FieldContent());
    EXPECT_EQ(language->currentData().toString(), QStringLiteral("en"));
    language->setCurrentIndex(language->findData(QStringLiteral("fr")));
    EXPECT_EQ(m_card->LanguageTag, QStringLiteral("fr"));

    // The context and its translation are edited with their highlights; what is typed goes back
    // in tagged form.
    auto* translation = qobject_cast<Components::HighlightEditBox*>(
        m_view->Field(QStringLiteral("ContextTranslation"))->FieldContent());
    ASSERT_NE(translation, nullptr);
    Components::HighlightEditBox* context = nullptr;
    // The context box is found by elimination: it is the highlight box that is not the
    // translation's. Another such box in the editor would make this choice ambiguous.
    for (auto* box : m_view->findChildren<Components::HighlightEditBox*>())
        if (box != translation) context = box;
    ASSERT_NE(context, nullptr);
    const auto typeAtEnd = [](Components::HighlightEditBox* box, const QString& text) {
        // Text typed at the end takes the format of the character before it. The cursor stands
        // after the underlined "rannte", so " weg" ends up inside the same u tag.
        QTextCursor end(box->Editor()->document());
        end.movePosition(QTextCursor::End);
        box->Editor()->setTextCursor(end);
        QTest::keyClicks(box->Editor(), text);
    };
    m_vm->SetLongContextHtml(QStringLiteral("er <u>rannte</u>"));
    EXPECT_EQ(context->Editor()->toPlainText(), QStringLiteral("er rannte"));
    typeAtEnd(context, QStringLiteral(" weg"));
    EXPECT_EQ(m_card->LongContextHtml, QStringLiteral("er <u>rannte weg</u>"));
    m_vm->SetContextTranslation(QStringLiteral("he <u>ran</u>"));
    EXPECT_EQ(translation->Editor()->toPlainText(), QStringLiteral("he ran"));
    typeAtEnd(translation, QStringLiteral(" off"));
    EXPECT_EQ(m_card->ContextTranslation, QStringLiteral("he <u>ran off</u>"));
    // Typing in one highlight box must not write into the other box's field.
    EXPECT_EQ(m_card->LongContextHtml, QStringLiteral("er <u>rannte weg</u>"));

    // The view model's changes come back into the controls; another card replaces every value.
    m_vm->SetWordTranslation(QStringLiteral("ran away"));
    EXPECT_EQ(word->text(), QStringLiteral("ran away"));
    auto other = std::make_shared<Card>();
    other->OriginalWord = QStringLiteral("chat");
    other->LanguageTag = QStringLiteral("fr");
    m_view->SetCardVM(std::make_shared<CardViewModel>(other, m_service));
    EXPECT_EQ(word->text(), QString());
    EXPECT_EQ(m_view->OriginalWordBox()->text(), QStringLiteral("chat"));
    // Clearing the controls for the new card must not be taken for an edit, or the old card would
    // lose its text here.
    EXPECT_EQ(m_card->WordTranslation, QStringLiteral("ran away"));
}

TEST_F(EditCardViewTest, ButtonsFollowTheCard) {
    EXPECT_TRUE(m_view->GenerateExplanationButton()->isEnabled());
    m_vm->SetExplanation(QStringLiteral("R"));  // the first streamed piece is enough
    EXPECT_FALSE(m_view->GenerateExplanationButton()->isEnabled());

    EXPECT_TRUE(m_view->WordAudioButton()->isEnabled());
    // The word audio button is enabled while the card is complete, and removing the definition is
    // enough to disable it.
    m_vm->SetDefinition(std::nullopt);
    EXPECT_FALSE(m_view->WordAudioButton()->isEnabled());

    // A null view model is accepted and disables the whole editor.
    m_view->SetCardVM(nullptr);
    EXPECT_FALSE(m_view->isEnabled());
}

TEST_F(EditCardViewTest, FieldFrameCollapsesAndSizesItsMarks) {
    EditCardField field;
    auto* content = new QLineEdit;
    field.SetFieldContent(content);
    // Both marks can show at the same time. Loading outranks them: it hides both and locks the
    // content until it ends.
    field.SetIsMissing(true);
    field.SetIsAiFilled(true);
    EXPECT_FALSE(field.MissingMark()->isHidden());
    EXPECT_FALSE(field.AiFilledMark()->isHidden());
    field.SetIsLoading(true);
    EXPECT_TRUE(field.MissingMark()->isHidden());
    EXPECT_TRUE(field.AiFilledMark()->isHidden());
    EXPECT_FALSE(content->isEnabled());

    field.resize(300, 120);
    // The layout gives the content its real width once the window is shown, so the size checks
    // have to wait for that.
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    ASSERT_GT(content->width(), 100);
    EXPECT_EQ(field.MissingMark()->maximumWidth(), content->width() - 2);
    EXPECT_EQ(field.ProgressBar()->maximumWidth(), content->width() - 2);
    // The marks are limited to the content's width less 2. A width of 1 would give -1, so the
    // limit has to stop at 0.
    content->setFixedWidth(1);
    // The new width reaches the marks through posted layout events, which need a turn of the event
    // loop.
    QTest::qWait(1);
    EXPECT_EQ(field.AiFilledMark()->maximumWidth(), 0);

    // The header button toggles the body and stays visible itself, since it is the way to open the
    // field again.
    field.HeaderButton()->click();
    EXPECT_TRUE(field.Body()->isHidden());
    EXPECT_FALSE(field.HeaderButton()->isHidden());
    field.HeaderButton()->click();
    EXPECT_FALSE(field.Body()->isHidden());
}

// The crop dialog over a card with a 200×100 screenshot.
class CropDialogTest : public EditCardViewTest {
protected:
    // The base fixture has already given the view a card without a screenshot. The picture is
    // added to the card directly, so the view model has to be set again for the editor to show it.
    void SetUp() override {
        EditCardViewTest::SetUp();
        Models::Resource shot;
        shot.Filename = QStringLiteral("temp_shot.png");
        shot.ResourceType = int32_t(Models::ResourceKind::Screenshot);
        shot.CropRect = QRectF(10, 20, 50, 40);
        // Saving an image does not create missing folders, so the folder has to exist first.
        QDir().mkpath(Helpers::PackageHelper::TemporaryFolderPath());
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(shot.FullPath(), "PNG"));
        m_card->Resources.push_back(shot);
        m_view->SetCardVM(m_vm);
    }
    // Needs a card with a screenshot, as the pointer is dereferenced unchecked. The reference
    // points into the card's resource list, so it must not be kept across a change to that list.
    const Models::Resource& Shot() const { return *m_card->Screencrop(); }
    // Starts the dialog's task and runs the event loop until the dialog is visible. The task is
    // stored in the fixture because it stays unfinished for as long as the dialog is open. Null
    // means that no dialog was found, which callers check before going on.
    QDialog* OpenDialog() {
        m_task.emplace(m_view->ShowCropDialogAsync());
        QDialog* dialog = nullptr;
        Lexiwand::Testing::WaitUntil([&] {
            dialog = m_view->findChild<QDialog*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
    // Looks the button up by role, so the tests do not depend on its label. Returns null if no
    // button has that role.
    QPushButton* Button(QDialog* dialog, QDialogButtonBox::ButtonRole role) const {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role) return qobject_cast<QPushButton*>(button);
        return nullptr;
    }
    // Closes the dialog with `role`'s button and waits for the editor to take the result.
    void Finish(QDialog* dialog, QDialogButtonBox::ButtonRole role) {
        // The click closes the dialog, but the editor takes the result later in the event loop, so
        // the card may be read only once the task is ready.
        Button(dialog, role)->click();
        ASSERT_TRUE(Lexiwand::Testing::WaitUntil([&] { return m_task->isReady(); }));
        // Running the finished task brings out an exception it may hold. It is moved from here,
        // and the next OpenDialog puts a new task in its place.
        Platform::RunSync(std::move(*m_task));
        // An object released with deleteLater lives until its deferred delete event is handled.
        // Sending these events now makes the following search reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(m_view->findChild<QDialog*>(), nullptr);  // the dialog is gone
    }
    // Empty until OpenDialog fills it, as tests without a dialog have no task to keep.
    std::optional<Platform::Task<void>> m_task;
};

TEST_F(CropDialogTest, SizedByTheWindowAndCloseChangesNothing) {
    struct Case {
        const char* name;
        QSize root;
        int width, cropperHeight;
        bool dark;
    };
    for (const Case& c : {Case{"low and narrow", {800, 400}, 720, 280, false},
                          Case{"tall and wide, dark", {1920, 1200}, 960, 640, true}}) {
        SCOPED_TRACE(c.name);
        // The view has no parent and is therefore its own window, so this sets the size the dialog
        // is measured against.
        m_view->resize(c.root);
        QPalette palette = m_view->palette();
        // The cropper's colours follow the lightness of the window colour, so changing the palette
        // is enough to switch to the dark case.
        palette.setColor(QPalette::Window, c.dark ? QColor(32, 32, 32) : QColor(243, 243, 243));
        m_view->setPalette(palette);
        QDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        auto* cropper = dialog->findChild<Components::ImageCropper*>();
        EXPECT_EQ(dialog->width(), c.width);
        EXPECT_EQ(cropper->height(), c.cropperHeight);
        EXPECT_EQ(cropper->MinCroppedPixelLength(), 24);
        EXPECT_EQ(cropper->Background(), c.dark ? QColor(75, 75, 75) : QColor(168, 168, 168));
        // The mask repeats the background colour with an alpha of 179 out of 255, about 70 percent
        // opaque.
        EXPECT_EQ(cropper->Mask().alpha(), 179);
        EXPECT_EQ(cropper->Mask().rgb(), cropper->Background().rgb());
        EXPECT_TRUE(Button(dialog, QDialogButtonBox::AcceptRole)->isDefault());
        EXPECT_EQ(cropper->CroppedRegion(), QRectF(10, 20, 50, 40));  // starts at the stored crop

        // Moves the region before rejecting, so a dialog that wrote its region back on close would
        // change the stored crop and fail the check.
        cropper->SetCroppedRegion({0, 0, 30, 30});
        Finish(dialog, QDialogButtonBox::RejectRole);
        EXPECT_EQ(Shot().CropRect, QRectF(10, 20, 50, 40));
        EXPECT_TRUE(m_service.queued.empty());
    }
}

TEST_F(CropDialogTest, PrimaryCropsTheCard) {
    // The stored crop is shown in the editor.
    ASSERT_TRUE(Lexiwand::Testing::WaitUntil([&] { return m_view->Screenshot()->Image().size() == QSize(50, 40); }));
    QDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // The fractions are deliberate. The card keeps 5.7 and 30.9 in memory, while the formatted
    // text cuts them to 5 and 30; rounding would have given 6 and 31.
    dialog->findChild<Components::ImageCropper*>()->SetCroppedRegion({5.7, 6.2, 30.9, 30});
    Finish(dialog, QDialogButtonBox::AcceptRole);
    EXPECT_EQ(Shot().CropRect, QRectF(5.7, 6.2, 30.9, 30));
    EXPECT_EQ(Models::Resource::FormatRect(Shot().CropRect), QStringLiteral("5,6,30,30"));  // stored whole
    EXPECT_EQ(m_service.queued.size(), 1u);
    // The editor picks up the new crop without another SetCardVM. The picture is 30 pixels wide,
    // matching the cut value and not 30.9.
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return m_view->Screenshot()->Image().size() == QSize(30, 30); }));
}

TEST_F(CropDialogTest, NothingWithoutAPicture) {
    // Without the file, and without a screenshot at all: no dialog. The editor shows the
    // placeholder rather than the picture it showed before.
    ASSERT_TRUE(Lexiwand::Testing::WaitUntil([&] { return m_view->Screenshot()->Image().size() == QSize(50, 40); }));
    QFile::remove(Shot().FullPath());
    // Deleting the file sends no signal, so setting the same view model again is what makes the
    // editor load the picture anew.
    m_view->SetCardVM(m_vm);
    // 320 by 180 is the placeholder's size, which differs from the 50 by 40 crop, so the wait
    // cannot end on the old picture.
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return m_view->Screenshot()->Image().size() == QSize(320, 180); }));
    auto task = m_view->ShowCropDialogAsync();
    // The task is ready as soon as it is returned, which shows that it did not stop to wait for a
    // dialog.
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(m_view->findChild<QDialog*>(), nullptr);
    m_card->Resources.clear();
    EXPECT_TRUE(m_view->ShowCropDialogAsync().isReady());
    EXPECT_EQ(m_view->findChild<QDialog*>(), nullptr);

    // A file that is no picture is an error for whoever asked.
    Models::Resource junk;
    // This file exists, so it gets past the case of a missing file and fails when its content is
    // read as an image.
    junk.Filename = QStringLiteral("temp_junk.png");
    junk.ResourceType = int32_t(Models::ResourceKind::Screenshot);
    QFile file(junk.FullPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("junk");
    // Closing flushes the text to disk before the editor reads the file.
    file.close();
    m_card->Resources.push_back(junk);
    // The failure travels inside the task and is thrown when the task is run, so a caller that
    // drops the task would not see it.
    EXPECT_THROW(Platform::RunSync(m_view->ShowCropDialogAsync()), Platform::InvalidData);
    EXPECT_EQ(m_view->findChild<QDialog*>(), nullptr);
    EXPECT_TRUE(m_service.queued.empty());
}

// Checks the size rule alone, without a widget. Windows 800 and 1000 wide give dialogs 80
// narrower, 720 and 920, while 1920 stops at 960. The cropper height is 280 for the lowest window,
// 500 for one 800 high and 640 for the tallest.
TEST(CropDialogSizeTest, ClampsToTheWindow) {
    struct Case {
        QSize root;
        int width, height;
    };
    for (const Case& c : {Case{{800, 400}, 720, 280}, Case{{1920, 1200}, 960, 640}, Case{{1000, 800}, 920, 500}}) {
        // The rows have no names, so the window size identifies the one that failed.
        SCOPED_TRACE(testing::Message() << c.root.width() << "x" << c.root.height());
        const CropDialogSize size = CropDialogSize::For(c.root);
        EXPECT_EQ(size.DialogWidth, c.width);
        EXPECT_EQ(size.CropperHeight, c.height);
    }
}

}  // namespace
