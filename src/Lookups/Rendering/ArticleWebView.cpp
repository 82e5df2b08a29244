/*
 * Turns an answer into a page and keeps the widget as high as that page. Show makes the browser
 * when first needed, registers the dictionary and goes through Navigate to Load, which stores the
 * page with the scheme handler and loads its address. Finished loads and size messages run a
 * measuring script whose result sets the height and raises Ready. Link clicks end in
 * AcceptNavigation, which refuses the navigation and starts a lookup, a sound or the desktop's
 * handler instead. Coroutines that touch the view after a wait first test a QPointer to it.
 */
#include "Lookups/Rendering/ArticleWebView.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Lookups/Rendering/ArticleDocument.h"
#include "Lookups/Rendering/ArticlePageBridge.h"
#include "Lookups/Rendering/ArticleSchemeHandler.h"
#include "Lookups/Rendering/IArticleEntry.h"
#include "Lookups/Rendering/PageScript.h"
#include "Lookups/Rendering/WebViewEnvironment.h"
#include "Platform/AppHandles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QWheelEvent>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace Lexiwand::Lookups::Rendering {

namespace Hosts = Core::Dictionaries::Engine::ArticleHosts;

namespace {
const QString kZoomSetting = QStringLiteral("LookupContentZoomFactor");
const QString kSizeMessage = QStringLiteral("rootWrapperSizeChanged");
const QString kPlayMessage = QStringLiteral("play:");

QString Localized(const char* key, const QString& fallback) {
    return Platform::AppHandles::ResourceLoader().GetStringOr(QString::fromLatin1(key), fallback);
}

bool IsHost(const QUrl& url, QLatin1String host) { return url.scheme() == Hosts::kScheme && url.host() == host; }

// A page asks only for files of its own dictionary: lexiwand://file/other/… in a page of
// "hostile", or a path that climbs there, is refused before the scheme handler (which serves
// every dictionary an open view registered) sees it. Runs on the UI thread, after the
// profile's interceptor.
class OwnDictionaryInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    // The identifier is a function, asked anew at each file request, because the view's dictionary
    // can change while the page and its interceptor stay.
    OwnDictionaryInterceptor(std::function<QString()> identifier, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_identifier(std::move(identifier)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl& url = info.requestUrl();
        if (url.scheme() != Hosts::kScheme) return;
        const QString host = url.host();
        if (host != Hosts::kFileHost && host != Hosts::kAudioHost && host != Hosts::kVideoHost) return;
        if (ArticleResources::DictionaryOf(url) != m_identifier()) info.block(true);
    }

private:
    std::function<QString()> m_identifier;
};

// The page of one view: navigation goes through the view's rule; no page opens windows.
class ArticleWebPage : public QWebEnginePage {
public:
    using Rule = std::function<bool(const QUrl&, NavigationType, bool)>;
    ArticleWebPage(QWebEngineProfile* profile, Rule rule, QObject* parent)
        : QWebEnginePage(profile, parent), m_rule(std::move(rule)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return m_rule(url, type, isMainFrame);
    }
    // Returning null refuses the window, so a link with a new-window target opens nothing.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    Rule m_rule;
};

}  // namespace

ArticleWebView::ArticleWebView(std::shared_ptr<const IArticleResourceSource> resources,
                               Core::Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent), m_source(std::move(resources)), m_settings(settings), m_sounds(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // One pixel and collapsed is the state before a page has been measured; Hide returns to it.
    setFixedHeight(1);
    m_collapsed = true;
    m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The setting may change on any thread; the page is zoomed on the UI thread.
    m_zoomSubscription = m_settings.PropertyChanged().Subscribe([self = QPointer(this)](const QString& name) {
        // The view may be destroyed between the setting's change and the queued call, so the
        // pointer is tested inside the call, on the UI thread.
        if (name != kZoomSetting) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { if (self) self->ApplyContentZoom(); }, Qt::QueuedConnection);
    });
}

