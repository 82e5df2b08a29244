// Writes the OCR test screens as PNG files with their ground truth (JSON) into a folder, to look at
// them or to feed them to glyphrake-ocr.
#include "ScreenRenderer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>

using namespace Lexiwand::Tools;

namespace {

// Position and size, not two corners: [x, y, width, height].
QJsonArray RectJson(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyphrake-screens OUTPUT_FOLDER\n");
        return 2;
    }
    // Must come before the QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the tool run without a display; a value already set is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents, and also succeeds when it already
    // exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Rendering needs the application object above for its fonts. A screen's name links its two
    // files, for example prose.png and prose.json.
    for (const RenderedScreen& screen : ScreenRenderer::All()) {
        const QString png = folder.filePath(screen.Name + QStringLiteral(".png"));
        cv::imwrite(png.toStdString(), screen.Image);
        QJsonArray lines;
        // Glyph and word boxes are left out; the JSON describes whole lines only.
        for (const RenderedLine& line : screen.Lines)
            lines.append(QJsonObject{{QStringLiteral("text"), line.Text},
                                     {QStringLiteral("box"), RectJson(line.Box)},
                                     {QStringLiteral("paragraph"), line.Paragraph},
                                     {QStringLiteral("vertical"), line.Vertical}});
        QFile json(folder.filePath(screen.Name + QStringLiteral(".json")));
        if (!json.open(QIODevice::WriteOnly)) return 1;
        json.write(QJsonDocument(lines).toJson());
        std::printf("%s\n", qPrintable(png));
    }
    return 0;
}
