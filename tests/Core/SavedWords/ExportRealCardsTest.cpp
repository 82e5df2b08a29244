// Text exports of cards built from real dictionary entries and real text (CC-CEDICT in Chinese
// manual pages, GCIDE, the Littré, WordNet), read back line by line.
#include "../../../tools/lexiwand-cards/CardCorpus.h"
#include "Core/SavedWords/Export/QuizletExporter.h"
#include "Core/SavedWords/ViewModels/ExportViewModel.h"
#include "ExportSupport.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace Lexiwand::Core::SavedWords {
namespace {

using Export::ExportKind;
using ViewModels::ExportViewModel;

class ExportRealCardsTest : public Testing::ExportFixture {
protected:
    void SetUp() override {
        if (Lexiwand::Testing::TestDataDir().isEmpty()) GTEST_SKIP() << "LEXIWAND_TESTDATA is not set";
        // Built once: reading the sources takes seconds.
        static const std::vector<Models::Card> corpus = Tools::CardCorpus::Build(600, Tools::CardCorpusSources::Default());
        for (const Models::Card& card : corpus)
            m_views.push_back(std::make_shared<ViewModels::CardViewModel>(std::make_shared<Models::Card>(card), m_service));
        ASSERT_EQ(m_views.size(), 600u);
    }
    // The file's lines; fails on a byte-order mark, a bare CR or LF, or a missing last CR LF.
    QStringList Lines(ExportKind kind) {
        ExportViewModel vm(m_settings, kind, {}, m_views);
        const QString path = Path(u"export"_qs + vm.FileExtension());
        Platform::RunSync(vm.ExportAsync(path, {}));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.startsWith("\xef\xbb\xbf"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split(u"\r\n"_qs);
        lines.removeLast();
        return lines;
    }
    std::vector<ViewModels::CardViewModelPtr> m_views;
};

TEST_F(ExportRealCardsTest, WordListHoldsEachWordAsSaved) {
    const QStringList lines = Lines(ExportKind::WordList);
    ASSERT_EQ(lines.size(), 600);
    for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], m_views[i]->Card()->OriginalWord) << i;
}

TEST_F(ExportRealCardsTest, QuizletLinesSplitIntoTermAndTranslation) {
    // Real translations carry line breaks, tabs and runs of spaces: give some cards those.
    for (size_t i = 0; i < m_views.size(); i += 3) {
        const Models::CardPtr& card = m_views[i]->Card();
        card->WordTranslation = card->Definition.value_or(QString()).left(120) + QStringLiteral("\n\t  (") + card->OriginalWord + u')';
    }
    const QStringList lines = Lines(ExportKind::QuizletLines);
    ASSERT_EQ(lines.size(), 600);
    QSet<QString> languages;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const Models::Card& card = *m_views[i]->Card();
        languages << card.LanguageTag;
        const QStringList parts = lines[i].split(u'\t');
        ASSERT_EQ(parts.size(), 2);
        EXPECT_FALSE(lines[i].contains(u'\n') || lines[i].contains(u'\r'));
        const QString term = card.DictionaryForm && !card.DictionaryForm->trimmed().isEmpty() ? *card.DictionaryForm
                                                                                            : card.OriginalWord;
        EXPECT_EQ(parts[0], Export::QuizletExporter::Flatten(term));
        EXPECT_FALSE(parts[0].isEmpty());
        EXPECT_FALSE(parts[1].contains(u"  "_qs));
        EXPECT_EQ(parts[1], parts[1].trimmed());
    }
    EXPECT_GE(languages.size(), 3) << "cards of several languages";
}

}  // namespace
}  // namespace Lexiwand::Core::SavedWords
