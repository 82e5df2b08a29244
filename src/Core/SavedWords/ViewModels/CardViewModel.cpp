/*
 * Carries edits and fetched answers into the shared Card and tells the views what changed. A
 * setter compares, writes, announces its own name, then drops audio that no longer fits, announces
 * derived values and queues the save; an unchanged value stops at the comparison. Answers go
 * through the same setters, with the autofill mark added after the write so that the setter's own
 * announcement cannot remove it. The marks and the two fetch flags together decide whether accept
 * and undo are enabled, so a change to either announces the autofill state again.
 */
#include "Core/SavedWords/ViewModels/CardViewModel.h"

#include "Components/HighlightedText.h"
#include "Core/SavedWords/Models/LanguageTags.h"
#include "Helpers/PackageHelper.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Lexiwand::Core::SavedWords::ViewModels {

using Models::AiFilledField;
using Models::GrammarTerms;
using Models::ResourceKind;

namespace {
// An absent text and one of only whitespace count the same here, although SetText treats them as
// different values.
bool IsBlank(const CardViewModel::Text& text) { return !text || text->trimmed().isEmpty(); }

// Turns an empty string into an absent one. Whitespace is kept as a value, but Fill will not mark
// it.
CardViewModel::Text NonEmpty(const QString& text) {
    return text.isEmpty() ? CardViewModel::Text() : CardViewModel::Text(text);
}

// One line per character part: "学 (xué): to learn".
CardViewModel::Text PartsText(const QList<Utils::Gateway::LexinookPart>& parts) {
    QStringList lines;
    for (const auto& part : parts) {
        QString line = part.Text;
        // Reading and meaning are each left out with their punctuation when empty: without a
        // reading the line is "学: to learn", without a meaning "学 (xué)".
        if (!part.Reading.isEmpty()) line += QStringLiteral(" (") + part.Reading + u')';
        if (!part.Meaning.isEmpty()) line += QStringLiteral(": ") + part.Meaning;
        lines << line;
    }
    return lines.isEmpty() ? CardViewModel::Text() : CardViewModel::Text(lines.join(u'\n'));
}

// Builds a key from type and member name: "PartOfSpeech" with a member called Noun gives
// "PartOfSpeech_Noun". No value gives an absent text, not a key with an empty end.
template <typename Enum>
CardViewModel::Text GrammarKey(const QString& typeName, const std::optional<Enum>& value) {
    if (!value) return std::nullopt;
    return typeName + u'_' + Utils::Gateway::EnumMemberName(*value);
}

// Builds the same kind of key for each list entry, in list order, and leaves the separator to
// GrammarTerms::Join.
template <typename Enum>
CardViewModel::Text GrammarKeys(const QString& typeName, const QList<Enum>& values) {
    QStringList keys;
    for (Enum value : values) keys << typeName + u'_' + Utils::Gateway::EnumMemberName(value);
    return GrammarTerms::Join(keys);
}
}  // namespace

CardViewModel::CardViewModel(Models::CardPtr card, Models::ICardsService& service, QObject* parent)
    : ObservableObject(parent), m_card(std::move(card)), m_service(service) {}

// The name doubles as the lookup key for the mark, so a setter must pass the exact name that
// ParseAiFilledField knows. The early return keeps marks during a fetch, when writes come from the
// answer. Erasing returns 0 for an unmarked field, so ordinary edits do not announce the autofill
// state.
void CardViewModel::RaisePropertyChanged(const QString& name) {
    OnPropertyChanged(name);
    if (IsFetching()) return;
    const auto field = Models::ParseAiFilledField(name);
    if (field && m_aiFilled.erase(*field) > 0) NotifyAiFilledChanged();
}

void CardViewModel::Queue() { m_service.UpdateCardDebounced(m_card); }

// Returns whether the value changed and leaves queueing to the caller, which may have resources to
// remove and derived values to announce first. Absent and empty differ here, so going from one to
// the other counts as a change.
bool CardViewModel::SetText(Text Models::Card::*member, const Text& value, const QString& name) {
    if ((*m_card).*member == value) return false;
    (*m_card).*member = value;
    RaisePropertyChanged(name);
    return true;
}

bool CardViewModel::SetString(QString Models::Card::*member, const QString& value, const QString& name) {
    if ((*m_card).*member == value) return false;
    (*m_card).*member = value;
    RaisePropertyChanged(name);
    return true;
}

