#pragma once
// The body of a lookup card: one template per entry, chosen by the kind of the entry's dictionary
// (offline: the article template, vendor: LexinookTemplate, translator: TranslatorTemplate), and
// the list's messages (no results, no dictionaries, the vendor dictionary suggestion). A new entry
// list replaces every template. UI thread only.

#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Lookups/Rendering/IArticleResourceSource.h"
#include "Lookups/ViewModels/EntriesItemsViewModel.h"
#include "Lookups/Views/BindingTable.h"

#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace Lexiwand::Lookups::Views {

class EntriesItemsControl : public QWidget {
    Q_OBJECT
public:
    EntriesItemsControl(Core::Settings::SettingsController& settings,
                        std::shared_ptr<const Rendering::IArticleResourceSource> resources, QWidget* parent = nullptr);

    const std::shared_ptr<ViewModels::EntriesItemsViewModel>& ViewModel() const { return m_viewModel; }
    void SetViewModel(std::shared_ptr<ViewModels::EntriesItemsViewModel> viewModel);

    // The template for an entry, bound to it; null for a kind without one.
    QWidget* SelectTemplate(const ViewModels::DictionaryEntryPtr& entry);
    const QList<QWidget*>& Templates() const { return m_templates; }
    QLabel* NoResults() const { return m_noResults; }
    QLabel* NoDictionaries() const { return m_noDictionaries; }
    QLabel* SuggestLexinook() const { return m_suggestLexinook; }
    QLabel* OnlineNotSetUp() const { return m_onlineNotSetUp; }

private:
    void RebuildTemplates();

    Core::Settings::SettingsController& m_settings;
    std::shared_ptr<const Rendering::IArticleResourceSource> m_resources;
    std::shared_ptr<ViewModels::EntriesItemsViewModel> m_viewModel;
    // The shown entries: kept alive while their templates show them.
    ViewModels::EntriesItemsViewModel::EntryList m_shownEntries;
    BindingTable m_bindings;
    QVBoxLayout* m_list;
    QList<QWidget*> m_templates;
    QLabel* m_noResults;
    QLabel* m_noDictionaries;
    QLabel* m_suggestLexinook;
    QLabel* m_onlineNotSetUp;
};

// Article files served by the dictionary engine of the controller.
class EngineArticleResources : public Rendering::IArticleResourceSource {
public:
    explicit EngineArticleResources(std::shared_ptr<Core::Dictionaries::DictionaryEngineService> engine)
        : m_engine(std::move(engine)) {}
    std::optional<Core::Dictionaries::Engine::DictionaryResource> GetResource(const QString& identifier,
                                                                              const QString& url) const override;

private:
    std::shared_ptr<Core::Dictionaries::DictionaryEngineService> m_engine;
};

}  // namespace Lexiwand::Lookups::Views