ArticleWebView::~ArticleWebView() {
    m_zoomSubscription.Reset();
    // The page goes before the pages it may still ask for, and tells this view nothing on its way.
    if (m_browser) m_browser->page()->disconnect(this);
    delete m_browser;
    if (m_pages.empty()) return;  // never made the environment: do not make it now
    if (WebViewEnvironment* environment = WebViewEnvironment::Get())
        for (const QUrl& page : m_pages) environment->SchemeHandler().RemovePage(page);
}

// A new entry may belong to another dictionary, so the resources are dropped and the next Show
// registers new ones. Clearing the last HTML makes that Show load a page even when both entries'
// articles have equal text.
void ArticleWebView::SetEntry(IArticleEntry* entry) {
    if (m_entry == entry) return;
    m_entry = entry;
    m_resources.reset();
    m_lastHtml.clear();
}

void ArticleWebView::Show(const ArticleAnswer& answer) {
    if (!m_entry) return;
    m_answer = answer;
    if (!Initialize()) return;
    // The scheme handler holds dictionaries weakly, so this shared pointer is what keeps the files
    // served. It is registered before Navigate because the page asks for its images and sounds as
    // soon as it loads.
    if (!m_resources) {
        m_resources = std::make_shared<ArticleResources>(m_entry->DictionaryIdentifier(), m_source);
        WebViewEnvironment::Get()->SchemeHandler().AddDictionary(m_resources);
    }
    Navigate();
}

// The page stays loaded. The collapsed flag tells Navigate to measure it again if the same HTML is
// shown next, since no load would then restore the height.
void ArticleWebView::Hide() {
    setFixedHeight(1);
    m_collapsed = true;
}

// Needs a current entry, which Show has checked, because a missing runtime is reported on it. In
// that case the browser stays null and the next Show tries again; Ready is raised here as no page
// will come to raise it.
bool ArticleWebView::Initialize() {
    if (m_browser) return true;
    WebViewEnvironment* environment = WebViewEnvironment::Get();
    if (!environment) {
        m_entry->SetIsWebViewRuntimeMissing(true);
        m_entry->SetErrorMessage(Localized(
            "Article_WebViewMissing_Message",
            QStringLiteral("This article needs Qt WebEngine, which is not installed. Install the Debian package %1.")
                .arg(QLatin1String(WebViewEnvironment::kRuntimePackage))));
        m_ready.Raise();
        return false;
    }
    m_browser = new QWebEngineView(this);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(m_browser);
    CreatePage();
    return true;
}

void ArticleWebView::CreatePage() {
    QWebEnginePage* old = m_browser->page();
    auto* page = new ArticleWebPage(
        WebViewEnvironment::Get()->Profile(),
        [this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
            return AcceptNavigation(url, type, isMainFrame);
        },
        m_browser);
    // Without a view or resources the identifier is empty, which matches no file address that
    // names a dictionary. The page is the interceptor's parent, so both go together.
    page->setUrlRequestInterceptor(new OwnDictionaryInterceptor(
        [self = QPointer(this)] { return self && self->m_resources ? self->m_resources->Identifier() : QString(); }, page));
    m_dark = IsDark();
    // The scripts go in before the first load so that they apply to it. They stay with the page,
    // which is why a change of theme needs a new page.
    if (m_dark) page->scripts().insert(WebViewEnvironment::Get()->DarkThemeScripts());
    QColor background = palette().color(QPalette::Window);
    background.setAlpha(255);
    page->setBackgroundColor(background);
    m_bridge = new ArticlePageBridge(page);
    connect(m_bridge, &ArticlePageBridge::Posted, this, &ArticleWebView::OnMessage);
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("host"), m_bridge);
    // The "host" object is visible only to scripts in the application world; scripts of the
    // article itself, in the main world, cannot reach the bridge.
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A refused navigation also ends as a failed load; the page shown stays. A loaded page is
        // zoomed and measured at once rather than after its first size message.
        if (!ok) return;
        Platform::FireAndForget(ZoomAsync(true), QStringLiteral("ArticleWebView.Loaded"));
        // The surface that takes the browser's input exists once a page is shown.
        if (QWidget* surface = m_browser->focusProxy()) surface->installEventFilter(this);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &ArticleWebView::OnRendererTerminated);
    m_browser->setPage(page);
    // Pages made here are children of the browser and would otherwise pile up until it is deleted.
    // The old one is disconnected first, so nothing it still emits reaches the view before the
    // event loop deletes it.
    if (old && old->parent() == m_browser) {
        old->disconnect(this);
        old->deleteLater();
    }
}

