#pragma once
// Shows an article a card cannot draw natively as a web page: the answer's HTML inside
// ArticleDocument, loaded from lexiwand://page/N of the shared WebViewEnvironment. The page runs
// none of its own scripts and reaches no network; its links to other words open those articles
// in place (back goes back), http and https links open on the desktop, its sounds play in the
// view's media player. It asks for files of its own dictionary only, and the scheme handler keeps
// only the pages of its history. The view sizes itself to the page's height and raises Ready once it is
// laid out. Without Qt WebEngine's helper process the entry shows why and the view stays empty.
//
// UI thread only. Answers that arrive after the view is gone are dropped.

#include "Core/Settings/SettingsController.h"
#include "Lookups/Rendering/ArticleResources.h"
#include "Lookups/Rendering/ArticleSoundPlayer.h"
#include "Lookups/Rendering/IArticleView.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMediaPlayer;
class QWebEngineView;

namespace Lexiwand::Lookups::Rendering {

class ArticlePageBridge;

class ArticleWebView : public QWidget, public IArticleView {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 8192;

    ArticleWebView(std::shared_ptr<const IArticleResourceSource> resources,
                   Core::Settings::SettingsController& settings, QWidget* parent = nullptr);
    ~ArticleWebView() override;

    QWidget* Widget() override { return this; }
    void SetEntry(IArticleEntry* entry) override;
    // Shows the answer's page; the same HTML as the page shown loads nothing.
    void Show(const ArticleAnswer& answer) override;
    // Hide: the view shrinks to one pixel until the next page (or the next Show) is measured.
    void Clear() override { Hide(); }
    void Hide();
    Platform::Event<>& Ready() override { return m_ready; }

    // The article HTML of an answer: the rendered article, else the answer's text.
    QString Html(const ArticleAnswer& answer) const;
    // The page around it, in the view's theme, zoom and labels.
    QString Document(const QString& html) const;
    // The word a lookup link asks for; nothing for "favicon.ico" and an empty path.
    static std::optional<QString> LookupWord(const QUrl& url);

    // For focus navigation and tests. The browser and its page exist from the first Show on a
    // machine with the runtime; scripts run in the program's isolated world, never the page's.
    QWebEngineView* Browser() const { return m_browser; }
    Platform::Task<QVariant> RunScriptAsync(QString script);
    bool CanGoBack() const;
    bool TryGoBack();
    // Sets the view's height to the page's (at most kMaxHeight); a page without content keeps it.
    Platform::Task<void> ResizeToContentAsync();
    void ApplyContentZoom();
    // Opens http and https links; by default the desktop's handler.
    void SetUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    QMediaPlayer* Player() const { return m_sounds.Player(); }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Initialize();
    void CreatePage();
    void Navigate();
    void Load(const QString& html);
    // Gives the scheme handler back the pages this view can no longer go back or forward to.
    void ForgetPagesOutsideHistory();
    bool AcceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void OnMessage(const QString& message);
    void OnRendererTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void Fail(const QString& message);
    Platform::Task<void> LookUpAsync(QString word);
    Platform::Task<void> SizeChangedAsync();
    Platform::Task<void> ZoomAsync(bool raiseReady);
    void ApplyHeight(const QVariant& measured);
    Platform::Task<void> PlayAsync(QUrl url);
    bool IsDark() const;

    std::shared_ptr<const IArticleResourceSource> m_source;
    Core::Settings::SettingsController& m_settings;
    Platform::Event<QString>::Subscription m_zoomSubscription;
    QPointer<IArticleEntry> m_entry;
    std::shared_ptr<ArticleResources> m_resources;
    std::optional<ArticleAnswer> m_answer;
    QString m_lastHtml;
    std::vector<QUrl> m_pages;
    bool m_unavailable = false;
    bool m_collapsed = false;
    bool m_pageDied = false;  // the next load makes a new page (renderer gone, theme changed)
    bool m_dark = false;
    QWebEngineView* m_browser = nullptr;
    ArticlePageBridge* m_bridge = nullptr;
    std::function<void(const QUrl&)> m_openUrl;
    ArticleSoundPlayer m_sounds;
    Platform::Event<> m_ready;
};

}  // namespace Lexiwand::Lookups::Rendering
