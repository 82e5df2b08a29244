/*
 * Shows one gateway dictionary answer as a card of labels and streams an explanation into it on
 * request. Entry changes arrive through m_bindings, whose callbacks refill the answer, the context
 * and the source caption, while a change of language settings goes to RefreshLanguages alone. The
 * explain button starts a coroutine that appends pieces to m_explanation and, once the stream has
 * ended, stores the text in the entry and in a matching saved card. m_explainSource marks the
 * current run: a new click, new data and the destructor all go through CancelExplain, and the
 * coroutine compares its own source with the member before it touches the busy controls.
 */
#include "Lookups/Views/LexinookTemplate.h"

#include "Components/CefrBadge.h"
#include "Components/HighlightedTextBlock.h"
#include "Components/SpoilerTextBlock.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"
#include "Services/CardsService.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Lookups::Views {

using Utils::Gateway::EnumMemberName;
using Utils::Gateway::InflectionValue;

namespace {

QString Text(const QString& key) { return Platform::AppHandles::ResourceLoader().GetString(key); }

// The format is fixed because QLabel guesses it by default: a gateway text such as "<b>x</b>"
// would be rendered as markup instead of being shown letter by letter.
QLabel* PlainLabel(QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

// An absent text and an empty one both hide the label, so the layout closes the gap instead of
// keeping a blank row.
void ShowText(QLabel* label, const std::optional<QString>& text) {
    label->setText(text.value_or(QString()));
    label->setVisible(text && !text->isEmpty());
}

Qt::LayoutDirection DirectionOf(const QString& tag) {
    return IsRightToLeftLanguage(tag) ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace

LexinookTemplate::LexinookTemplate(Core::Settings::SettingsController& settings, QWidget* parent)
    : BaseTemplate(settings, parent), m_settings(settings) {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* headRow = new QHBoxLayout();
    m_headword = PlainLabel(content, QStringLiteral("font-size: 150%; font-weight: 600;"));
    m_badge = new Components::CefrBadge(content);
    headRow->addWidget(m_headword, 1);
    headRow->addWidget(m_badge);
    layout->addLayout(headRow);
    m_lemma = PlainLabel(content);
    m_transcription = PlainLabel(content, QStringLiteral("color: gray;"));
    m_reading = PlainLabel(content, QStringLiteral("color: gray;"));
    m_tags = PlainLabel(content, QStringLiteral("color: #5b5b9f;"));
    m_definition = PlainLabel(content);
    m_translation = new Components::SpoilerTextBlock(content);
    m_synonyms = PlainLabel(content);
    m_parts = PlainLabel(content);
    m_context = new Components::HighlightedTextBlock(content);
    m_source = PlainLabel(content, QStringLiteral("color: gray; font-size: 85%;"));
    m_explainButton = new QPushButton(Text(QStringLiteral("LexinookTemplate_Explain")), content);
    m_progress = new QProgressBar(content);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, which suits a stream
    // of unknown length.
    m_progress->setRange(0, 0);
    m_progress->setMaximumHeight(6);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_explanation = PlainLabel(content);
    m_explanation->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{m_lemma, m_transcription, m_reading, m_tags, m_definition,
                                                      m_translation, m_synonyms, m_parts, m_context, m_source,
                                                      m_explainButton, m_progress, m_explanation})
        layout->addWidget(w);
    SetContent(content);
    connect(m_explainButton, &QPushButton::clicked, this, &LexinookTemplate::ExplainButton_Click);

    // A new answer makes the old explanation stale. The reset also cancels a run still streaming,
    // whose next piece would otherwise land under the new word.
    m_bindings.Add({"LexinookData", "Data"}, [this] {
        ResetExplanation();
        RefreshAnswer();
    });
    m_bindings.Add({"ContextHtml"}, [this] { m_context->SetText(Entry() ? Entry()->ContextHtml() : QString()); });
    m_bindings.Add({"WindowTitle"}, [this] { ShowText(m_source, Entry() ? std::optional(Entry()->WindowTitle()) : std::nullopt); });
    m_settingsSubscription = m_settings.PropertyChanged().Subscribe([this](const QString& name) {
        if (name == QLatin1String("SelectedLexinookTranslationLanguage") || name == QLatin1String("LexinookHideTranslations") ||
            name == QLatin1String("QXDefinitionLanguage"))
            RefreshLanguages();
    });
    // There is no entry yet. The callbacks above test Entry() before they read from it, so they
    // can run in this state.
    m_bindings.Attach(nullptr);
}

// The run keeps its own reference to the source, so dropping the member here does not free it
// while the coroutine is suspended.
LexinookTemplate::~LexinookTemplate() { CancelExplain(); }

// The base takes the entry first because the callbacks read it through Entry(): once attached,
// they must find the new entry there and not the previous one.
void LexinookTemplate::SetEntry(ViewModels::DictionaryEntryPtr entry) {
    BaseTemplate::SetEntry(entry);
    m_bindings.Attach(entry.get());
}

// One pass serves both a present and a missing answer. Without one, the texts become empty and the
// optional lines are hidden, so nothing of the previous word stays on the card.
void LexinookTemplate::RefreshAnswer() {
    const auto data = Entry() ? Entry()->LexinookData() : nullptr;
    const Utils::Gateway::LexinookResponse* answer = data ? &data->LexinookResponse : nullptr;
    const QString headword = answer ? answer->Headword : QString();
    const QString displayForm = answer ? answer->DisplayForm : QString();
    // The article is joined for display only: "der" and "Hund" show as "der Hund", while the
    // tooltip and the comparison with the display form use the bare headword.
    const QString article = answer && answer->Article ? *answer->Article + u' ' : QString();
    m_headword->setText(article + headword);
    m_headword->setToolTip(FormatListenTo(headword));
    m_lemma->setText(displayForm);
    m_lemma->setToolTip(FormatListenTo(displayForm));
    m_lemma->setVisible(IsLemmaDifferent(displayForm, headword));
    // Collecting first and joining afterwards keeps the separator out when just one of the two is
    // there: both give "a · b", one gives "a".
    QStringList transcription;
    if (answer && answer->Ipa && !answer->Ipa->isEmpty()) transcription << *answer->Ipa;
    if (answer && answer->Transliteration && !answer->Transliteration->isEmpty()) transcription << *answer->Transliteration;
    m_transcription->setText(transcription.join(QStringLiteral(" · ")));
    m_transcription->setVisible(answer && HasIpaOrTransliteration(answer->Ipa, answer->Transliteration));
    ShowText(m_reading, answer ? answer->Reading : std::nullopt);
    const QStringList tags = GetTags(answer);
    m_tags->setText(tags.join(QStringLiteral(" · ")));
    m_tags->setVisible(!tags.isEmpty());
    if (answer && answer->CefrLevel) m_badge->SetLevel(*answer->CefrLevel);
    else m_badge->SetLevel(std::monostate{});
    ShowText(m_definition, answer ? std::optional(answer->Definition) : std::nullopt);
    m_translation->SetText(answer ? answer->Translation : QString());
    const QString synonyms = answer ? FormatSynonyms(answer->Synonyms, answer->LanguageTag) : QString();
    ShowText(m_synonyms, synonyms);
    // Each part becomes one line. Text "A" with reading "b" and meaning "c" gives "A (b): c";
    // without a reading it is "A: c", and without either just "A".
    QStringList parts;
    if (answer)
        for (const auto& part : answer->Parts)
            parts << (part.Reading.isEmpty() ? part.Text : part.Text + QStringLiteral(" (") + part.Reading + u')') +
                         (part.Meaning.isEmpty() ? QString() : QStringLiteral(": ") + part.Meaning);
    ShowText(m_parts, parts.join(u'\n'));
    const Qt::LayoutDirection direction = DirectionOf(answer ? answer->LanguageTag : QString());
    m_headword->setLayoutDirection(direction);
    m_headword->setAlignment(direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    RefreshLanguages();
}

// Runs at the end of RefreshAnswer and also alone when one of the watched settings changes. The
// second way does not touch the explanation, so a stream in progress goes on. The direction of the
// translation follows the chosen target language, not the language tag of the answer, which
// governs the headword.
void LexinookTemplate::RefreshLanguages() {
    m_translation->SetIsContentHidden(m_settings.LexinookHideTranslations());
    m_translation->setLayoutDirection(DirectionOf(m_settings.SelectedLexinookTranslationLanguage().LanguageTag()));
    const bool rtlDefinition = IsRightToLeftLanguage(m_settings.QXDefinitionLanguage().LanguageTag());
    m_definition->setAlignment(rtlDefinition ? Qt::AlignRight : Qt::AlignLeft);
}

// Decides whether the display form gets a line of its own. "Hunde" against "Hund" does, "HUND"
// against "Hund" does not, and an empty string on either side counts as no difference.
bool LexinookTemplate::IsLemmaDifferent(const QString& displayForm, const QString& headword) {
    return !displayForm.isEmpty() && !headword.isEmpty() && displayForm.compare(headword, Qt::CaseInsensitive) != 0;
}

// Must accept the same cases as the two tests that fill the transcription list in RefreshAnswer;
// if they drift apart, the line shows up empty or hides a text it has.
bool LexinookTemplate::HasIpaOrTransliteration(const std::optional<QString>& ipa,
                                               const std::optional<QString>& transliteration) {
    return (ipa && !ipa->isEmpty()) || (transliteration && !transliteration->isEmpty());
}

QStringList LexinookTemplate::GetTags(const Utils::Gateway::LexinookResponse* answer) {
    QStringList tags;
    if (!answer) return tags;
    // The resource key is built from the type and the member name: "InflectionValue" with "Neuter"
    // looks up "InflectionValue_Neuter". Each new enum member therefore needs a string under such
    // a key. An empty member name adds no tag.
    const auto add = [&](const char* type, const QString& member) {
        if (!member.isEmpty()) tags << Text(QString::fromLatin1(type) + u'_' + member);
    };
    if (answer->PartOfSpeech) add("PartOfSpeech", EnumMemberName(*answer->PartOfSpeech));
    if (answer->Gender) add("GrammaticalGender", EnumMemberName(*answer->Gender));
    for (InflectionValue value : answer->Inflection) {
        const bool genderMember =
            value == InflectionValue::Masculine || value == InflectionValue::Feminine || value == InflectionValue::Neuter;
        // With a gender present, its tag has been added above, and a gender among the inflections
        // would say the same thing twice. Inflections of other kinds still get through.
        if (genderMember && answer->Gender) continue;
        add("InflectionValue", EnumMemberName(value));
    }
    for (auto label : answer->Labels) add("UsageLabel", EnumMemberName(label));
    return tags;
}

// The tag is compared by prefix, so "zh-Hant" and "ja-JP" are matched as well as the bare codes.
// The Chinese and Japanese mark is joined without a space, the other two separators carry one: "a"
// and "b" become "a, b" in the default case.
QString LexinookTemplate::FormatSynonyms(const std::optional<QStringList>& synonyms, const QString& languageTag) {
    if (!synonyms || synonyms->isEmpty()) return QString();
    for (const char* prefix : {"zh", "ja"})
        if (languageTag.startsWith(QLatin1String(prefix))) return synonyms->join(QStringLiteral("、"));
    for (const char* prefix : {"ar", "fa", "ur"})
        if (languageTag.startsWith(QLatin1String(prefix))) return synonyms->join(QStringLiteral("، "));
    return synonyms->join(QStringLiteral(", "));
}

// An empty text gives an empty tooltip, which Qt does not show, rather than the format with a gap
// in it.
QString LexinookTemplate::FormatListenTo(const QString& text) {
    if (text.isEmpty()) return QString();
    return Platform::Format(Text(QStringLiteral("LexinookTemplate_ListenToAudioFormat")), text);
}

// ---- explanation ----

void LexinookTemplate::CancelExplain() {
    // After the reset the member no longer equals the source held by the cancelled run, so that
    // run fails the comparison at its end and leaves the button and the progress bar alone.
    if (m_explainSource) m_explainSource->Cancel();
    m_explainSource.reset();
}

// Brings the card back to the state before a click. It serves new data as well as a failed run;
// the failed run has to put its source back afterwards, because the cancel here drops it.
void LexinookTemplate::ResetExplanation() {
    CancelExplain();
    m_explanation->clear();
    m_explanation->hide();
    m_explainButton->show();
    m_explainButton->setEnabled(true);
    m_progress->hide();
}

void LexinookTemplate::AppendExplanation(const QString& piece) {
    // A hidden label means that this is the first piece, which swaps the button for the text.
    // isHidden() reports the label's own state, so the test also holds while the card as a whole
    // is not on screen. The progress bar stays until the run ends.
    if (m_explanation->isHidden()) {
        m_explainButton->hide();
        m_explanation->show();
    }
    // The label itself is the buffer: ExplainAsync reads the complete text back from it when the
    // stream is done.
    m_explanation->setText(m_explanation->text() + piece);
}

void LexinookTemplate::ExplainButton_Click() {
    const auto entry = Entry();
    const auto data = entry ? entry->LexinookData() : nullptr;
    if (!data) return;
    CancelExplain();
    auto source = std::make_shared<Platform::CancellationTokenSource>();
    // Set before the coroutine is started, since the coroutine compares its source with this
    // member and may run some way before control returns here.
    m_explainSource = source;
    m_explainButton->setEnabled(false);
    m_progress->show();
    Platform::FireAndForget(ExplainAsync(QPointer<LexinookTemplate>(this), entry, data->LexinookResponse.Headword,
                                         m_settings.SelectedLexinookTranslationLanguage().LanguageTag(), source),
                            QStringLiteral("LexinookTemplate.ExplainButton_Click"));
}

void LexinookTemplate::SaveExplanationToSavedCard(const QString& headword, ViewModels::DictionaryEntryViewModel& entry,
                                                  const QString& text) {
    // This is called from inside the try block of ExplainAsync. An exception that got out would
    // count as a failed explanation there and wipe the text already on the card.
    try {
        Services::CardsService& cards = entry.Cards();
        auto card = cards.GetSimilarCard(headword, entry.ContextHtml(), Services::CardsService::kSameCardSimilarity);
        if (!card) card = cards.GetSimilarCard(entry.Word(), entry.ContextHtml(), Services::CardsService::kSameCardSimilarity);
        // An explanation made of whitespace alone counts as none and is replaced.
        if (!card || (card->Explanation && !card->Explanation->trimmed().isEmpty())) return;
        card->Explanation = text;
        cards.UpdateCardDebounced(card);
    } catch (...) {
        // The explanation stands in the card either way; only the saved card misses it.
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("LexinookTemplate.SaveExplanation"));
    }
}

// Static, with its arguments taken by value: the click handler has returned long before the stream
// ends, and the widget may be gone too, so it is reached through the guard instead of an implicit
// this.
Platform::Task<void> LexinookTemplate::ExplainAsync(QPointer<LexinookTemplate> self, ViewModels::DictionaryEntryPtr entry,
                                                    QString headword, QString translationTag,
                                                    std::shared_ptr<Platform::CancellationTokenSource> source) {
    const Platform::CancellationToken token = source->Token();
    std::exception_ptr failure;
    try {
        auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
        auto stream = api->LexinookExplain(headword, entry->ContextHtml(), translationTag, entry->LookupId(),
                                           entry->ExecutableName(), entry->WindowTitle(), token);
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            // Tested after each wait and before the append, because the card may have moved on to
            // another answer while this run was suspended.
            token.ThrowIfCancellationRequested();
            if (!self) co_return;
            self->AppendExplanation(*it);
            co_await ++it;
        }
        // Needed once more after the loop: a run cancelled while it waited for the end of the
        // stream must not save its text.
        token.ThrowIfCancellationRequested();
        if (self) {
            const QString text = self->m_explanation->text();
            // A stream of nothing but whitespace is not stored in the entry or the saved card.
            if (!text.trimmed().isEmpty()) {
                entry->SetExplanation(text);
                SaveExplanationToSavedCard(headword, *entry, text);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer click or the closing card cancelled this run: it leaves everything to the new one.
    if (failure && !token.IsCancellationRequested()) {
        bool canceled = false;
        try {
            // If OperationCanceled comes out of this call, the text received so far stays on the
            // card and just the busy controls are cleared below.
            entry->ShowFailure(failure, QStringLiteral("LexinookTemplate.Explain"));
        } catch (const Platform::OperationCanceled&) {
            canceled = true;
        }
        // Throws away the partial text and brings the button back, so the user can ask again.
        if (self && !canceled && self->m_explainSource == source) {
            self->ResetExplanation();
            self->m_explainSource = source;  // still this run's until the end below
        }
    }
    // Success and failure both end here. After a stream without a single piece the button was
    // never hidden, so enabling it makes another click possible.
    if (self && self->m_explainSource == source) {
        self->m_explainSource.reset();
        self->m_progress->hide();
        self->m_explainButton->setEnabled(true);
    }
}

}  // namespace Lexiwand::Lookups::Views
