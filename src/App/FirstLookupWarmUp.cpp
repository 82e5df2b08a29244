#include "App/FirstLookupWarmUp.h"

#include "Core/Segmentation/WordAnalyzers.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Rendering/WebViewEnvironment.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "OCR/Logic/OcrEngineService.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/LookupTrace.h"
#include "Platform/Tasks.h"
#include "Platform/UiDispatcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSize>
#include <QThread>
#include <QTimer>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Lexiwand::App {

namespace {

void MakeWebEnvironmentWhenIdle();

// Counts the parts still loading; the last one stamps the end and schedules the browser.
struct Parts {
    std::atomic<int> left{2};
    void Done() {
        if (--left != 0) return;
        Platform::LookupTrace::Stamp("warmed");
        if (Platform::UiDispatcher* dispatcher = Platform::AppHandles::AppDispatcherQueue())
            dispatcher->Post(&MakeWebEnvironmentWhenIdle, Platform::DispatcherPriority::Low);
    }
};

// Qt WebEngine starts on the UI thread only and holds it for a while (150 ms here, more under
// load): a while after the lookup's own parts, and never while the overlay is up.
void MakeWebEnvironmentWhenIdle() {
    QTimer::singleShot(FirstLookupWarmUp::kWebEnvironmentDelay, QCoreApplication::instance(), [] {
        auto* window = Lookups::Windows::LookupFactoryService::Instance().Window();
        if (window && window->IsVisible()) {
            MakeWebEnvironmentWhenIdle();
            return;
        }
        try {
            Lookups::Rendering::WebViewEnvironment::Get();
        } catch (...) {
            Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("FirstLookupWarmUp"));
        }
    });
}

// A white monitor-sized picture with one line of text at its centre: a first lookup's shapes.
cv::Mat SampleScreen(const QSize& monitor, cv::Point* centre) {
    cv::Mat image(std::max(monitor.height(), 200), std::max(monitor.width(), 600), CV_8UC3, cv::Scalar::all(255));
    const std::string text = "Lexiwand 2026";
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, 1.2, 2, &baseline);
    *centre = cv::Point(image.cols / 2, image.rows / 2);
    cv::putText(image, text, *centre + cv::Point(-size.width / 2, size.height / 2), cv::FONT_HERSHEY_SIMPLEX, 1.2,
                cv::Scalar::all(0), 2, cv::LINE_AA);
    return image;
}

Platform::Task<void> WarmEngine(QSize monitor, std::shared_ptr<Parts> parts) {
    auto& service = OCR::Logic::OcrEngineService::Instance();
    try {
        // (The first lookup, not this, tells a language its model cannot read.)
        co_await service.PrepareEngineAsync();
        // A session's first run costs several later ones (buffers, packed weights): one on a
        // made-up line, through the same steps as a lookup's.
        cv::Point centre;
        cv::Mat sample = SampleScreen(monitor, &centre);
        co_await service.RecognizeWordOnPointAsync(std::move(sample), centre, nullptr);
    } catch (...) {
        // Missing or unreadable models: the first hotkey tries again and tells the user why.
    }
    parts->Done();
}

void WarmAtLowPriority(const std::function<void()>& prepareCapture, const QString& analyzerLanguage,
                       const std::shared_ptr<Parts>& parts) {
    Platform::AlternateSignalStack::EnsureForCurrentThread();
    // This thread only: Linux keeps a nice value per thread.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), FirstLookupWarmUp::kNice);
    try {
        if (prepareCapture) prepareCapture();
        // Analysing nothing opens the model (the analyzer reports a failure itself).
        if (auto* analyzer = Core::Segmentation::WordAnalyzers::ForLanguage(analyzerLanguage)) analyzer->Analyze(QString());
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("FirstLookupWarmUp"));
    }
    parts->Done();
}

QPointer<QThread>& LowPriorityThread() {
    static QPointer<QThread> thread;
    return thread;
}

void Run() {
    auto parts = std::make_shared<Parts>();
    std::function<void()> prepareCapture;
    QSize monitor(1920, 1080);
    if (auto* window = Lookups::Windows::LookupFactoryService::Instance().Window()) {
        const QRect underPointer = window->VM().MonitorUnderPointer();
        monitor = underPointer.size();
        prepareCapture = window->VM().CapturePreparation();
        if (!underPointer.isEmpty()) window->PrepareFirstShow(underPointer);
    }
    Platform::FireAndForget(WarmEngine(monitor, parts), QStringLiteral("FirstLookupWarmUp.Engine"));
    const QString language = Core::Settings::SettingsController::Instance().SelectedOCRLanguage()->ShortCode();
    QThread* thread = QThread::create(WarmAtLowPriority, std::move(prepareCapture), language, parts);
    thread->setObjectName(QStringLiteral("FirstLookupWarmUp"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    LowPriorityThread() = thread;
    thread->start();
}

}  // namespace

void FirstLookupWarmUp::WaitUntilDone() {
    if (QThread* thread = LowPriorityThread()) thread->wait();
}

void FirstLookupWarmUp::Start() {
    Platform::UiDispatcher* dispatcher = Platform::AppHandles::AppDispatcherQueue();
    if (!dispatcher) return;
    const auto reported = [](void (*step)()) {
        return [step] {
            try {
                step();
            } catch (...) {
                Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("FirstLookupWarmUp"));
            }
        };
    };
    dispatcher->Post(reported(&Run), Platform::DispatcherPriority::Low);
}

}  // namespace Lexiwand::App