// A structured article wins over plain text. With neither the result is empty, and the callers
// then load nothing and leave the present page.
QString ArticleWebView::Html(const ArticleAnswer& answer) const {
    if (answer.Article)
        return Core::Dictionaries::Engine::ArticleHtmlRenderer::Render(*answer.Article,
                                                                       m_entry ? m_entry->DictionaryIdentifier() : QString());
    return answer.Text.value_or(QString());
}

// Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark, #f0f0f0 has
// 240 and counts as light.
bool ArticleWebView::IsDark() const { return palette().color(QPalette::Window).lightness() < 128; }

QString ArticleWebView::Document(const QString& html) const {
    return ArticleDocument::Build(html, IsDark(), m_settings.LookupContentZoomFactor(),
                                  Localized("Article_HiddenZones_Expand", QStringLiteral("Show more")),
                                  Localized("Article_HiddenZones_Collapse", QStringLiteral("Show less")));
}

void ArticleWebView::Navigate() {
    if (!m_browser || !m_answer) return;
    const QString html = Html(*m_answer);
    if (html.isEmpty()) return;
    // Compares the bare article HTML, not the page built around it, so a different theme or zoom
    // does not count as a new article here.
    if (html == m_lastHtml) {
        // No new page means no size message: measure the page that is there.
        if (m_collapsed) Platform::FireAndForget(SizeChangedAsync(), QStringLiteral("ArticleWebView.Measure"));
        return;
    }
    Load(html);
}

// A replacement page is made first, so the history read next is already that of the page about to
// load. Old addresses are given back before the new one is added.
void ArticleWebView::Load(const QString& html) {
    if (m_pageDied) {
        m_pageDied = false;
        CreatePage();
    }
    ForgetPagesOutsideHistory();
    const QUrl url = WebViewEnvironment::Get()->SchemeHandler().AddPage(Document(html).toUtf8());
    // The address must be in the list before the load starts, because AcceptNavigation admits only
    // page addresses it finds there.
    m_pages.push_back(url);
    m_lastHtml = html;
    m_browser->load(url);
}

// Pages leave the history when the user goes back and then opens something else. After pages 1 and
// 2, back to 1 and on to 3, the history is 1 and 3; loading a fourth page then removes 2 from the
// handler.
void ArticleWebView::ForgetPagesOutsideHistory() {
    if (m_pages.empty()) return;
    // The page loaded last may still be on its way into the history.
    std::vector<QUrl> keep{m_pages.back(), m_browser->url()};
    for (const QWebEngineHistoryItem& item : m_browser->history()->items()) keep.push_back(item.url());
    ArticleSchemeHandler& handler = WebViewEnvironment::Get()->SchemeHandler();
    std::erase_if(m_pages, [&](const QUrl& page) {
        if (std::find(keep.begin(), keep.end(), page) != keep.end()) return false;
        handler.RemovePage(page);
        return true;
    });
}

// The path is taken encoded and decoded once: "/ice%20cream" gives "ice cream", and "/%2541" gives
// "%41", where a second decoding would make it "A". Leading slashes are cut before decoding, so an
// encoded slash that begins the word survives.
std::optional<QString> ArticleWebView::LookupWord(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    qsizetype start = 0;
    while (start < path.size() && path[start] == u'/') ++start;
    const QString word = QUrl::fromPercentEncoding(path.mid(start).toUtf8());
    if (word.isEmpty() || word == u"favicon.ico") return std::nullopt;
    return word;
}

