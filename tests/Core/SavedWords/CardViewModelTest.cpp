/*
 * Drives a CardViewModel and checks what reaches the Card it shares with the test, which property
 * names it signals and what lands in the fake service's queue. A fresh fixture for each test
 * starts from a German card that has a screenshot and word audio but no definition. The tests also
 * write to the card directly when they need a starting state that leaves no signal and no queued
 * write. Dictionary and translation answers add marks to the fields they fill, and these stay
 * until an edit, an accept or an undo takes them away.
 */
#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "FakeCardsService.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Lexiwand::Core::SavedWords;
using namespace Lexiwand::Core::SavedWords::Models;
using Lexiwand::Core::SavedWords::Testing::FakeCardsService;
using Lexiwand::Utils::Gateway::LexinookResponse;
using ViewModels::CardViewModel;

namespace {

class CardViewModelTest : public ::testing::Test {
protected:
    // The members below are already constructed when this body runs, so the view model holds this
    // same card. Filling it here bypasses the setters, which leaves the spy and the queue empty at
    // the start of each test.
    CardViewModelTest() {
        m_card->OriginalWord = QStringLiteral("Hunde");
        m_card->LanguageTag = QStringLiteral("de");
        Resource shot;
        shot.Filename = QStringLiteral("shot.jpg");
        shot.ResourceType = int32_t(ResourceKind::Screenshot);
        Resource audio;
        audio.Filename = QStringLiteral("word.mp3");
        audio.ResourceType = int32_t(ResourceKind::WordAudio);
        m_card->Resources = {shot, audio};
    }
    // Empties the spy as it reads, so a call returns just the names signalled since the previous
    // call. A test that skips a call gets the older names mixed into its next one.
    QStringList Changes() {
        QStringList names;
        for (const auto& args : m_spy) names << args[0].toString();
        m_spy.clear();
        return names;
    }
    QStringList Marks() const {
        QStringList names;
        for (AiFilledField field : m_vm.AiFilledFields()) names << AiFilledFieldName(field);
        return names;
    }

