#pragma once
// The last recognition of a whole monitor, kept so that an unchanged screen is not recognised
// again. An immutable value.

#include "Lookups/Models/CapturedFrame.h"
#include "OCR/Models/OcrResult.h"

#include <QRect>
#include <QString>

namespace Lexiwand::Lookups::Models {

struct RecognizedScreen {
    uint64_t Hash = 0;
    // The monitor in physical desktop pixels.
    QRect MonitorRect;
    QString OcrLanguageTag;
    OCR::Models::OcrResult OcrResult;
    QString LookupId;

    // True when the frame carries a hash equal to this one, over the same monitor rectangle and
    // with the same OCR language (compared ordinally). A frame without a hash never matches.
    bool Matches(const CapturedFrame& frame, const QRect& monitorRect, const QString& ocrLanguageTag) const {
        return frame.Hash.has_value() && *frame.Hash == Hash && monitorRect == MonitorRect
            && ocrLanguageTag == OcrLanguageTag;
    }

    bool operator==(const RecognizedScreen& other) const = default;
};

}  // namespace Lexiwand::Lookups::Models
