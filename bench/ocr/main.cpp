// One run of the OCR engine on a rendered 1920 x 1080 screen of mixed Chinese and English, next to
// Debian's tesseract (chi_sim+eng) on the same image. Prints full-screen latency, the share of time
// spent outside ONNX Runtime's Run, both target-point paths (whole-screen detection and detection
// around the point) with a point on every line, character error rates and peak memory.
//
//   build/bench/glyphrake-bench [--models DIR]
#include "CharacterErrors.h"
#include "ScreenRenderer.h"
#include "../support/TesseractPeer.h"
#include "../support/TestModels.h"

#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/OrtSessionFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Glyphrake;
using Lexiwand::Tools::RenderedScreen;
using Lexiwand::Tools::ScreenRenderer;
using Clock = std::chrono::steady_clock;

namespace {

// Tallies shared by every TimedSession and Time: Time zeroes both before a run, each Run adds its
// duration, and Time reads them once the body has returned. Being atomic, they lose nothing if
// sessions run on several threads, but overlapping Runs then add up to more than the elapsed time.
std::atomic<int64_t> g_runNanoseconds{0};
std::atomic<int64_t> g_detectionNanoseconds{0};

// Counts the time spent inside the runtime's Run (and separately for the detection model).
class TimedSession final : public IInferenceSession {
public:
    // Takes ownership of the wrapped session; the detection flag is fixed here, so Run needs no
    // look at the model.
    TimedSession(std::unique_ptr<IInferenceSession> inner, bool detection)
        : m_inner(std::move(inner)), m_detection(detection) {}
    std::vector<std::string> InputNames() const override { return m_inner->InputNames(); }
    std::vector<std::string> OutputNames() const override { return m_inner->OutputNames(); }
    std::vector<int64_t> OutputShape(size_t i) const override { return m_inner->OutputShape(i); }
    std::vector<Ort::Value> Run(const Ort::RunOptions& o, const std::string& n, Ort::Value& in,
                                const std::vector<std::string>& out) override {
        // Only a Run that returns is counted: if the inner call throws, the exception passes
        // through and neither tally changes.
        const auto start = Clock::now();
        auto result = m_inner->Run(o, n, in, out);
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        g_runNanoseconds += ns;
        // Detection time goes into both tallies, so it is a part of the total and not an addition
        // to it.
        if (m_detection) g_detectionNanoseconds += ns;
        return result;
    }

private:
    std::unique_ptr<IInferenceSession> m_inner;
    bool m_detection;
};

// Puts the timing wrapper between the engine and the real runtime sessions, so the engine is
// measured without any change to it. It lists no adapters, and only CPU sessions are wrapped; a
// GPU session is handed on as it is and adds nothing to the tallies.
class TimedFactory final : public ISessionFactory {
public:
    std::vector<GpuInfo> EnumerateAdapters() override { return {}; }
    std::unique_ptr<IInferenceSession> CreateGpuSession(const std::string& path, int32_t id) override {
        return m_real.CreateGpuSession(path, id);
    }
    std::unique_ptr<IInferenceSession> CreateCpuSession(const std::string& path) override {
        // The detection model is told by "_det_" anywhere in the path, folders included. A name
        // such as x_rec_y.onnx counts only towards the total; a detection model without that
        // marker would leave the detection figures at zero.
        return std::make_unique<TimedSession>(m_real.CreateCpuSession(path), path.find("_det_") != std::string::npos);
    }

private:
    OrtSessionFactory m_real;
};

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. Needs at
// least one value: with none, the even branch would index before the start. Ten samples give the
// mean of the fifth and sixth.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Compared without white space and after compatibility normalisation (fullwidth punctuation).
double CharacterErrorRate(const QString& truth, const QString& read) {
    // The divisor is the normalised length of the truth, not of the reading: 3 errors against 150
    // characters give 0.02. An empty truth yields 0 and avoids dividing by zero.
    const qsizetype length = Lexiwand::Tools::NormalisedCharacters(truth).size();
    return length == 0 ? 0 : static_cast<double>(Lexiwand::Tools::CharacterErrors(truth, read)) / length;
}

// The engine's lines top to bottom (then left to right), joined by newlines.
QString EngineText(const OcrResult& result) {
    // Sorts pointers rather than copies of the lines, so they hold only while the result lives.
    std::vector<const OcrLine*> lines;
    for (const OcrLine& line : result.Lines) lines.push_back(&line);
    // A tilted box is placed by its highest corner, the smallest y of the four. Lines with equal
    // tops keep the order they have in the result, as the sort is stable.
    auto top = [](const OcrLine* l) { return std::min({l->Points[0].y, l->Points[1].y, l->Points[2].y, l->Points[3].y}); };
    std::stable_sort(lines.begin(), lines.end(), [&](auto* a, auto* b) { return top(a) < top(b); });
    QString text;
    for (const OcrLine* line : lines) text += QString::fromStdU16String(line->Text) + u'\n';
    return text;
}

// Returns one wall time in milliseconds per run. The optional vectors are appended to, never
// cleared, so repeated calls can gather samples in one place. A share is Run time over wall time:
// 90 ms inside Run out of 100 ms gives 0.9.
template <typename F>
std::vector<double> Time(int times, F&& body, std::vector<double>* runShares = nullptr,
                         std::vector<double>* detectionMs = nullptr) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        g_runNanoseconds = 0;
        g_detectionNanoseconds = 0;
        const auto start = Clock::now();
        body();
        const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ms.push_back(total);
        if (runShares) runShares->push_back(g_runNanoseconds / 1e6 / total);
        if (detectionMs) detectionMs->push_back(g_detectionNanoseconds / 1e6);
    }
    return ms;
}