    // Declaration order matters, because members are constructed from top to bottom: the view
    // model needs the card and the service, and the spy needs the view model. Destruction runs the
    // other way round.
    FakeCardsService m_service;
    CardPtr m_card = std::make_shared<Card>();
    CardViewModel m_vm{m_card, m_service};
    QSignalSpy m_spy{&m_vm, &CardViewModel::PropertyChanged};
};

TEST_F(CardViewModelTest, EditsWriteThroughAndQueueOnlyRealChanges) {
    // These three values equal what the card already holds, including the absent definition, so
    // none of them may signal or queue anything.
    m_vm.SetOriginalWord(QStringLiteral("Hunde"));
    m_vm.SetDefinition(std::nullopt);
    m_vm.SetLanguageTag(QStringLiteral("de"));
    EXPECT_TRUE(Changes().isEmpty());
    EXPECT_TRUE(m_service.queued.empty());

    m_vm.SetDictionaryForm(QStringLiteral("Hund"));
    EXPECT_EQ(m_card->DictionaryForm, QStringLiteral("Hund"));
    EXPECT_EQ(m_vm.DisplayWord(), QStringLiteral("Hund"));
    EXPECT_NE(m_card->WordAudio(), nullptr) << "the dictionary form keeps the word audio";
    EXPECT_EQ(m_service.queued.size(), 1u);

    // Changing the original word drops the recording but leaves the screenshot, which does not
    // depend on the spelling.
    m_vm.SetOriginalWord(QStringLiteral("Hündin"));
    EXPECT_EQ(m_card->WordAudio(), nullptr) << "audio of the old word goes";
    EXPECT_NE(m_card->Screencrop(), nullptr);
    EXPECT_TRUE(Changes().contains(QStringLiteral("DisplayWordAudioPath")));

    // Puts audio back behind the view model's back, so that the language change has something to
    // remove and the queue count stays at two.
    m_card->Resources.push_back(Resource{});
    m_card->Resources.back().ResourceType = int32_t(ResourceKind::WordAudio);
    m_vm.SetLanguageTag(QStringLiteral("de-AT"));
    EXPECT_EQ(m_card->WordAudio(), nullptr);
    // The list is compared whole and in order. The earlier edits are not in it because the
    // previous Changes call drained them.
    EXPECT_EQ(Changes(), (QStringList{"LanguageTag", "DisplayWordAudioPath", "IsIncomplete", "MissingFields", "Language"}));
    EXPECT_EQ(m_service.queued.size(), 3u);
}

TEST_F(CardViewModelTest, GrammarFieldsShowTextsAndStoreKeys) {
    m_vm.SetPartOfSpeech(QStringLiteral("noun"));
    EXPECT_EQ(m_card->PartOfSpeech, QStringLiteral("PartOfSpeech_Noun"));
    EXPECT_EQ(m_vm.PartOfSpeech(), QStringLiteral("noun"));
    // Text is matched part by part between commas: "noun" turns into its key, while the unknown
    // "made up" is stored as typed.
    m_vm.SetPartOfSpeech(QStringLiteral("noun, made up"));
    EXPECT_EQ(m_card->PartOfSpeech, QStringLiteral("PartOfSpeech_Noun, made up"));
    m_vm.SetPartOfSpeech(QString());
    EXPECT_EQ(m_card->PartOfSpeech, std::nullopt);
    // Unlike the part of speech, which becomes absent, an emptied inflection is stored as an empty
    // text.
    m_vm.SetInflection(QString());
    EXPECT_EQ(m_card->Inflection, QString());
    m_vm.SetGender(QStringLiteral("masculine"));
    EXPECT_EQ(m_card->Gender, QStringLiteral("GrammaticalGender_Masculine"));
}

TEST_F(CardViewModelTest, FillRuleAndMarks) {
    // Sets up three starting states for the fill rule: an undetermined language, a translation of
    // white space alone, and an Ipa value that must survive.
    m_card->LanguageTag = QStringLiteral("und");
    m_card->WordTranslation = QStringLiteral("  ");
    m_card->Ipa = QStringLiteral("hʊnt");
    LexinookResponse answer;
    answer.Headword = QStringLiteral("Hund");
    answer.Translation = QStringLiteral("dog");
    answer.Definition = QStringLiteral("ein Haustier");
    answer.LanguageTag = QStringLiteral("de");
    answer.Ipa = QStringLiteral("other");
    // An empty text is present but blank, which differs from leaving the field unset as Gender is.
    // The first is written to the card, the second leaves the card's field absent.
    answer.Reading = QString();
    answer.PartOfSpeech = Lexiwand::Utils::Gateway::PartOfSpeech::Noun;
    answer.Synonyms = QStringList{QStringLiteral("Köter"), QStringLiteral("Wauwau")};
    answer.Inflection = {Lexiwand::Utils::Gateway::InflectionValue::Masculine};
    m_vm.ApplyDictionaryAnswer(answer, QStringLiteral("de"));

    // The values are copied out of the card when the table is built, so the rows show the state
    // right after the dictionary answer.
    const struct {
        const char* name;
        CardViewModel::Text value;
        CardViewModel::Text expected;
    } fields[] = {
        {"blank taken", m_card->DictionaryForm, QStringLiteral("Hund")},
        {"white space overwritten", m_card->WordTranslation, QStringLiteral("dog")},
        {"definition with its language", m_card->DefinitionLanguageTag, QStringLiteral("de")},
        {"value kept", m_card->Ipa, QStringLiteral("hʊnt")},
        {"blank answer written", m_card->Reading, QString()},
        {"grammar key", m_card->PartOfSpeech, QStringLiteral("PartOfSpeech_Noun")},
        {"synonyms joined", m_card->Synonyms, QStringLiteral("Köter, Wauwau")},
        {"inflection keys", m_card->Inflection, QStringLiteral("InflectionValue_Masculine")},
        {"absent stays absent", m_card->Gender, std::nullopt},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.value, f.expected);
    }
    EXPECT_EQ(m_card->LanguageTag, QStringLiteral("de")) << "an undetermined language takes the answer's";
    // Reading was written but gets no mark because its text is blank, and Ipa gets none because
    // its old value was kept. The two language tags were filled as well, yet they are not listed.
    EXPECT_EQ(Marks(), (QStringList{"DictionaryForm", "WordTranslation", "Definition", "PartOfSpeech", "Synonyms",
                                    "Inflection"}));