// True lets the browser navigate, which happens only for the view's own pages. A clicked link is
// acted on here and still answered with false, so the article stays in place until a lookup brings
// its own page.
bool ArticleWebView::AcceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    if (!isMainFrame) return false;
    const bool clicked = type == QWebEnginePage::NavigationTypeLinkClicked;
    if (IsHost(url, Hosts::kPageHost)) {
        // Only the view itself opens pages (and history returns to them), never the article.
        const bool own = std::find(m_pages.begin(), m_pages.end(), url) != m_pages.end();
        // A link in the article to one of these addresses arrives as a click and is refused; loads
        // by the view count as typed, and going back or forward has its own type.
        return own && (type == QWebEnginePage::NavigationTypeTyped ||
                       type == QWebEnginePage::NavigationTypeBackForward || type == QWebEnginePage::NavigationTypeReload);
    }
    // Redirects and form submissions end here, so an article cannot start a lookup, a sound or the
    // desktop's browser without a click on a link.
    if (!clicked) return false;
    if (IsHost(url, Hosts::kLookupHost)) {
        if (const auto word = LookupWord(url)) Platform::FireAndForget(LookUpAsync(*word), QStringLiteral("ArticleWebView.LookUp"));
    } else if (IsHost(url, Hosts::kAudioHost)) {
        Platform::FireAndForget(PlayAsync(url), QStringLiteral("ArticleWebView.Play"));
    } else if ((url.scheme() == u"http" || url.scheme() == u"https") && m_openUrl) {
        m_openUrl(url);
    }
    return false;
}

// Takes messages from the page's bridge. Unknown ones are ignored, and a "play:" message counts
// only if its address is on the audio host.
void ArticleWebView::OnMessage(const QString& message) {
    if (message == kSizeMessage) {
        Platform::FireAndForget(SizeChangedAsync(), QStringLiteral("ArticleWebView.SizeChanged"));
    } else if (message.startsWith(kPlayMessage)) {
        const QUrl url(message.mid(kPlayMessage.size()));
        if (IsHost(url, Hosts::kAudioHost)) Platform::FireAndForget(PlayAsync(url), QStringLiteral("ArticleWebView.Play"));
    }
}

void ArticleWebView::OnRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status) {
    if (status == QWebEnginePage::NormalTerminationStatus) return;
    // A page whose renderer died does not give the program's scripts to the next one: the next
    // Show loads into a new page.
    m_lastHtml.clear();
    m_pageDied = true;
    Fail(QStringLiteral("The article page stopped unexpectedly."));
}

// Ready is raised on failure too, so whoever waits for the article learns that the wait is over.
void ArticleWebView::Fail(const QString& message) {
    if (m_entry) m_entry->SetErrorMessage(message);
    m_ready.Raise();
}

Platform::Task<void> ArticleWebView::LookUpAsync(QString word) {
    QPointer<ArticleWebView> self(this);
    QPointer<IArticleEntry> entry = m_entry;
    if (!entry) co_return;
    const std::optional<ArticleAnswer> answer = co_await entry->LookUpAsync(word);
    // The view or its browser may be gone after the wait. A word that was not found leaves the
    // present page as it is; a found one becomes a new history entry, while m_answer remains the
    // entry's own answer.
    if (!answer || !self || !self->m_browser) co_return;
    const QString html = self->Html(*answer);
    if (!html.isEmpty()) self->Load(html);
}

Platform::Task<QVariant> ArticleWebView::RunScriptAsync(QString script) {
    // ApplyHeight rejects the invalid value returned here, so measuring without a browser changes
    // nothing.
    if (!m_browser) co_return QVariant();
    co_return co_await RunPageScriptAsync(m_browser->page(), std::move(script));
}

bool ArticleWebView::CanGoBack() const { return m_browser && m_browser->history()->canGoBack(); }