// Removes the first resource of this kind from the card's list and reports whether there was one,
// so callers can skip needless announcements. It invalidates iterators and pointers into the list.
bool CardViewModel::RemoveResource(ResourceKind kind) {
    auto& resources = m_card->Resources;
    auto it = std::find_if(resources.begin(), resources.end(),
                           [kind](const Models::Resource& r) { return r.ResourceType == int32_t(kind); });
    if (it == resources.end()) return false;
    resources.erase(it);
    return true;
}

void CardViewModel::NotifyCompletenessChanged() {
    OnPropertyChanged(QStringLiteral("IsIncomplete"));
    OnPropertyChanged(QStringLiteral("MissingFields"));
    // Commands are created on first request, so the pointer stays null until a view has asked for
    // this one.
    if (m_fetchMissingDataCommand) m_fetchMissingDataCommand->NotifyCanExecuteChanged();
}

// Must run after every change to the marks or the fetch flags, as both properties and both
// commands' enabled states are computed from them.
void CardViewModel::NotifyAiFilledChanged() {
    OnPropertyChanged(QStringLiteral("AiFilledFields"));
    OnPropertyChanged(QStringLiteral("HasAutofillToReview"));
    if (m_acceptAutofillCommand) m_acceptAutofillCommand->NotifyCanExecuteChanged();
    if (m_undoAutofillCommand) m_undoAutofillCommand->NotifyCanExecuteChanged();
}

void CardViewModel::SetOriginalWord(const QString& value) {
    if (!SetString(&Models::Card::OriginalWord, value, QStringLiteral("OriginalWord"))) return;
    // Audio of the old word would be wrong now.
    if (RemoveResource(ResourceKind::WordAudio)) {
        OnPropertyChanged(QStringLiteral("DisplayWordAudioPath"));
        NotifyCompletenessChanged();
    }
    // Announced even when a dictionary form hides the original word; DisplayWord then simply
    // returns the same text.
    OnPropertyChanged(QStringLiteral("DisplayWord"));
    Queue();
}

void CardViewModel::SetLongContextHtml(const QString& value) {
    // The card recomputes its plain context when the HTML differs from the cached one.
    if (SetString(&Models::Card::LongContextHtml, value, QStringLiteral("LongContextHtml"))) Queue();
}

void CardViewModel::SetLanguageTag(const QString& value) {
    if (!SetString(&Models::Card::LanguageTag, value, QStringLiteral("LanguageTag"))) return;
    // Audio made for the previous language no longer fits the word.
    if (RemoveResource(ResourceKind::WordAudio)) OnPropertyChanged(QStringLiteral("DisplayWordAudioPath"));
    NotifyCompletenessChanged();
    OnPropertyChanged(QStringLiteral("Language"));
    Queue();
}

void CardViewModel::SetExecutableName(const QString& value) {
    if (SetString(&Models::Card::ExecutableName, value, QStringLiteral("ExecutableName"))) Queue();
}

void CardViewModel::SetWindowTitle(const QString& value) {
    if (SetString(&Models::Card::WindowTitle, value, QStringLiteral("WindowTitle"))) Queue();
}

void CardViewModel::SetDictionaryForm(const Text& value) {
    if (!SetText(&Models::Card::DictionaryForm, value, QStringLiteral("DictionaryForm"))) return;
    // DisplayWord prefers this field, so the shown word may switch to it or back to the original
    // word.
    OnPropertyChanged(QStringLiteral("DisplayWord"));
    NotifyCompletenessChanged();
    Queue();
}

void CardViewModel::SetDefinition(const Text& value) {
    if (!SetText(&Models::Card::Definition, value, QStringLiteral("Definition"))) return;
    // The audio belongs to the old text. The result is not needed, as the new definition itself
    // can change completeness.
    RemoveResource(ResourceKind::DefinitionAudio);
    NotifyCompletenessChanged();
    Queue();
}

void CardViewModel::SetDefinitionLanguageTag(const Text& value) {
    if (!SetText(&Models::Card::DefinitionLanguageTag, value, QStringLiteral("DefinitionLanguageTag"))) return;
    // The definition's text is unchanged here, so completeness is announced only if audio was
    // really dropped.
    if (RemoveResource(ResourceKind::DefinitionAudio)) NotifyCompletenessChanged();
    Queue();
}

void CardViewModel::SetContextTranslation(const Text& value) {
    if (!SetText(&Models::Card::ContextTranslation, value, QStringLiteral("ContextTranslation"))) return;
    NotifyCompletenessChanged();
    Queue();
}

