/*
 * Turns the view model's entry list into a column of widgets and toggles four message labels
 * beneath it. The constructor builds the labels hidden and registers one handler per view model
 * property; SetViewModel then attaches that table to a view model. A change of the entry list
 * leads to RebuildTemplates, which deletes the old widgets and asks SelectTemplate for a new one
 * per entry. The resource source at the top answers article file requests from the dictionary
 * engine, or with nothing when it has no engine.
 */
#include "Lookups/Views/EntriesItemsControl.h"

#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Lookups/Rendering/ArticleWebView.h"
#include "Lookups/Views/ArticleTemplate.h"
#include "Lookups/Views/LexinookTemplate.h"
#include "Lookups/Views/TranslatorTemplate.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Lexiwand::Lookups::Views {

using Core::Dictionaries::Models::DictionaryKind;

std::optional<Core::Dictionaries::Engine::DictionaryResource> EngineArticleResources::GetResource(
    const QString& identifier, const QString& url) const {
    return m_engine ? m_engine->GetResource(identifier, url) : std::nullopt;
}

namespace {
// The label starts hidden, so a message appears only once its handler finds the matching flag set.
QLabel* Message(QWidget* parent, const char* key) {
    auto* label = new QLabel(Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    return label;
}
}  // namespace

EntriesItemsControl::EntriesItemsControl(Core::Settings::SettingsController& settings,
                                         std::shared_ptr<const Rendering::IArticleResourceSource> resources,
                                         QWidget* parent)
    : QWidget(parent), m_settings(settings), m_resources(std::move(resources)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Templates get a nested layout of their own, so those added later still land above the
    // messages.
    m_list = new QVBoxLayout();
    m_list->setSpacing(4);
    layout->addLayout(m_list);
    m_noResults = Message(this, "Lookup_NoResults");
    m_noDictionaries = Message(this, "Lookup_NoDictionaries");
    m_suggestLexinook = Message(this, "Lookup_SuggestLexinook");
    m_onlineNotSetUp = Message(this, "Lookup_OnlineNotSetUp");
    m_onlineNotSetUp->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_noResults);
    layout->addWidget(m_noDictionaries);
    layout->addWidget(m_suggestLexinook);
    layout->addWidget(m_onlineNotSetUp);
    layout->addStretch(1);

    // Each handler tests m_viewModel first, since it may be null; a message is then hidden and the
    // list emptied.
    m_bindings.Add({"DictionaryEntries"}, [this] { RebuildTemplates(); });
    m_bindings.Add({"HasNoResults"}, [this] { m_noResults->setVisible(m_viewModel && m_viewModel->HasNoResults()); });
    m_bindings.Add({"HasNoDictionaries"},
                   [this] { m_noDictionaries->setVisible(m_viewModel && m_viewModel->HasNoDictionaries()); });
    m_bindings.Add({"CanSuggestLexinook"},
                   [this] { m_suggestLexinook->setVisible(m_viewModel && m_viewModel->CanSuggestLexinook()); });
    m_bindings.Add({"IsOnlineNotSetUp"},
                   [this] { m_onlineNotSetUp->setVisible(m_viewModel && m_viewModel->IsOnlineNotSetUp()); });
}

void EntriesItemsControl::SetViewModel(std::shared_ptr<ViewModels::EntriesItemsViewModel> viewModel) {
    // Stored before attaching, because the handlers read m_viewModel and not the table's source.
    m_viewModel = std::move(viewModel);
    m_bindings.Attach(m_viewModel.get());
}

QWidget* EntriesItemsControl::SelectTemplate(const ViewModels::DictionaryEntryPtr& entry) {
    if (!entry) return nullptr;
    switch (entry->Kind()) {
    case DictionaryKind::Offline: {
        auto* view = new ArticleTemplate(
            m_resources, m_settings,
            [resources = m_resources, &settings = m_settings]() -> std::unique_ptr<Rendering::IArticleView> {
                // The factory holds its own reference to the resources but only a reference to the
                // settings, which must outlive it.
                return std::make_unique<Rendering::ArticleWebView>(resources, settings);
            },
            this);
        // A raw pointer does not keep the entry alive; for the shown templates m_shownEntries
        // does.
        view->SetEntry(entry.get());
        return view;
    }
    case DictionaryKind::Lexinook: {
        auto* view = new LexinookTemplate(m_settings, this);
        view->SetEntry(entry);
        return view;
    }
    case DictionaryKind::Translator: {
        auto* view = new TranslatorTemplate(m_settings, this);
        view->SetEntry(entry);
        return view;
    }
    }
    return nullptr;
}

void EntriesItemsControl::RebuildTemplates() {
    // The old templates go before m_shownEntries is replaced, as that may free the entries they
    // point to. Deleting a widget also takes it out of m_list.
    qDeleteAll(m_templates);
    m_templates.clear();
    m_shownEntries = m_viewModel ? m_viewModel->DictionaryEntries() : nullptr;
    if (!m_shownEntries) return;
    for (const auto& entry : *m_shownEntries)
        if (QWidget* view = SelectTemplate(entry)) {
            // Null entries and kinds without a template are skipped: three entries with one null
            // give two widgets, in list order.
            m_list->addWidget(view);
            m_templates.append(view);
        }
}

}  // namespace Lexiwand::Lookups::Views