bool ArticleWebView::TryGoBack() {
    if (!CanGoBack()) return false;
    // Going back passes through AcceptNavigation like any load; it succeeds because pages still in
    // the history are kept in m_pages.
    m_browser->back();
    return true;
}

Platform::Task<void> ArticleWebView::ResizeToContentAsync() {
    QPointer<ArticleWebView> self(this);
    const QVariant answer = co_await RunScriptAsync(ArticleDocument::MeasureScript());
    if (self) self->ApplyHeight(answer);
}

Platform::Task<void> ArticleWebView::SizeChangedAsync() {
    QPointer<ArticleWebView> self(this);
    co_await ResizeToContentAsync();
    // A view that is still collapsed, or whose page measured ten pixels or less, is not reported
    // as ready.
    if (self && self->height() > 10) self->m_ready.Raise();
}

void ArticleWebView::ApplyContentZoom() {
    if (m_browser) Platform::FireAndForget(ZoomAsync(false), QStringLiteral("ArticleWebView.Zoom"));
}

// Ready is raised only for a finished load; a changed zoom setting resizes the page already shown
// without announcing it again. The measuring script comes last, so its value is the combined
// script's result and gives the height after zooming.
Platform::Task<void> ArticleWebView::ZoomAsync(bool raiseReady) {
    QPointer<ArticleWebView> self(this);
    // Zoom and measure in one trip to the page.
    const QVariant height = co_await RunScriptAsync(ArticleDocument::ZoomScript(m_settings.LookupContentZoomFactor()) +
                                                    ArticleDocument::MeasureScript());
    if (!self) co_return;
    self->ApplyHeight(height);
    if (raiseReady && self->height() > 10) self->m_ready.Raise();
}

// A result that is no number, or below 2, keeps the present height and the collapsed state. A page
// of 9000 pixels is cut to kMaxHeight, 8192.
void ArticleWebView::ApplyHeight(const QVariant& measured) {
    bool ok = false;
    const int height = measured.toInt(&ok);
    if (!ok || height < 2) return;
    setFixedHeight(std::min(height, kMaxHeight));
    m_collapsed = false;
}

bool ArticleWebView::eventFilter(QObject* watched, QEvent* event) {
    // The page is as high as its content and never scrolls: wheel turns over it scroll the card.
    // Qt hands a forwarded (not spontaneous) wheel event to its receiver only, so the way up to
    // the widget that takes it is walked here.
    if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    for (QWidget* target = parentWidget(); target; target = target->parentWidget()) {
        // Each receiver needs the position in its own coordinates, so the event is built anew at
        // every step. The walk ends at the first widget that accepts it, or at the window.
        QWheelEvent forwarded(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                              wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                              wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(target, &forwarded);
        if (forwarded.isAccepted() || target->isWindow()) break;
    }
    // The event is consumed even if no parent took it, so the browser never scrolls or zooms the
    // page by itself.
    return true;
}

void ArticleWebView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette changes that stay on the same side of the dark limit keep the page; m_dark is the
    // theme the current page was made with.
    if (event->type() != QEvent::PaletteChange || !m_browser || IsDark() == m_dark) return;
    // The theme is part of the page: the next pages come in a page of the new theme.
    m_pageDied = true;
    // The article's HTML is the same in both themes, so without this Navigate would see nothing
    // new and keep the old page.
    m_lastHtml.clear();
    Navigate();
}

Platform::Task<void> ArticleWebView::PlayAsync(QUrl url) {
    QPointer<ArticleWebView> self(this);
    // The local copy keeps the resources alive through the wait, even if SetEntry drops the view's
    // own pointer meanwhile.
    const std::shared_ptr<ArticleResources> resources = m_resources;
    if (!resources) co_return;
    const ArticleResources::Resource sound = co_await resources->GetAsync(url.toString(QUrl::FullyEncoded));
    // Missing or empty sound data plays nothing, and a sound already playing goes on.
    if (sound.Data.isEmpty() || !self) co_return;
    self->m_sounds.Play(sound.Data, url.path());
}

}  // namespace Lexiwand::Lookups::Rendering