CardViewModel::Text CardViewModel::PartOfSpeech() const { return GrammarTerms::Localize(m_card->PartOfSpeech); }
CardViewModel::Text CardViewModel::Gender() const { return GrammarTerms::Localize(m_card->Gender); }
CardViewModel::Text CardViewModel::Inflection() const { return GrammarTerms::Localize(m_card->Inflection); }
CardViewModel::Text CardViewModel::UsageLabels() const { return GrammarTerms::Localize(m_card->UsageLabels); }

// Converts the shown text to its stored form before comparing, so display text that tokenizes to
// what the card already holds neither announces nor queues. With `emptyIsNothing` an empty result
// is stored as absent; inflection and usage labels pass false and keep it as an empty text.
void CardViewModel::SetGrammar(Text Models::Card::*member, const GrammarTerms& vocabulary, const Text& display,
                               bool emptyIsNothing, const QString& name) {
    Text stored = vocabulary.Tokenize(display);
    if (emptyIsNothing && stored && stored->isEmpty()) stored.reset();
    if (SetText(member, stored, name)) Queue();
}

void CardViewModel::SetPartOfSpeech(const Text& display) {
    SetGrammar(&Models::Card::PartOfSpeech, GrammarTerms::PartOfSpeech, display, true, QStringLiteral("PartOfSpeech"));
}
void CardViewModel::SetGender(const Text& display) {
    SetGrammar(&Models::Card::Gender, GrammarTerms::Gender, display, true, QStringLiteral("Gender"));
}
void CardViewModel::SetInflection(const Text& display) {
    SetGrammar(&Models::Card::Inflection, GrammarTerms::Inflection, display, false, QStringLiteral("Inflection"));
}
void CardViewModel::SetUsageLabels(const Text& display) {
    SetGrammar(&Models::Card::UsageLabels, GrammarTerms::UsageLabels, display, false, QStringLiteral("UsageLabels"));
}

QString CardViewModel::DisplayWord() const {
    return IsBlank(m_card->DictionaryForm) ? m_card->OriginalWord : *m_card->DictionaryForm;
}

int CardViewModel::RepeatCount() const { return m_service.Repeats().CountOf(*m_card); }

// Looks the entry up by the written-language form of the tag, not the raw tag, and returns null
// when the service lists no match. Callers must handle that null.
Models::CardLanguagePtr CardViewModel::Language() const {
    const QString tag = Models::LanguageTags::ToWrittenLanguageTag(m_card->LanguageTag);
    for (const auto& language : m_service.Languages())
        if (language->Tag == tag) return language;
    return nullptr;
}

// The placeholder stands in for a missing screenshot resource; whether the file exists is not
// checked here.
QString CardViewModel::ImgPath() const {
    if (const Models::Resource* shot = m_card->Screencrop()) return shot->FullPath();
    return PlaceholderImagePath();
}

QString CardViewModel::PlaceholderImagePath() {
    return Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/Images/image-loading-failed.png");
}

// No value means either no screenshot or one without a crop.
std::optional<QRectF> CardViewModel::ImgCropRect() const {
    const Models::Resource* shot = m_card->Screencrop();
    return shot ? shot->CropRect : std::nullopt;
}

CardViewModel::Text CardViewModel::DisplayWordAudioPath() const {
    const Models::Resource* audio = m_card->WordAudio();
    if (!audio) return std::nullopt;
    const QString path = audio->FullPath();
    // The file is checked on every call, so the path becomes absent once the file is gone, even
    // while the card still lists the resource.
    return !path.isEmpty() && QFileInfo::exists(path) ? Text(path) : std::nullopt;
}

void CardViewModel::AcceptAutofill() {
    if (m_aiFilled.empty()) return;
    m_aiFilled.clear();
    NotifyAiFilledChanged();
}

