#pragma once
// Shows an offline article natively in a card entry: one rich text block per section, a faint line
// before a section that starts with a headword, the palette of the widget's light or dark colours,
// the content zoom setting, cross-references looked up in the entry's dictionary and drawn in
// place, sounds played by the view's one media player, and the hidden-parts toggle.
//
// UI thread only. Pictures, sounds and cross-references arrive asynchronously; whatever arrives
// after the view is gone is dropped. Clicking a link never destroys the block being clicked at
// once: replaced blocks are deleted later.

#include "Core/Settings/SettingsController.h"
#include "Lookups/Rendering/ArticlePalette.h"
#include "Lookups/Rendering/ArticleResources.h"
#include "Lookups/Rendering/ArticleSoundPlayer.h"
#include "Lookups/Rendering/IArticleView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMediaPlayer;
class QVBoxLayout;

namespace Lexiwand::Lookups::Rendering {

class ArticleTextBlock;

class ArticleNativeView : public QWidget, public IArticleView {
    Q_OBJECT
public:
    // resources: where the entry's dictionary files come from; settings: the content zoom.
    ArticleNativeView(std::shared_ptr<const IArticleResourceSource> resources,
                      Core::Settings::SettingsController& settings, QWidget* parent = nullptr);
    ~ArticleNativeView() override;

    QWidget* Widget() override { return this; }
    void SetEntry(IArticleEntry* entry) override;
    // Draws the answer's article when there is an entry and the article can be drawn natively;
    // otherwise does nothing. Hidden parts start collapsed.
    void Show(const ArticleAnswer& answer) override;
    void Clear() override;
    Platform::Event<>& Ready() override { return m_ready; }

    // Draws the stored article again from scratch; raises Ready.
    void Draw();
    // The colours for the widget's current palette: dark when its window colour is dark.
    ArticlePalette Palette() const;
    bool ShowHidden() const { return m_showHidden; }
    // The drawn sections in order (separators not included).
    const std::vector<ArticleTextBlock*>& Sections() const { return m_sections; }
    // Opens http and https links; by default the desktop's handler.
    void SetUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    // The player of the view's sounds, or null before the first one.
    QMediaPlayer* Player() const { return m_sounds.Player(); }

    // What the drawn links do: look a word up in the entry's dictionary and show its article in
    // place (the entry's own answer stays), and play a dictionary sound. Fire and forget; failures
    // go to crash reporting and change nothing on screen.
    void LookUp(const QString& word);
    void Play(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    Platform::Task<void> LookUpAsync(QString word);
    Platform::Task<void> PlayAsync(QString path);
    void ClearPanel();

    std::shared_ptr<const IArticleResourceSource> m_source;
    Core::Settings::SettingsController& m_settings;
    Platform::Event<QString>::Subscription m_zoomSubscription;
    QPointer<IArticleEntry> m_entry;
    std::shared_ptr<ArticleResources> m_resources;
    std::shared_ptr<const Core::Dictionaries::Engine::Article> m_article;
    bool m_showHidden = false;
    bool m_dark = false;
    QVBoxLayout* m_layout;
    std::vector<ArticleTextBlock*> m_sections;
    std::function<void(const QUrl&)> m_openUrl;
    ArticleSoundPlayer m_sounds;
    Platform::Event<> m_ready;
};

}  // namespace Lexiwand::Lookups::Rendering
