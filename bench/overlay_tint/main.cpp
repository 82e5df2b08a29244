// overlay_tint: the overlay's tint (a dark veil with a rounded hole around every text line) over
// screens of 50 and 200 lines of 12 words. For each: building the path (what every paint cost
// before the path was kept) against filling the kept path into a 1920x1080 frame, as the view's
// paint does. Runs offscreen; times are medians of 30 runs.
#include "../support/MedianTime.h"
#include "Lookups/Views/OverlayView.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "OCR/OcrBuilders.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/SettingsContainer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Ocr;

namespace {

class StillDesktop : public Lookups::ViewModels::IOverlayDesktop {
public:
    QPoint CursorPosition() override { return {}; }
    QRect MonitorAt(const QPoint&) override { return {0, 0, 1920, 1080}; }
    Platform::X11::WindowId ForegroundWindow() override { return 0; }
    bool FocusWindow(Platform::X11::WindowId) override { return false; }
    bool HasCompositor() override { return true; }
};

// `count` lines of 12 words down the screen, each line slightly turned as OCR boxes are.
OcrResult Screen(int count) {
    std::vector<OcrLine> lines;
    for (int row = 0; row < count; ++row) {
        QStringList words;
        for (int column = 0; column < 12; ++column) words << QStringLiteral("word");
        const float y = 20.0f + (1000.0f / count) * row;
        lines.push_back(Line(words, row, 40.0f + (row % 7) * 30, y, 18, 60, 8));
    }
    return Result({Paragraph(std::move(lines))});
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages());
    OCR::Logic::OcrEngineService ocr(settings, [](const OCR::Models::OcrLanguagePtr&) { return nullptr; });
    StillDesktop desktop;
    Lookups::ViewModels::OverlayViewModel::Services services;
    services.Settings = &settings;
    services.Ocr = &ocr;
    services.Desktop = &desktop;
    Lookups::Windows::OverlayWindow window(services);
    window.resize(1920, 1080);
    Lookups::Views::OverlayView& view = window.View();
    view.resize(1920, 1080);
    view.ToggleTint(true, false);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);

    std::printf("%-6s %16s %18s %18s\n", "lines", "build path (ms)", "fill kept (ms)", "path alone (ms)");
    for (const int count : {50, 200}) {
        window.VM().CleanupPreviousSession();
        window.VM().SetWordRectangles(Screen(count), {});
        // Building: the view's width changes by a pixel before each run, which makes the path anew.
        int run = 0;
        const double build = Bench::MedianMs(30, [&] {
            view.resize(1920 - (++run % 2), 1080);
            (void)view.TintPath();
        });
        view.resize(1920, 1080);
        const double kept = Bench::MedianMs(30, [&] { (void)view.TintPath(); });
        const double paint = Bench::MedianMs(30, [&] {
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setOpacity(Lookups::Views::OverlayView::kTintOpacity);
            painter.fillPath(view.TintPath(), Qt::black);
        });
        std::printf("%-6d %16.2f %18.2f %18.4f\n", count, build, paint, kept);
    }
    window.VM().CleanupPreviousSession();
    ocr.Dispose();
    return 0;
}