    m_vm.ApplyTranslation(QStringLiteral("<span>The dog barks.</span>"), QStringLiteral("en"));
    EXPECT_EQ(m_card->ContextTranslation, QStringLiteral("The dog barks."));
    EXPECT_TRUE(Marks().contains(QStringLiteral("ContextTranslation")));

    // The user's edit takes one mark away; undo clears the rest and keeps the edit.
    m_vm.SetWordTranslation(QStringLiteral("hound"));
    EXPECT_FALSE(Marks().contains(QStringLiteral("WordTranslation")));
    EXPECT_TRUE(m_vm.UndoAutofillCommand()->CanExecute());
    m_vm.UndoAutofillCommand()->Execute();
    EXPECT_TRUE(Marks().isEmpty());
    EXPECT_EQ(m_card->WordTranslation, QStringLiteral("hound"));
    // Undo returns filled fields to absent. Ipa was never filled, so it keeps its value.
    EXPECT_EQ(m_card->DictionaryForm, std::nullopt);
    EXPECT_EQ(m_card->PartOfSpeech, std::nullopt);
    EXPECT_EQ(m_card->Ipa, QStringLiteral("hʊnt"));
    EXPECT_FALSE(m_vm.HasAutofillToReview());
}

TEST_F(CardViewModelTest, AutofillCannotBeResolvedWhileFetching) {
    LexinookResponse answer;
    answer.Headword = QStringLiteral("Hund");
    // The flag goes up before the answer arrives, so both the answer and the following write count
    // as part of the fetch.
    m_vm.SetIsFetchingDictionaryData(true);
    m_vm.ApplyDictionaryAnswer(answer, QStringLiteral("de"));
    m_vm.SetDictionaryForm(QStringLiteral("written during the fetch"));
    EXPECT_EQ(Marks(), QStringList{"DictionaryForm"}) << "writes during a fetch keep marks";
    EXPECT_TRUE(m_vm.HasAutofillToReview());
    EXPECT_FALSE(m_vm.AcceptAutofillCommand()->CanExecute());
    EXPECT_FALSE(m_vm.UndoAutofillCommand()->CanExecute());
    // The spy is created after the fetch has started, so it counts just the one signal sent when
    // the fetch ends.
    QSignalSpy canExecute(m_vm.AcceptAutofillCommand(), &Lexiwand::Platform::RelayCommand::CanExecuteChanged);
    m_vm.SetIsFetchingDictionaryData(false);
    EXPECT_EQ(canExecute.count(), 1);
    // Accepting removes the marks and leaves the values alone, where undo would have cleared them.
    m_vm.AcceptAutofillCommand()->Execute();
    EXPECT_TRUE(Marks().isEmpty());
    EXPECT_EQ(m_card->DictionaryForm, QStringLiteral("written during the fetch"));
}

TEST_F(CardViewModelTest, CropsNeedAScreenshot) {
    m_vm.SetCrop(QRectF(1, 2, 3, 4));
    EXPECT_EQ(m_vm.ImgCropRect(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(m_service.queued.size(), 1u);
    // With the screenshot gone there is nowhere to store a crop: the second SetCrop queues
    // nothing, the rectangle reads as absent and the path falls back to a placeholder picture.
    m_card->Resources.clear();
    m_vm.SetCrop(QRectF(5, 6, 7, 8));
    EXPECT_EQ(m_service.queued.size(), 1u);
    EXPECT_EQ(m_vm.ImgCropRect(), std::nullopt);
    EXPECT_TRUE(m_vm.ImgPath().endsWith(QStringLiteral("/Assets/Images/image-loading-failed.png")));
}

}  // namespace
