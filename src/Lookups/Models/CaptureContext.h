#pragma once
// What a capture session knows about its capture, as the lookup card reads it: the monitor, the
// window that was captured and the session's lookup id. The overlay keeps one per session and
// hands it to each card it opens; a plain value shared by the cards of the session.

#include <QRect>
#include <QString>

namespace Lexiwand::Lookups::Models {

struct CaptureContext {
    QRect MonitorRect;         // the captured monitor, physical pixels
    QString Executable;        // executable file name of the foreground process, "" when none
    QString WindowTitle;       // title of the foreground window, "" when none
    QString OcrLanguageTag;    // the OCR language selected in the settings
    double DpiScale = 1.0;     // the overlay window's DPI / 96
    QString LookupId;          // the session's lookup id (32 lower-case hex digits)
};

}  // namespace Lexiwand::Lookups::Models
