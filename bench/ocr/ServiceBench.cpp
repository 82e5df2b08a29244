// The program's OCR layer on a rendered 1920 x 1080 screen of mixed Chinese and English, in one run:
// the service's target-point latency with detection around the point against detection of the
// whole screen (median over 20 points on the screen's lines) and against the engine's own window
// detection called directly on the same points, the post-processing of the whole
// 17-line screen (conversion, reading order, noise filter, Chinese re-segmentation, wrap joins),
// and tesseract on the same window as the point path read.
//
//   build/bench/ocr-service-bench
//
// Needs the models linked by setup under Assets/OcrModels and the Chinese analyzer model in
// $LEXIWAND_TESTDATA/chinese/model (linked into a private data folder for the run).
#include "ScreenRenderer.h"
#include "../support/TesseractPeer.h"

#include "Core/Segmentation/Chinese/ChineseSegmenterService.h"
#include "Core/Settings/SettingsController.h"
#include "Glyphrake/Glyphrake.h"
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

using namespace Lexiwand;
using namespace Lexiwand::OCR;
using Lexiwand::Tools::RenderedScreen;
using Lexiwand::Tools::ScreenRenderer;

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

Models::OcrLanguagePtr Chinese() {
    for (const auto& language : Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == u"zh-CN") return language;
    return nullptr;
}

