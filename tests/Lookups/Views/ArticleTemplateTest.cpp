/*
 * Checks how ArticleTemplate picks and reuses a view for each answer, and when its placeholder,
 * title, error and result areas show. The tests change a fake entry, whose setters notify the
 * bound template, and then read the template's widgets. Native answers end up in an
 * ArticleNativeView, text answers in a recording view made by the fixture's factory. Fields
 * written directly on the entry take effect only with the next SetEntry or Set call.
 */
#include "Lookups/Views/ArticleTemplate.h"

#include "Lookups/Rendering/ArticleNativeView.h"
#include "Lookups/Rendering/ArticleTextBlock.h"
#include "Lookups/Rendering/ArticleBuilders.h"
#include "Lookups/Rendering/ArticleFakes.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace Lexiwand::Lookups::Views {
namespace {

using namespace Testing::Articles;
using Rendering::ArticleAnswer;
using Rendering::ArticleNativeView;
using Rendering::IArticleView;

// Stands in for the web article view: records what it was asked and reports ready when told.
class RecordingWebView : public QWidget, public IArticleView {
public:
    QWidget* Widget() override { return this; }
    void SetEntry(Rendering::IArticleEntry*) override {}
    // An answer without text is recorded as "(article)", so a native article sent here by mistake
    // would show up in the list.
    void Show(const ArticleAnswer& answer) override { shown << answer.Text.value_or("(article)"); }
    void Clear() override { ++clears; }
    Platform::Event<>& Ready() override { return ready; }
    QStringList shown;
    int clears = 0;
    Platform::Event<> ready;
};

class ArticleTemplateTest : public ::testing::Test {
protected:
    ArticleTemplateTest() { entry.title = "Czech"; }