const char* Verdict(bool ok) { return ok ? "meets" : "MISSES"; }

struct Figures {
    std::vector<double> FullMs, PointMs, DetectionMs, WindowMs, WindowDetectionMs, CachedMs, PeerMs;
    QString PeerFailure;  // why tesseract gave no figure
    // A fraction, as are the two error rates; Print multiplies them by 100.
    double OutsideRun = 0;
    size_t LinesRead = 0, PointLinesRead = 0;
    int SameLines = 0, PointsTried = 0;
    double OurCer = 0, PeerCer = 0;
};

// The line whose box holds the point.
const OcrLine* LineAt(const OcrResult& result, cv::Point point) {
    // The test gives a negative value only outside the polygon, so a point on the edge counts as
    // inside. The first match wins, and the pointer returned is good only until the result is
    // changed or destroyed.
    for (const OcrLine& line : result.Lines)
        if (cv::pointPolygonTest(std::vector<cv::Point2f>(line.Points.begin(), line.Points.end()), point, false) >= 0)
            return &line;
    return nullptr;
}

void MeasureEngine(::Glyphrake::Glyphrake& engine, const RenderedScreen& screen, const QString& truth, Figures& f) {
    OcrResult full = engine.Detect(screen.Image);  // warm-up
    std::vector<double> shares;
    f.FullMs = Time(10, [&] { full = engine.Detect(screen.Image); }, &shares);
    // The mean of the parts not spent in Run: ten shares of 0.9 add 0.01 each and end at 0.1.
    for (double share : shares) f.OutsideRun += (1 - share) / shares.size();
    f.LinesRead = full.Lines.size();
    f.OurCer = CharacterErrorRate(truth, EngineText(full));

    // A point in the middle of every line; three rounds over the lines, both point paths in turn.
    std::vector<cv::Point> points;
    // Takes the centre of the middle glyph, index 4 of 9, cut to whole pixels. Each rendered line
    // must have at least one glyph.
    for (const auto& line : screen.Lines) {
        const QPointF glyph = line.Glyphs[line.Glyphs.size() / 2].center();
        points.emplace_back(static_cast<int>(glyph.x()), static_cast<int>(glyph.y()));
    }
    OcrResult around, whole;
    for (int round = 0; round < 3; ++round) {
        for (const cv::Point& point : points) {
            // Both paths run back to back on the same point, so a slow change in machine load
            // falls on both medians alike.
            const auto w = Time(1, [&] { around = engine.DetectAroundPoint(screen.Image, point); }, nullptr,
                                &f.WindowDetectionMs);
            f.WindowMs.push_back(w[0]);
            const auto p = Time(1, [&] { whole = engine.Detect(screen.Image, point); }, nullptr, &f.DetectionMs);
            f.PointMs.push_back(p[0]);
            // Later rounds add timings only, so PointsTried ends as the number of rendered lines
            // and not three times that.
            if (round > 0) continue;
            const OcrLine* a = LineAt(around, point);
            const OcrLine* b = LineAt(whole, point);
            ++f.PointsTried;
            // A point where either path finds no line counts as tried but not as the same.
            if (a && b && a->Text == b->Text) ++f.SameLines;
        }
    }
    // Holds the line count for the last point of the last round only; it must be taken before the
    // next statement overwrites the result.
    f.PointLinesRead = around.Lines.size();
    // Passes the areas found by the last timed full-screen run. The fixed index needs at least six
    // rendered lines.
    f.CachedMs = Time(10, [&] { around = engine.Detect(screen.Image, points[5], &full.DetectedAreas); });
}

