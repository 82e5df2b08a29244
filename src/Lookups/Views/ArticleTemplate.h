#pragma once
// The card entry of an offline dictionary: the dictionary's title, the entry's error text (with
// the web view installer button while the web view's runtime is missing) and the article, drawn
// natively when the native renderer can, otherwise by the web article view. A loading placeholder
// shows from the start of a new load until the article view reports it is ready. The template
// keeps its article view across answers that need the same kind and switches only when the kind
// changes.
//
// The web view is made by the factory given at construction; without one (or when it gives none)
// answers that need the web view show no article. UI thread only.

#include "Core/Settings/SettingsController.h"
#include "Lookups/Rendering/IArticleEntry.h"
#include "Lookups/Rendering/IArticleResourceSource.h"
#include "Lookups/Rendering/IArticleView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Lexiwand::Lookups::Views {

class ArticleTemplate : public QWidget {
    Q_OBJECT
public:
    using ViewFactory = std::function<std::unique_ptr<Rendering::IArticleView>()>;

    ArticleTemplate(std::shared_ptr<const Rendering::IArticleResourceSource> resources,
                    Core::Settings::SettingsController& settings, ViewFactory webViewFactory, QWidget* parent = nullptr);

    // The entry shown (the template's data context); null empties the template.
    void SetEntry(Rendering::IArticleEntry* entry);
    // Shows the entry's current answer in the view of the kind it needs.
    void Show();
    // The view for an answer that can (or cannot) be drawn natively, made and installed when the
    // current one is of the other kind; null when no web view can be made.
    Rendering::IArticleView* View(bool canDraw);
    Rendering::IArticleView* CurrentView() const { return m_view; }
    // Runs when the installer button is clicked (the web view knows what to install).
    void SetInstaller(std::function<void()> installer) { m_installer = std::move(installer); }

    // The parts, for the card's styling and for tests.
    QLabel* TitleText() const { return m_title; }
    QWidget* ResultArea() const { return m_resultArea; }
    QWidget* ErrorArea() const { return m_errorArea; }
    QWidget* ContentArea() const { return m_contentArea; }
    QLabel* ErrorText() const { return m_errorText; }
    QPushButton* InstallerButton() const { return m_installerButton; }
    QWidget* LoadingPlaceholder() const { return m_placeholder; }

private:
    void OnPropertyChanged(const QString& name);
    void Refresh();
    void RunInstaller();

    std::shared_ptr<const Rendering::IArticleResourceSource> m_resources;
    Core::Settings::SettingsController& m_settings;
    ViewFactory m_webViewFactory;
    std::function<void()> m_installer;
    QPointer<Rendering::IArticleEntry> m_entry;
    QMetaObject::Connection m_entryConnection;
    Rendering::IArticleView* m_view = nullptr;
    Platform::Event<>::Subscription m_readySubscription;

    QLabel* m_title;
    QWidget* m_resultArea;
    QWidget* m_errorArea;
    QLabel* m_errorText;
    QPushButton* m_installerButton;
    QWidget* m_contentArea;
    QWidget* m_placeholder;
    QVBoxLayout* m_host;
};

}  // namespace Lexiwand::Lookups::Views
