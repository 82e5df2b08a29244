#pragma once
// The translator's entry: the context's translation as spoiler text, held back while the entry's
// translation is hidden, revealed through the entry's RevealTranslationCommand, laid out in the
// target language's direction. UI thread only.

#include "Lookups/Views/BaseTemplate.h"

namespace Lexiwand::Components {
class SpoilerTextBlock;
}

namespace Lexiwand::Lookups::Views {

class TranslatorTemplate : public BaseTemplate {
    Q_OBJECT
public:
    explicit TranslatorTemplate(Core::Settings::SettingsController& settings, QWidget* parent = nullptr);
    void SetEntry(ViewModels::DictionaryEntryPtr entry);
    Components::SpoilerTextBlock* Translation() const { return m_translation; }

private:
    BindingTable m_bindings;
    Components::SpoilerTextBlock* m_translation;
};

}  // namespace Lexiwand::Lookups::Views
