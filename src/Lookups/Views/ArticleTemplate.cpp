/*
 * Shows one dictionary entry as a title above either an error or an article, and follows the entry
 * as it loads. SetEntry connects to the entry's change signal; later changes arrive in
 * OnPropertyChanged, which sets labels and visibility through Refresh and sends an answer through
 * Show. Show asks View for an article view of the right kind, and View keeps the one in m_view or
 * replaces it. That view's ready event hides the placeholder, so View subscribes before Show hands
 * over the answer.
 */
#include "Lookups/Views/ArticleTemplate.h"

#include "Helpers/DisplayText.h"
#include "Lookups/Rendering/ArticleNativeRenderer.h"
#include "Lookups/Rendering/ArticleNativeView.h"
#include "Platform/CrashReporting.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Lookups::Views {

using Rendering::ArticleNativeView;
using Rendering::IArticleEntry;
using Rendering::IArticleView;

namespace {
QVBoxLayout* Column(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
}  // namespace

// Members are initialised in the order the header declares them, so m_resultArea has to stay
// declared before the areas that take it as parent.
ArticleTemplate::ArticleTemplate(std::shared_ptr<const Rendering::IArticleResourceSource> resources,
                                 Core::Settings::SettingsController& settings, ViewFactory webViewFactory,
                                 QWidget* parent)
    : QWidget(parent),
      m_resources(std::move(resources)),
      m_settings(settings),
      m_webViewFactory(std::move(webViewFactory)),
      m_title(new QLabel(this)),
      m_resultArea(new QWidget(this)),
      m_errorArea(new QWidget(m_resultArea)),
      m_errorText(new QLabel(m_errorArea)),
      m_installerButton(new QPushButton(m_errorArea)),
      m_contentArea(new QWidget(m_resultArea)),
      m_placeholder(new QWidget(m_contentArea)),
      m_host(nullptr) {
    QVBoxLayout* stack = Column(this);
    stack->setSpacing(6);
    m_title->setTextFormat(Qt::PlainText);  // a dictionary's title is outside text
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    stack->addWidget(m_title);
    stack->addWidget(m_resultArea);

    QVBoxLayout* result = Column(m_resultArea);
    result->addWidget(m_errorArea);
    result->addWidget(m_contentArea);

    QVBoxLayout* error = Column(m_errorArea);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    error->addWidget(m_errorText);
    m_installerButton->setText(tr("Install the web view"));
    connect(m_installerButton, &QPushButton::clicked, this, &ArticleTemplate::RunInstaller);
    error->addWidget(m_installerButton, 0, Qt::AlignLeft);

    QVBoxLayout* content = Column(m_contentArea);
    m_placeholder->setFixedHeight(48);
    content->addWidget(m_placeholder);
    // The article view gets a column of its own, so View can swap it without disturbing the
    // placeholder above.
    auto* host = new QWidget(m_contentArea);
    m_host = Column(host);
    content->addWidget(host);
    Refresh();
}

void ArticleTemplate::SetEntry(IArticleEntry* entry) {
    // Without this the former entry's changes would still refresh the template.
    disconnect(m_entryConnection);
    m_entry = entry;
    if (m_view) m_view->SetEntry(entry);
    if (entry)
        m_entryConnection = connect(entry, &IArticleEntry::PropertyChanged, this, &ArticleTemplate::OnPropertyChanged);
    Refresh();
    Show();
}

void ArticleTemplate::OnPropertyChanged(const QString& name) {
    if (!m_entry) return;
    // An empty name counts as a change of everything: it passes this test and the Data test below.
    if (name == u"IsLoading" || name.isEmpty()) {
        if (m_entry->IsLoading()) {
            if (m_view) m_view->Clear();
            m_placeholder->show();
        }
    }
    if (name == u"Data" || name.isEmpty()) Show();
    Refresh();
}

void ArticleTemplate::Refresh() {
    const IArticleEntry* entry = m_entry.data();
    m_title->setText(entry ? entry->LookupTitle() : QString());
    // A dictionary that had no answer shows nothing, not even its title.
    m_title->setVisible(!entry || !entry->IsEmptyData());
    m_resultArea->setVisible(!entry || !entry->IsEmptyData());
    const QString error = entry ? entry->ErrorMessage() : QString();
    m_errorArea->setVisible(Helpers::IsShownText(error));
    m_contentArea->setVisible(!Helpers::IsShownText(error));
    m_errorText->setText(error);
    // Linux has no installer to start: the error text names the package instead.
    m_installerButton->setVisible(entry && entry->IsWebViewRuntimeMissing() && m_installer);
}

void ArticleTemplate::Show() {
    if (!m_entry) return;
    // A local copy keeps the answer unchanged while View makes a new view.
    const std::optional<Rendering::ArticleAnswer> data = m_entry->Data();
    if (!data) return;
    const bool canDraw = data->Article && Rendering::ArticleNativeRenderer::CanDraw(*data->Article);
    if (IArticleView* view = View(canDraw))
        view->Show(*data);
    else
        m_placeholder->hide();  // nothing will report ready
}

IArticleView* ArticleTemplate::View(bool canDraw) {
    // The cast tells the current kind. With a native view and canDraw false the test is true ==
    // false, so the view is replaced.
    if (m_view && (dynamic_cast<ArticleNativeView*>(m_view) != nullptr) == canDraw) return m_view;
    std::unique_ptr<IArticleView> view;
    if (canDraw)
        view = std::make_unique<ArticleNativeView>(m_resources, m_settings);
    else if (m_webViewFactory)
        view = m_webViewFactory();
    // Dropped before the old view goes, so a late ready event from it cannot hide the placeholder
    // of a newer load.
    m_readySubscription.Reset();
    if (m_view) {
        QWidget* old = m_view->Widget();
        m_host->removeWidget(old);
        old->hide();
        old->deleteLater();  // its own click handler may have asked for this answer
        // Cleared even when no replacement could be made, so nothing reaches the view awaiting
        // deletion and the next call tries again.
        m_view = nullptr;
    }
    if (!view) return nullptr;
    // Ownership passes to Qt: addWidget below gives the view's widget the host as its parent.
    m_view = view.release();
    m_view->SetEntry(m_entry.data());
    m_readySubscription = m_view->Ready().Subscribe([placeholder = QPointer<QWidget>(m_placeholder)] {
        if (placeholder) placeholder->hide();
    });
    m_host->addWidget(m_view->Widget());
    return m_view;
}

// Started from a button click, so exceptions are reported here rather than let out into Qt's event
// loop.
void ArticleTemplate::RunInstaller() {
    try {
        if (m_installer) m_installer();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("ArticleTemplate.Installer"));
    }
}

}  // namespace Lexiwand::Lookups::Views
