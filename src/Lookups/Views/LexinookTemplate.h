#pragma once
// The vendor dictionary's entry: headword, display form, transcription, reading, tags, CEFR level,
// definition, translation (held back while LexinookHideTranslations is on), synonyms, parts, the
// context with the word highlighted and its source window, and an explain button that streams the
// AI explanation of the word in its context. Texts from the gateway and the screen show as plain
// text. UI thread only.
//
// An explanation run holds its entry and checks this widget through a guard after every piece:
// closing the card mid-stream cancels it and touches nothing freed. Only the current run may reset
// the busy controls, so a cancelled run never clears the run that replaced it.

#include "Lookups/Views/BaseTemplate.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Lexiwand::Components {
class CefrBadge;
class HighlightedTextBlock;
class SpoilerTextBlock;
}  // namespace Lexiwand::Components

namespace Lexiwand::Lookups::Views {

class LexinookTemplate : public BaseTemplate {
    Q_OBJECT
public:
    explicit LexinookTemplate(Core::Settings::SettingsController& settings, QWidget* parent = nullptr);
    ~LexinookTemplate() override;

    void SetEntry(ViewModels::DictionaryEntryPtr entry);

    // ---- formatting rules ----
    static bool IsLemmaDifferent(const QString& displayForm, const QString& headword);
    static bool HasIpaOrTransliteration(const std::optional<QString>& ipa, const std::optional<QString>& transliteration);
    // Localised part of speech, gender, inflections (the gender members only without a gender) and
    // usage labels, in this order; empty without an answer.
    static QStringList GetTags(const Utils::Gateway::LexinookResponse* answer);
    static QString FormatSynonyms(const std::optional<QStringList>& synonyms, const QString& languageTag);
    static QString FormatListenTo(const QString& text);

    // ---- explanation ----
    void ExplainButton_Click();
    void CancelExplain();
    void ResetExplanation();
    // Gives a saved card of this word and context (the vendor headword first, then the word as
    // met; contexts at least 50 % alike) the finished explanation, unless it has one already.
    static void SaveExplanationToSavedCard(const QString& headword, ViewModels::DictionaryEntryViewModel& entry,
                                           const QString& text);

    QLabel* Headword() const { return m_headword; }
    QLabel* LemmaLine() const { return m_lemma; }
    QLabel* Tags() const { return m_tags; }
    QLabel* Definition() const { return m_definition; }
    QLabel* Synonyms() const { return m_synonyms; }
    QLabel* SourceCaption() const { return m_source; }
    Components::SpoilerTextBlock* Translation() const { return m_translation; }
    Components::HighlightedTextBlock* ContextText() const { return m_context; }
    Components::CefrBadge* Badge() const { return m_badge; }
    QPushButton* ExplainButton() const { return m_explainButton; }
    QProgressBar* ExplainProgress() const { return m_progress; }
    QLabel* ExplanationText() const { return m_explanation; }

private:
    static Platform::Task<void> ExplainAsync(QPointer<LexinookTemplate> self, ViewModels::DictionaryEntryPtr entry,
                                             QString headword, QString translationTag,
                                             std::shared_ptr<Platform::CancellationTokenSource> source);
    void AppendExplanation(const QString& piece);
    void RefreshAnswer();
    void RefreshLanguages();

    Core::Settings::SettingsController& m_settings;
    BindingTable m_bindings;
    Platform::Event<QString>::Subscription m_settingsSubscription;
    std::shared_ptr<Platform::CancellationTokenSource> m_explainSource;
    QLabel* m_headword;
    QLabel* m_lemma;
    QLabel* m_transcription;
    QLabel* m_reading;
    QLabel* m_tags;
    Components::CefrBadge* m_badge;
    QLabel* m_definition;
    Components::SpoilerTextBlock* m_translation;
    QLabel* m_synonyms;
    QLabel* m_parts;
    Components::HighlightedTextBlock* m_context;
    QLabel* m_source;
    QPushButton* m_explainButton;
    QProgressBar* m_progress;
    QLabel* m_explanation;
};

}  // namespace Lexiwand::Lookups::Views
