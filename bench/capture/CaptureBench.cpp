// Capture, content hash and JPEG costs for one 1920x1080 monitor. Needs an X server:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/capture_bench
// Targets: shared-memory capture median under 2 ms, hash under 3 ms, JPEG under 10 ms. The plain
// capture is the fall-back's cost; OpenCV's own JPEG encoder (4:2:0, no sampling control) is the
// peer for the encoder.
#include "OCR/Capture/XShmScreenshot.h"
#include "OCR/Capture/MatExtensions.h"
#include "OCR/Capture/ScreenshotJpeg.h"
#include "OCR/Capture/XGetImageScreenshot.h"
#include "Platform/Exceptions.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace Lexiwand::OCR::Capture;

namespace {

const QRect kMonitor(0, 0, 1920, 1080);

// A screen-like frame: a soft gradient, panels and lines of text in several colours.
const cv::Mat& Frame() {
    static const cv::Mat frame = [] {
        cv::Mat image(1080, 1920, CV_8UC4);
        for (int y = 0; y < image.rows; ++y)
            for (int x = 0; x < image.cols; ++x)
                image.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(40 + x / 16), uchar(60 + y / 10), uchar(90 + (x + y) / 30), 255);
        cv::RNG rng(7);
        for (int i = 0; i < 12; ++i) {
            const cv::Rect panel(rng.uniform(0, 1600), rng.uniform(0, 900), rng.uniform(100, 400), rng.uniform(60, 200));
            cv::rectangle(image, panel, cv::Scalar(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255), 255),
                          cv::FILLED);
        }
        for (int line = 0; line < 40; ++line)
            cv::putText(image, "The quick brown fox jumps over the lazy dog 0123456789 ~ capture bench",
                        cv::Point(20 + (line % 3) * 40, 30 + line * 26), cv::FONT_HERSHEY_SIMPLEX, 0.7,
                        cv::Scalar(255 - line * 5, line * 6, 200, 255), 2, cv::LINE_AA);
        return image;
    }();
    return frame;
}

void SharedMemoryCapture(benchmark::State& state) {
    try {
        XShmScreenshot capture(kMonitor);
        for (auto _ : state) benchmark::DoNotOptimize(capture.Capture());
    } catch (const Lexiwand::Platform::Exception& e) {
        state.SkipWithError(e.what());
    }
}

void PlainCapture(benchmark::State& state) {
    XGetImageScreenshot capture(kMonitor);
    for (auto _ : state) benchmark::DoNotOptimize(capture.Capture());
}

void ContentHash(benchmark::State& state) {
    const cv::Mat& frame = Frame();
    for (auto _ : state) benchmark::DoNotOptimize(MatExtensions::ContentHash(frame));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.total() * frame.elemSize()));
}

void JpegEncode(benchmark::State& state) {
    const cv::Mat& frame = Frame();
    size_t size = 0;
    for (auto _ : state) size = ScreenshotJpeg::Encode(frame).size();
    state.counters["bytes"] = double(size);
}

void PeerOpenCvJpeg(benchmark::State& state) {
    const cv::Mat& frame = Frame();
    std::vector<uchar> jpeg;
    for (auto _ : state) {
        cv::Mat bgr;
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
        cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92});
    }
    state.counters["bytes"] = double(jpeg.size());
}

}  // namespace

#define LEXIWAND_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(7)->DisplayAggregatesOnly(true)->MinTime(0.3)

LEXIWAND_BENCH(SharedMemoryCapture);
LEXIWAND_BENCH(PlainCapture);
LEXIWAND_BENCH(ContentHash);
LEXIWAND_BENCH(JpegEncode);
LEXIWAND_BENCH(PeerOpenCvJpeg);

BENCHMARK_MAIN();