void CardViewModel::UndoAutofill() {
    // The marks are taken out first: the setters below then find none to erase, so the loop walks
    // a stable copy and the autofill state is announced once at the end. With three marked fields
    // that is one announcement instead of three.
    const std::set<AiFilledField> filled = std::exchange(m_aiFilled, {});
    for (AiFilledField field : filled) {
        // Going through the setters also removes dependent audio and queues the save. No earlier
        // text is kept, so each field ends up absent, and language tags carry no mark and stay as
        // they were filled. A new AiFilledField needs a case here, or undo would drop its mark and
        // leave its value.
        switch (field) {
        case AiFilledField::DictionaryForm: SetDictionaryForm(std::nullopt); break;
        case AiFilledField::WordTranslation: SetWordTranslation(std::nullopt); break;
        case AiFilledField::Definition: SetDefinition(std::nullopt); break;
        case AiFilledField::ContextTranslation: SetContextTranslation(std::nullopt); break;
        case AiFilledField::Ipa: SetIpa(std::nullopt); break;
        case AiFilledField::Reading: SetReading(std::nullopt); break;
        case AiFilledField::PartOfSpeech: SetPartOfSpeech(std::nullopt); break;
        case AiFilledField::Gender: SetGender(std::nullopt); break;
        case AiFilledField::Article: SetArticle(std::nullopt); break;
        case AiFilledField::Forms: SetForms(std::nullopt); break;
        case AiFilledField::CefrLevel: SetCefrLevel(std::nullopt); break;
        case AiFilledField::Synonyms: SetSynonyms(std::nullopt); break;
        case AiFilledField::Transliteration: SetTransliteration(std::nullopt); break;
        case AiFilledField::Inflection: SetInflection(std::nullopt); break;
        case AiFilledField::Parts: SetParts(std::nullopt); break;
        case AiFilledField::UsageLabels: SetUsageLabels(std::nullopt); break;
        }
    }
    NotifyAiFilledChanged();
}

// Writes even a blank value, so a field holding only spaces becomes absent when the answer has
// nothing, but marks only real text. The mark is inserted after the write because outside a fetch
// the setter's announcement would erase it. The caller must announce the autofill state
// afterwards.
template <typename Set>
void CardViewModel::Fill(const Text& current, const Text& value, AiFilledField field, Set set) {
    if (!IsBlank(current)) return;
    (this->*set)(value);
    if (!IsBlank(value)) m_aiFilled.insert(field);
}

void CardViewModel::ApplyDictionaryAnswer(const Utils::Gateway::LexinookResponse& answer,
                                          const QString& definitionLanguageTag) {
    Fill(DictionaryForm(), NonEmpty(answer.Headword), AiFilledField::DictionaryForm, &CardViewModel::SetDictionaryForm);
    Fill(WordTranslation(), NonEmpty(answer.Translation), AiFilledField::WordTranslation,
         &CardViewModel::SetWordTranslation);
    // Checked before the fill, since afterwards the definition may no longer be blank. The tag is
    // replaced only along with the definition, so a definition the user wrote keeps its own
    // language.
    if (IsBlank(Definition())) {
        Fill(Definition(), NonEmpty(answer.Definition), AiFilledField::Definition, &CardViewModel::SetDefinition);
        SetDefinitionLanguageTag(definitionLanguageTag);
    }
    // "und" is the standard tag for an undetermined language, so it is replaced like an empty one;
    // a known language is kept.
    if (m_card->LanguageTag.isEmpty() || m_card->LanguageTag == u"und") SetLanguageTag(answer.LanguageTag);
    Fill(Ipa(), answer.Ipa, AiFilledField::Ipa, &CardViewModel::SetIpa);
    Fill(Reading(), answer.Reading, AiFilledField::Reading, &CardViewModel::SetReading);
    // The getter's localised text serves only to test for blankness. The key goes through the same
    // setter as typed text and so passes through Tokenize.
    Fill(PartOfSpeech(), GrammarKey(QStringLiteral("PartOfSpeech"), answer.PartOfSpeech), AiFilledField::PartOfSpeech,
         &CardViewModel::SetPartOfSpeech);
    Fill(Gender(), GrammarKey(QStringLiteral("GrammaticalGender"), answer.Gender), AiFilledField::Gender,
         &CardViewModel::SetGender);
    Fill(Article(), answer.Article, AiFilledField::Article, &CardViewModel::SetArticle);
    Fill(Forms(), answer.Forms, AiFilledField::Forms, &CardViewModel::SetForms);
    Fill(Parts(), PartsText(answer.Parts), AiFilledField::Parts, &CardViewModel::SetParts);
    Fill(CefrLevel(),
         answer.CefrLevel ? Text(Utils::Gateway::EnumMemberName(*answer.CefrLevel)) : std::nullopt,
         AiFilledField::CefrLevel, &CardViewModel::SetCefrLevel);
    // An absent list and an empty one both give no text; "big" and "large" become "big, large".
    Fill(Synonyms(), answer.Synonyms && !answer.Synonyms->isEmpty() ? Text(answer.Synonyms->join(QStringLiteral(", "))) : std::nullopt,
         AiFilledField::Synonyms, &CardViewModel::SetSynonyms);
    Fill(Transliteration(), answer.Transliteration, AiFilledField::Transliteration, &CardViewModel::SetTransliteration);
    Fill(Inflection(), GrammarKeys(QStringLiteral("InflectionValue"), answer.Inflection), AiFilledField::Inflection,
         &CardViewModel::SetInflection);
    Fill(UsageLabels(), GrammarKeys(QStringLiteral("UsageLabel"), answer.Labels), AiFilledField::UsageLabels,
         &CardViewModel::SetUsageLabels);
    Queue();
    // Fill adds marks silently, so one announcement covers the whole answer.
    NotifyAiFilledChanged();
}

