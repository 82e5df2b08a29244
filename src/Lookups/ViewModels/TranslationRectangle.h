#pragma once
// One translation box of translation mode: where it lies over its paragraph, its colours, the
// translation and its loading and notice states, and the requests that fill it: one box, all boxes
// in one streamed gateway request, or all boxes through the local model in batches, each behind the
// memory cache.
//
// UI thread only: fetches start there and resume there (the gateway and the local model may work
// elsewhere). A fetch holds its boxes alive; a cancelled token ends it quietly.

#include "OCR/Models/OcrParagraph.h"
#include "Platform/CancellationToken.h"
#include "Platform/MemoryCache.h"
#include "Platform/ObservableObject.h"
#include "Platform/Task.h"
#include "Utils/Gateway/QuotaService.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Utils::Gateway {
class API;
}
namespace Lexiwand::Utils::TranslateGemma {
class ILocalTranslator;
}

namespace Lexiwand::Lookups::ViewModels {

class ITranslatorBanners;

class TranslationRectangle : public Platform::ObservableObject,
                             public std::enable_shared_from_this<TranslationRectangle> {
    Q_OBJECT
public:
    using Ptr = std::shared_ptr<TranslationRectangle>;

    // What the boxes of one overlay use; empty members take the program's own.
    struct Services {
        // The engine (TranslationEngine) and the source language (SelectedOCRLanguage).
        Core::Settings::SettingsController* Settings = nullptr;
        Platform::MemoryCache* Cache = nullptr;  // null: the application's memory cache
        std::function<std::shared_ptr<Utils::Gateway::API>()> Gateway;
        std::function<std::shared_ptr<Utils::TranslateGemma::ILocalTranslator>(int engine)> LocalTranslator;
        // The overlay's notices; null when there is no overlay (the notice is dropped).
        std::function<ITranslatorBanners*()> Banners;
    };

    struct Placement {
        QRectF Box;                // view units of the overlay
        double RelativeTop = 0;    // the box's top over the screenshot's height, 0..1
    };

    static constexpr auto kOnlineLifetime = std::chrono::minutes(30);
    static constexpr auto kLocalLifetime = std::chrono::hours(2);

    TranslationRectangle(OCR::Models::OcrParagraph paragraph, Placement placement, QColor back, QColor front,
                         QString translationLanguageTag, QString executable, QString windowTitle, QString lookupId,
                         std::shared_ptr<const Services> services);

    // --- fixed at creation ---
    const OCR::Models::OcrParagraph& Paragraph() const { return m_paragraph; }
    const QString& TranslationLanguageTag() const { return m_translationLanguageTag; }
    const QString& Executable() const { return m_executable; }
    const QString& WindowTitle() const { return m_windowTitle; }
    const QString& LookupId() const { return m_lookupId; }
    double X() const { return m_placement.Box.x(); }
    double Y() const { return m_placement.Box.y(); }
    double Width() const { return m_placement.Box.width(); }
    double Height() const { return m_placement.Box.height(); }
    double RelativeTop() const { return m_placement.RelativeTop; }
    // The paragraph holds at least one letter.
    bool HasTranslatableText() const { return m_hasTranslatableText; }
    // More than half of the paragraph's lines are vertical.
    bool IsVerticalSource() const { return m_isVerticalSource; }
    Qt::Alignment TextAlignment() const;

    // --- observable ---
    const QString& Translation() const { return m_translation; }
    void SetTranslation(const QString& value);
    const QColor& BackBrush() const { return m_backBrush; }
    void SetBackBrush(const QColor& value);
    const QColor& FrontBrush() const { return m_frontBrush; }
    void SetFrontBrush(const QColor& value);
    const QString& StatusMessage() const { return m_statusMessage; }
    void SetStatusMessage(const QString& value);
    // 0 informational, 3 error.
    int32_t StatusSeverity() const { return m_statusSeverity; }
    void SetStatusSeverity(int32_t value);
    bool IsLoading() const { return m_isLoading; }
    void SetIsLoading(bool value);
    bool IsStatusMessageOpen() const { return m_isStatusMessageOpen; }
    void SetIsStatusMessageOpen(bool value);

    // --- requests ---
    // The source text stays, with the failure in the status bar.
    void ShowFailure(const std::exception_ptr& error);
    // Translates this box alone; nothing when it has a translation or no letter.
    Platform::Task<void> FetchTranslationAsync(Platform::CancellationToken token);
    // Translates every box that needs it: cached ones at once, the rest in one streamed gateway
    // request or through the local model. The boxes share their services.
    static Platform::Task<void> FetchTranslationsAsync(std::vector<Ptr> boxes, Platform::CancellationToken token);
    // The local model's part: the longest paragraph alone, then the rest four at a time.
    static Platform::Task<void> FetchGemmaTranslationsAsync(int engine, std::vector<Ptr> boxes, QString sourceTag,
                                                            Platform::CancellationToken token);
    // The online translation and the quota that came with it (none for a cache hit).
    Platform::Task<std::pair<QString, std::optional<Utils::Gateway::SessionQuota>>> GetTranslationCachedAsync(
        QString text, Platform::CancellationToken token);
    Platform::Task<QString> GetGemmaTranslationCachedAsync(int engine, QString text, Platform::CancellationToken token);

    static QString TranslationCacheKey(const QString& sourceTag, const QString& targetTag, const QString& text,
                                       const QString& executable, const QString& windowTitle);
    static QString GemmaTranslationCacheKey(int engine, const QString& sourceTag, const QString& targetTag,
                                            const QString& text);
    // Where a local batch splits the boxes, as index lists into `lengths` (longest first, stable).
    static std::vector<std::vector<size_t>> LocalBatches(const std::vector<qsizetype>& lengths);

    const std::shared_ptr<const Services>& GetServices() const { return m_services; }
    // The translation engine setting now: 0 online, 1 and 2 the local model.
    int Engine() const;

private:
    QString SourceTag() const;
    Platform::MemoryCache& Cache() const;
    QString OnlineKey(const QString& sourceTag) const;
    void ShowQuotaBanner() const;
    void ShowRefusalBanner(const QString& message) const;
    void ShowTranslatorError(const QString& message) const;
    void ShowFewLeft(const Utils::Gateway::SessionQuota& quota);
    void FallBackToSource();
    static Platform::Task<void> FetchOnlineAsync(std::vector<Ptr> pending, QString sourceTag,
                                                 Platform::CancellationToken token);

    OCR::Models::OcrParagraph m_paragraph;
    Placement m_placement;
    QString m_translationLanguageTag;
    QString m_executable;
    QString m_windowTitle;
    QString m_lookupId;
    std::shared_ptr<const Services> m_services;
    bool m_hasTranslatableText = false;
    bool m_isVerticalSource = false;

    QString m_translation;
    QColor m_backBrush;
    QColor m_frontBrush;
    QString m_statusMessage;
    int32_t m_statusSeverity = 0;
    bool m_isLoading = false;
    bool m_isStatusMessageOpen = false;
};

}  // namespace Lexiwand::Lookups::ViewModels
