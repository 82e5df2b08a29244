/*
 * Turns the stored article into a column of text blocks and rebuilds the column from scratch for a
 * new answer, a click on the hidden-parts toggle, a zoom change or a switch between light and
 * dark. SetEntry must come before Show, which keeps the article and calls Draw; Draw gives a
 * short-lived renderer the callbacks its documents will run. A clicked cross-reference goes
 * through LookUp and comes back into Show, while a sound is fetched and played without a redraw.
 */
#include "Lookups/Rendering/ArticleNativeView.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"
#include "Lookups/Rendering/ArticleNativeRenderer.h"
#include "Lookups/Rendering/ArticleTextBlock.h"
#include "Lookups/Rendering/IArticleEntry.h"
#include "Platform/AppHandles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QMediaPlayer>
#include <QVBoxLayout>

namespace Lexiwand::Lookups::Rendering {

using namespace Core::Dictionaries::Engine;

namespace {
const QString kZoomSetting = QStringLiteral("LookupContentZoomFactor");
}  // namespace

ArticleNativeView::ArticleNativeView(std::shared_ptr<const IArticleResourceSource> resources,
                                     Core::Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent),
      m_source(std::move(resources)),
      m_settings(settings),
      m_layout(new QVBoxLayout(this)),
      m_sounds(this) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_dark = Palette().Dark;
    m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The setting may change on any thread; the redraw always happens on the UI thread.
    m_zoomSubscription = m_settings.PropertyChanged().Subscribe([self = QPointer(this)](const QString& name) {
        if (name != kZoomSetting) return;
        // The application object is the context, so the thread that changed the setting does not
        // dereference the view; the pointer is tested when the queued call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { if (self) self->Draw(); }, Qt::QueuedConnection);
    });
}

ArticleNativeView::~ArticleNativeView() {
    m_zoomSubscription.Reset();
}

// A new entry drops the old dictionary's resources and Show makes new ones; until then Draw
// returns early, so the old article is not redrawn with another dictionary's files.
void ArticleNativeView::SetEntry(IArticleEntry* entry) {
    if (m_entry == entry) return;
    m_entry = entry;
    m_resources.reset();
}

ArticlePalette ArticleNativeView::Palette() const {
    // Lightness runs from 0 to 255: a #202020 window gives 32 and counts as dark, #f0f0f0 gives
    // 240 and counts as light.
    return ArticlePalette::ForTheme(palette().color(QPalette::Window).lightness() < 128);
}

void ArticleNativeView::Show(const ArticleAnswer& answer) {
    if (!m_entry || !answer.Article || !ArticleNativeRenderer::CanDraw(*answer.Article)) return;
    if (!m_resources) m_resources = std::make_shared<ArticleResources>(m_entry->DictionaryIdentifier(), m_source);
    m_article = answer.Article;
    m_showHidden = false;
    Draw();
}

void ArticleNativeView::Clear() {
    m_article.reset();
    ClearPanel();
}

// takeAt hands over each layout item, so the item is deleted here; spacers have no widget. Widgets
// are hidden at once because their deletion waits for the event loop and they would otherwise
// still show beside the new ones.
void ArticleNativeView::ClearPanel() {
    m_sections.clear();
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A click handler of this very block may be running.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void ArticleNativeView::Draw() {
    if (!m_article || !m_resources) return;
    ArticleNativeRenderer renderer;
    renderer.Palette = Palette();
    m_dark = renderer.Palette.Dark;
    renderer.OnLookup = [this](const QString& word) { LookUp(word); };
    renderer.OnAudio = [this](const QString& path) { Play(path); };
    renderer.OnUrl = [this](const QUrl& url) {
        if (m_openUrl) m_openUrl(url);
    };
    // Holds the resources rather than the view, so pictures of this drawing still come from its
    // own dictionary after SetEntry has switched to another.
    renderer.LoadBytes = [resources = m_resources](const QString& path) {
        return resources->FileAsync(ArticleHosts::Base(ArticleHosts::kFileHost), path);
    };
    renderer.OnToggleHidden = [this] {
        m_showHidden = !m_showHidden;
        Draw();
    };
    renderer.Zoom = m_settings.LookupContentZoomFactor();
    renderer.ShowHidden = m_showHidden;
    renderer.ExpandText = Platform::LocalizedText("Article_HiddenZones_Expand", "Show more");
    renderer.CollapseText = Platform::LocalizedText("Article_HiddenZones_Collapse", "Show less");

    ClearPanel();
    for (const ArticleSection& section : m_article->Sections) {
        if (!section.Blocks) continue;
        // No line goes above the first drawn section: with sections starting headword, other role,
        // headword, only the third gets one. The empty test must come before front().
        if (m_layout->count() > 0 && !section.Blocks->empty() && section.Blocks->front().Role == BlockRole::Headword) {
            auto* line = new QFrame(this);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette colours = line->palette();
            colours.setColor(QPalette::Window, QColor(0, 0, 0, 0x24));
            line->setPalette(colours);
            m_layout->addSpacing(12);
            m_layout->addWidget(line);
            m_layout->addSpacing(12);
        }
        auto* block = new ArticleTextBlock(renderer.Render(*section.Blocks), this);
        m_sections.push_back(block);
        m_layout->addWidget(block);
    }
    m_ready.Raise();
}

void ArticleNativeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Draw updates m_dark, so a palette change that stays on the same side of the threshold causes
    // no redraw.
    if (event->type() == QEvent::PaletteChange && Palette().Dark != m_dark && m_article) Draw();
}

void ArticleNativeView::LookUp(const QString& word) {
    Platform::FireAndForget(LookUpAsync(word), QStringLiteral("ArticleNativeView.LookUp"));
}

void ArticleNativeView::Play(const QString& path) {
    Platform::FireAndForget(PlayAsync(path), QStringLiteral("ArticleNativeView.Play"));
}

Platform::Task<void> ArticleNativeView::LookUpAsync(QString word) {
    QPointer<ArticleNativeView> self(this);
    QPointer<IArticleEntry> entry = m_entry;
    if (!entry) co_return;
    const std::optional<ArticleAnswer> answer = co_await entry->LookUpAsync(word);
    if (answer && self) self->Show(*answer);
}

Platform::Task<void> ArticleNativeView::PlayAsync(QString path) {
    QPointer<ArticleNativeView> self(this);
    // The coroutine's own reference keeps the resources alive if SetEntry resets the member during
    // the fetch.
    const std::shared_ptr<ArticleResources> resources = m_resources;
    if (!resources) co_return;
    const QByteArray bytes = co_await resources->FileAsync(ArticleHosts::Base(ArticleHosts::kAudioHost), path);
    if (bytes.isEmpty() || !self) co_return;
    self->m_sounds.Play(bytes, path);
}

}  // namespace Lexiwand::Lookups::Rendering