// Points on the screen's lines: the middle of each line, then a quarter in on the longest three.
std::vector<cv::Point> Points(const RenderedScreen& screen) {
    std::vector<cv::Point> points;
    for (const auto& line : screen.Lines) {
        const QPointF p = line.Glyphs[line.Glyphs.size() / 2].center();
        points.emplace_back(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    for (size_t i = 1; points.size() < 20 && i < screen.Lines.size(); i += 5) {
        const auto& glyphs = screen.Lines[i].Glyphs;
        const QPointF p = glyphs[glyphs.size() / 4].center();
        points.emplace_back(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    return points;
}

std::vector<double> PointLatencies(Core::Settings::SettingsController& settings, const cv::Mat& image,
                                   const std::vector<cv::Point>& points, size_t* lines) {
    Logic::OcrEngineService service(settings, [](const Models::OcrLanguagePtr& language) {
        auto engine = std::make_unique<Logic::OcrEngine>(language);
        engine->SetDetectionAroundPoint(false);
        return engine;
    });
    Platform::RunSync(service.RecognizeAsync(image));  // loads and warms the models
    std::vector<double> ms;
    *lines = 0;
    for (const cv::Point& point : points) {
        QElapsedTimer timer;
        timer.start();
        const auto result = Platform::RunSync(service.RecognizeWordOnPointAsync(image, point, nullptr));
        ms.push_back(Ms(timer));
        for (const auto& paragraph : result->Paragraphs()) *lines += paragraph.Lines().size();
    }
    service.Dispose();
    return ms;
}

// The service's window path and the engine's own window detection called directly on the same
// points, taken in turn (three rounds, each first in turn) so that both see the same load.
void WindowVersusDirect(Core::Settings::SettingsController& settings, const cv::Mat& bgra, const cv::Mat& bgr,
                        const std::vector<cv::Point>& points, std::vector<double>& service, std::vector<double>& direct,
                        size_t* lines) {
    Logic::OcrEngineService ocr(settings, [](const Models::OcrLanguagePtr& language) {
        auto engine = std::make_unique<Logic::OcrEngine>(language);
        engine->SetDetectionAroundPoint(true);
        return engine;
    });
    Platform::RunSync(ocr.RecognizeAsync(bgra));  // loads and warms the models
    ::Glyphrake::Glyphrake engine;
    engine.Init(Logic::OcrEngine::OptionsFor(*Chinese(), Logic::OcrEngine::DefaultModelsFolder()));
    engine.Detect(bgr);
    *lines = 0;
    for (int round = 0; round < 3; ++round) {
        for (const cv::Point& point : points) {
            const auto viaService = [&] {
                QElapsedTimer timer;
                timer.start();
                const auto result = Platform::RunSync(ocr.RecognizeWordOnPointAsync(bgra, point, nullptr));
                service.push_back(Ms(timer));
                if (round == 0)
                    for (const auto& paragraph : result->Paragraphs()) *lines += paragraph.Lines().size();
            };
            const auto viaEngine = [&] {
                QElapsedTimer timer;
                timer.start();
                engine.DetectAroundPoint(bgr, point);
                direct.push_back(Ms(timer));
            };
            // Each goes first in turn: the second of a pair finds the image in the caches.
            if (round % 2 == 0) {
                viaService();
                viaEngine();
            } else {
                viaEngine();
                viaService();
            }
        }
    }
    engine.Dispose();
    ocr.Dispose();
}

double PostProcessing(const cv::Mat& bgr, Core::Segmentation::IWordAnalyzer* analyzer, size_t* words) {
    ::Glyphrake::Glyphrake engine;
    engine.Init(Logic::OcrEngine::OptionsFor(*Chinese(), Logic::OcrEngine::DefaultModelsFolder()));
    const ::Glyphrake::OcrResult found = engine.Detect(bgr);
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto result = Logic::OcrEngine::BuildWords(Logic::OcrEngine::Convert(&found), analyzer);
        ms.push_back(Ms(timer));
        *words = 0;
        for (const auto& paragraph : result->Paragraphs())
            for (const auto& line : paragraph.Lines()) *words += line.Words().size();
    }
    engine.Dispose();
    return Median(ms);
}

// tesseract (chi_sim+eng) on the window the point path detected for the screen's second line.
double Tesseract(const cv::Mat& bgr, cv::Point point, cv::Rect* window, QString* failure) {
    ::Glyphrake::Glyphrake engine;
    engine.Init(Logic::OcrEngine::OptionsFor(*Chinese(), Logic::OcrEngine::DefaultModelsFolder()));
    *window = engine.DetectAroundPoint(bgr, point).DetectedRegion;
    engine.Dispose();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("window.png"));
    cv::imwrite(png.toStdString(), bgr(*window));
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        const TesseractRun run = RunTesseract(png, QStringLiteral("chi_sim+eng"));
        if (run.Milliseconds < 0) {
            *failure = run.Failure;
            return -1;
        }
        ms.push_back(run.Milliseconds);
    }
    return Median(ms);
}

const char* Verdict(bool ok) { return ok ? "meets" : "MISSES"; }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QGuiApplication app(argc, argv);
    const QByteArray data = qgetenv("LEXIWAND_TESTDATA");
    const QString testData = data.isEmpty() ? QStringLiteral("/var/cache/lexiwand/testdata") : QString::fromUtf8(data);

    auto& chinese = Core::Segmentation::Chinese::ChineseSegmenterService::Instance();
    QDir().mkpath(chinese.Model().FolderPath());
    for (const char* file : {"dict.txt", "hmm.txt", "pinyin.txt"})
        QFile::link(testData + QStringLiteral("/chinese/model/") + QLatin1String(file),
                    chinese.Model().FolderPath() + u'/' + QLatin1String(file));

    const RenderedScreen screen = ScreenRenderer::MixedScreen();
    cv::Mat bgra;
    cv::cvtColor(screen.Image, bgra, cv::COLOR_BGR2BGRA);
    const std::vector<cv::Point> points = Points(screen);

    Platform::SettingsContainer container(home.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, Models::OcrLanguageHelper::AvailableOcrLanguages());
    settings.SetSelectedOCRLanguage(Chinese());
    size_t windowLines = 0, fullLines = 0, words = 0;
    cv::Rect window;
    double window_ms = 0, full_ms = 0, direct_ms = 0, post_ms = 0, peer_ms = -1;
    QString peerFailure;
    try {
        std::vector<double> service, direct;
        WindowVersusDirect(settings, bgra, screen.Image, points, service, direct, &windowLines);
        window_ms = Median(service);
        direct_ms = Median(direct);
        full_ms = Median(PointLatencies(settings, bgra, points, &fullLines));
        post_ms = PostProcessing(screen.Image, &chinese, &words);
        peer_ms = Tesseract(screen.Image, points[1], &window, &peerFailure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ocr-service-bench: %s\n", e.what());
        return 1;
    }
    std::printf("Screen: 1920x1080, %zu rendered lines; %zu target points; zh-CN with the Chinese analyzer\n",
                screen.Lines.size(), points.size());
    std::printf("service target point, window detection, median .... %7.1f ms  (target < 60 ms: %s; %zu lines read)\n",
                window_ms, Verdict(window_ms < 60), windowLines);
    std::printf("Glyphrake's own window detection, same points, in turn %5.1f ms  (service at most 1.3x: %.2fx, %s)\n",
                direct_ms, window_ms / direct_ms, Verdict(window_ms <= 1.3 * direct_ms));
    std::printf("service target point, whole-screen detection, median %7.1f ms  (%zu lines read)\n", full_ms, fullLines);
    std::printf("window path faster by ................................ %7.2fx  (target >= 2.5x: %s)\n",
                full_ms / window_ms, Verdict(full_ms >= 2.5 * window_ms));
    std::printf("post-processing of the whole screen, median of 30 .... %7.2f ms  (target < 5 ms: %s; %zu words)\n",
                post_ms, Verdict(post_ms < 5), words);
    if (peer_ms < 0)
        std::printf("tesseract chi_sim+eng ............................... no figure: %s\n", qPrintable(peerFailure));
    else
        std::printf("tesseract chi_sim+eng on the same %dx%d window, median of 3  %7.1f ms  (%.1fx the window path)\n",
                    window.width, window.height, peer_ms, peer_ms / window_ms);
    return 0;
}