    // The template becomes the owner of each view, and webViews keeps plain pointers that are
    // valid only while the template holds them. The length of the list tells how many web views
    // were ever made.
    ArticleTemplate::ViewFactory Factory() {
        return [this] {
            auto view = std::make_unique<RecordingWebView>();
            webViews << view.get();
            return view;
        };
    }
    // The kind of an answer lies in which half is filled: an article without text here, a text
    // with a null article in Web.
    static ArticleAnswer Native(const QString& word) {
        return {MakeArticle(Section(Bs_(B(BlockRole::Headword, L(T(word)))))), {}};
    }
    static ArticleAnswer Web(const QString& text) { return {nullptr, text}; }
    // Asks for the widget's own hidden flag. isVisible would be false throughout, since the
    // template is never shown in a window.
    bool PlaceholderShown() const { return !view.LoadingPlaceholder()->isHidden(); }

    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    FakeEntry entry;
    QList<RecordingWebView*> webViews;
    // Declared last because the factory writes to webViews and the template refers to the settings
    // and the entry. It is therefore built after them and destroyed before them.
    ArticleTemplate view{std::make_shared<FolderSource>(folder.path()), settings, Factory()};
};

TEST_F(ArticleTemplateTest, KeepsOneViewPerKindAcrossAnswers) {
    entry.data = Native("one");
    view.SetEntry(&entry);
    auto* native = dynamic_cast<ArticleNativeView*>(view.CurrentView());
    ASSERT_NE(native, nullptr);
    entry.SetData(Native("two"));
    EXPECT_EQ(view.CurrentView(), native);
    EXPECT_EQ(native->Sections().front()->toPlainText(), "two");

    // The first text answer creates the web view; the second one reuses it, so the count stays at
    // 1.
    entry.SetData(Web("plain text"));
    ASSERT_EQ(webViews.size(), 1);
    EXPECT_EQ(view.CurrentView(), webViews[0]);
    entry.SetData(Web("again"));
    EXPECT_EQ(webViews.size(), 1);
    EXPECT_EQ(webViews[0]->shown, QStringList({"plain text", "again"}));

    entry.SetData(Native("three"));
    EXPECT_NE(dynamic_cast<ArticleNativeView*>(view.CurrentView()), nullptr);
    EXPECT_EQ(webViews.size(), 1);
}

TEST_F(ArticleTemplateTest, PlaceholderShowsFromANewLoadUntilTheViewIsReady) {
    view.SetEntry(&entry);
    entry.SetLoading(true);
    EXPECT_TRUE(PlaceholderShown());
    // A native view counts as ready as soon as it has its article, without any further signal.
    entry.SetData(Native("one"));
    EXPECT_FALSE(PlaceholderShown());
    auto* native = dynamic_cast<ArticleNativeView*>(view.CurrentView());

    entry.SetLoading(true);
    EXPECT_TRUE(PlaceholderShown());
    // A new load empties the old article at once, so it cannot be seen behind the placeholder.
    EXPECT_TRUE(native->Sections().empty());
    // The end of loading alone is not enough: without new data there is nothing to show yet, and
    // the placeholder stays.
    entry.SetLoading(false);
    EXPECT_TRUE(PlaceholderShown());

    entry.SetData(Web("text"));
    EXPECT_TRUE(PlaceholderShown());  // until the page is sized
    webViews[0]->ready.Raise();
    EXPECT_FALSE(PlaceholderShown());
    entry.SetLoading(true);
    EXPECT_EQ(webViews[0]->clears, 1);
    EXPECT_TRUE(PlaceholderShown());
}

TEST_F(ArticleTemplateTest, BindsTitleErrorAndEmptyAnswer) {
    int installs = 0;
    view.SetInstaller([&] {
        // The second click throws out of the installer. The template has to catch it, since an
        // exception must not leave a Qt slot; the count of 2 proves that both clicks got through.
        if (++installs == 2) throw Platform::IoError("cannot start");
    });
    view.SetEntry(&entry);
    EXPECT_EQ(view.TitleText()->text(), "Czech");
    EXPECT_FALSE(view.TitleText()->isHidden());
    EXPECT_FALSE(view.ResultArea()->isHidden());
    EXPECT_TRUE(view.ErrorArea()->isHidden());
    EXPECT_FALSE(view.ContentArea()->isHidden());
    EXPECT_TRUE(view.InstallerButton()->isHidden());

    entry.error = "The web view is missing.";
    entry.runtimeMissing = true;
    // The two assignments above are silent; this call makes the template read them.
    entry.Set("ErrorMessage");
    EXPECT_FALSE(view.ErrorArea()->isHidden());
    EXPECT_TRUE(view.ContentArea()->isHidden());
    EXPECT_EQ(view.ErrorText()->text(), "The web view is missing.");
    EXPECT_FALSE(view.InstallerButton()->isHidden());
    view.InstallerButton()->click();
    view.InstallerButton()->click();  // a failing installer is only reported
    EXPECT_EQ(installs, 2);

    // Here "und" together with an empty answer must not open the error area, although
    // runtimeMissing is still set from the step above.
    entry.error = "und";
    entry.emptyData = true;
    entry.Set("");
    EXPECT_TRUE(view.ErrorArea()->isHidden());
    EXPECT_TRUE(view.ResultArea()->isHidden());
    // The label keeps its text and is only hidden.
    EXPECT_EQ(view.TitleText()->text(), "Czech");
    EXPECT_TRUE(view.TitleText()->isHidden()) << "a dictionary without an answer shows no bare title";

    view.SetEntry(nullptr);
    EXPECT_TRUE(view.TitleText()->text().isEmpty());
}

TEST_F(ArticleTemplateTest, WithoutAWebViewTextAnswersShowNothing) {
    // An empty factory means no web view can be made. The text answer then also drops the native
    // view, and the placeholder must go although no Ready event will ever come.
    ArticleTemplate bare(std::make_shared<FolderSource>(folder.path()), settings, {});
    entry.data = Native("one");
    bare.SetEntry(&entry);
    entry.SetLoading(true);
    entry.SetData(Web("text"));
    EXPECT_EQ(bare.CurrentView(), nullptr);
    EXPECT_TRUE(bare.LoadingPlaceholder()->isHidden());
}

}  // namespace
}  // namespace Lexiwand::Lookups::Views