void MeasurePeer(const RenderedScreen& screen, const QString& truth, Figures& f) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("screen.png"));
    cv::imwrite(png.toStdString(), screen.Image);
    for (int i = 0; i < 3; ++i) {
        const TesseractRun peer = RunTesseract(png, QStringLiteral("chi_sim+eng"));
        // A negative time marks a failed run. Samples from earlier runs stay, and Print shows the
        // failure text only if there are none.
        if (peer.Milliseconds < 0) {
            f.PeerFailure = peer.Failure;
            return;
        }
        f.PeerMs.push_back(peer.Milliseconds);
        f.PeerCer = CharacterErrorRate(truth, peer.Text);
    }
}

void Print(const Figures& f, size_t renderedLines, long long characters) {
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the peak over the whole life of this process, with
    // rendering and model loading included and child processes left out.
    const double peakMb = usage.ru_maxrss / 1024.0;
    const double full = Median(f.FullMs), point = Median(f.PointMs), cached = Median(f.CachedMs);
    const double window = Median(f.WindowMs);
    std::printf("Screen: 1920x1080, %zu rendered lines (%lld characters); engine read %zu lines; 4 intra-op threads\n",
                renderedLines, characters, f.LinesRead);
    std::printf("full-screen latency, median of 10 ......... %8.1f ms\n", full);
    std::printf("time outside ONNX Runtime Run .............. %8.1f %%   (target < 15 %%: %s)\n", f.OutsideRun * 100,
                Verdict(f.OutsideRun < 0.15));
    std::printf("target point, whole-screen detection ....... %8.1f ms   (median of %zu points)\n", point,
                f.PointMs.size());
    std::printf("  of which the detection model's Run ....... %8.1f ms\n", Median(f.DetectionMs));
    std::printf("target point, detection around the point .. %8.1f ms   (target <= 60 ms: %s; %zu line(s) read)\n",
                window, Verdict(window <= 60), f.PointLinesRead);
    std::printf("  of which the detection model's Run ....... %8.1f ms\n", Median(f.WindowDetectionMs));
    std::printf("  ratio to whole-screen detection .......... %8.2f     (target <= 0.45: %s)\n", window / point,
                Verdict(window <= 0.45 * point));
    std::printf("  line under the point the same ............ %5d of %d\n", f.SameLines, f.PointsTried);
    std::printf("target point, areas given, median of 10 .... %8.1f ms   (target < 60 ms: %s)\n", cached,
                Verdict(cached < 60));
    std::printf("character error rate, Glyphrake ............ %8.2f %%   (target < 2 %%: %s)\n", f.OurCer * 100,
                Verdict(f.OurCer < 0.02));
    // Guards the Median below, which cannot take an empty vector.
    if (f.PeerMs.empty()) {
        std::printf("tesseract (chi_sim+eng) ................... no figure: %s\n", qPrintable(f.PeerFailure));
    } else {
        const double peer = Median(f.PeerMs);
        // The factor is peer time over ours: 900 ms against 300 ms prints 3.0x. The verdict asks
        // only that ours be lower.
        std::printf("tesseract chi_sim+eng, median of %zu ........ %8.1f ms   (Glyphrake %.1fx faster: %s)\n",
                    f.PeerMs.size(), peer, peer / full, Verdict(full < peer));
        std::printf("character error rate, tesseract ............ %8.2f %%   (Glyphrake at most a third: %s)\n",
                    f.PeerCer * 100, Verdict(f.OurCer <= f.PeerCer / 3));
    }
    std::printf("peak memory (resident) ..................... %8.1f MB   (target < 600 MB: %s)\n", peakMb,
                Verdict(peakMb < 600));
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string models = Lexiwand::Bench::TestModelsFolder();
    // The option is taken only when it and its folder are the sole arguments; anything else leaves
    // the default folder.
    if (argc == 3 && std::string(argv[1]) == "--models") models = argv[2];

    const RenderedScreen screen = ScreenRenderer::MixedScreen();
    QString truth;
    for (const auto& line : screen.Lines) truth += line.Text + u'\n';

    const GlyphrakeOptions options = Lexiwand::Bench::TestModelOptions(models);
    ::Glyphrake::Glyphrake engine(std::make_shared<ModelLoader>(std::make_shared<TimedFactory>()));
    Figures figures;
    // A failure here ends the program before Print, which would otherwise take medians of empty
    // vectors.
    try {
        engine.Init(options);
        MeasureEngine(engine, screen, truth, figures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glyphrake-bench: %s\n", e.what());
        return 1;
    }
    MeasurePeer(screen, truth, figures);
    Print(figures, screen.Lines.size(), static_cast<long long>(Lexiwand::Tools::NormalisedCharacters(truth).size()));
    // A missed target shows only in the printed verdicts; the exit code stays 0.
    return 0;
}