// Unlike Fill, this overwrites an existing translation. The mark is added after the setter for the
// same reason as in Fill, and blank text gets none.
void CardViewModel::ApplyTranslation(const QString& translation, const QString& languageTag) {
    const QString text = Components::HighlightedText::TranslationForCard(translation);
    SetContextTranslation(text);
    if (!text.trimmed().isEmpty()) m_aiFilled.insert(AiFilledField::ContextTranslation);
    SetTranslationLanguageTag(languageTag);
    Queue();
    NotifyAiFilledChanged();
}

void CardViewModel::SetErrorMessage(const Text& value) {
    if (m_errorMessage == value) return;
    m_errorMessage = value;
    OnPropertyChanged(QStringLiteral("ErrorMessage"));
}

void CardViewModel::SetIsQuotaReached(bool value) {
    if (m_isQuotaReached == value) return;
    m_isQuotaReached = value;
    OnPropertyChanged(QStringLiteral("IsQuotaReached"));
}

void CardViewModel::SetIsFetchingDictionaryData(bool value) {
    if (m_isFetchingDictionaryData == value) return;
    m_isFetchingDictionaryData = value;
    OnPropertyChanged(QStringLiteral("IsFetchingDictionaryData"));
    // A running fetch alone makes HasAutofillToReview true and blocks accept and undo, so both its
    // start and its end must be announced. If the translation is still being fetched when this
    // flag clears, they stay blocked.
    NotifyAiFilledChanged();
}

void CardViewModel::SetIsFetchingTranslation(bool value) {
    if (m_isFetchingTranslation == value) return;
    m_isFetchingTranslation = value;
    OnPropertyChanged(QStringLiteral("IsFetchingTranslation"));
    NotifyAiFilledChanged();
}

void CardViewModel::SetSearchMatch(std::shared_ptr<const Search::CardMatch> match) {
    // Compares pointers, not contents: a new match object is announced even if it equals the old
    // one.
    if (m_searchMatch == match) return;
    m_searchMatch = std::move(match);
    OnPropertyChanged(QStringLiteral("SearchMatch"));
}

// Writes into the card's own resource, so the crop is saved with the card. There is no comparison
// with the old crop; setting the same region again announces and queues again.
void CardViewModel::SetCrop(const QRectF& region) {
    auto shot = std::find_if(m_card->Resources.begin(), m_card->Resources.end(), [](const Models::Resource& r) {
        return r.ResourceType == int32_t(ResourceKind::Screenshot);
    });
    if (shot == m_card->Resources.end()) return;
    shot->CropRect = region;
    OnPropertyChanged(QStringLiteral("ImgCropRect"));
    Queue();
}

void CardViewModel::OpenImage() const {
    const QString path = ImgPath();
    // A plain path is not a URL; fromLocalFile adds the file scheme that openUrl needs.
    if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Created on first use with the view model as its QObject parent, which deletes it. Its enabled
// state follows CanResolveAutofill and is refreshed by NotifyAiFilledChanged.
Platform::RelayCommand* CardViewModel::AcceptAutofillCommand() {
    if (!m_acceptAutofillCommand)
        m_acceptAutofillCommand =
            new Platform::RelayCommand([this] { AcceptAutofill(); }, [this] { return CanResolveAutofill(); }, this);
    return m_acceptAutofillCommand;
}

Platform::RelayCommand* CardViewModel::UndoAutofillCommand() {
    if (!m_undoAutofillCommand)
        m_undoAutofillCommand =
            new Platform::RelayCommand([this] { UndoAutofill(); }, [this] { return CanResolveAutofill(); }, this);
    return m_undoAutofillCommand;
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
