/*
 * Shows one dictionary entry's translation in a spoiler block: bindings registered in the
 * constructor copy the entry's HTML, reading direction and hidden flag into the block, and
 * SetEntry attaches those same bindings to each entry it is given.
 */
#include "Lookups/Views/TranslatorTemplate.h"

#include "Components/SpoilerTextBlock.h"

namespace Lexiwand::Lookups::Views {

TranslatorTemplate::TranslatorTemplate(Core::Settings::SettingsController& settings, QWidget* parent)
    : BaseTemplate(settings, parent), m_translation(new Components::SpoilerTextBlock()) {
    SetContent(m_translation);
    m_bindings.Add({"TranslatorData", "Data"}, [this] {
        const auto data = Entry() ? Entry()->TranslatorData() : nullptr;
        m_translation->SetText(data ? data->TranslationHtml : QString());
        m_translation->setLayoutDirection(data && IsRightToLeftLanguage(data->TranslationLanguageTag) ? Qt::RightToLeft
                                                                                                     : Qt::LeftToRight);
    });
    m_bindings.Add({"IsTranslationHidden"},
                   [this] { m_translation->SetIsContentHidden(Entry() && Entry()->IsTranslationHidden()); });
    // There is no entry yet; SetEntry attaches the real one. Both bindings allow for a null
    // Entry(), giving empty text, left-to-right layout and no hiding, so clearing the entry with
    // null takes the same path.
    m_bindings.Attach(nullptr);
}

void TranslatorTemplate::SetEntry(ViewModels::DictionaryEntryPtr entry) {
    BaseTemplate::SetEntry(entry);
    if (entry && !m_translation->HasRevealCommand()) {
        // Held weakly: the template must not keep a closed card's entry alive.
        std::weak_ptr<ViewModels::DictionaryEntryViewModel> weak = entry;
        m_translation->SetRevealCommand([weak] {
            if (const auto e = weak.lock()) e->RevealTranslationCommand().Execute();
        });
    }
    m_bindings.Attach(entry.get());
}

}  // namespace Lexiwand::Lookups::Views
