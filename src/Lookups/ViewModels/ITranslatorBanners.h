#pragma once
// The overlay-wide notices translation boxes raise: the quota banner, the service's refusal and a
// translator error. The overlay's view model implements it. UI thread only.

#include <QString>

namespace Lexiwand::Lookups::ViewModels {

class ITranslatorBanners {
public:
    virtual ~ITranslatorBanners() = default;
    virtual void ShowTranslatorQuotaBanner() = 0;
    // The service refused the content: the message is shown as the translator error, flagged blocked.
    virtual void ShowTranslatorRefusal(const QString& message) = 0;
    virtual void ShowTranslatorError(const QString& message) = 0;
};

}  // namespace Lexiwand::Lookups::ViewModels
