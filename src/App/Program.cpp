#include "App/Program.h"

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/System/GlobalCursorHelper.h"
#include "Helpers/TempFileCleaner.h"
#include "Platform/AppHandles.h"
#include "Platform/UnixSignals.h"
#include "Utils/CrashReporting/SentryInitializer.h"
#include "Utils/ErrorReporting/ErrorReporter.h"

#include <QApplication>

namespace Lexiwand::App {

int Program::Main(int argc, char** argv) {
    // Before anything that can fail, so that even a failing start is recorded.
    Utils::CrashReporting::SentryInitializer::Initialize();
    // Debian's Qt Multimedia ships no GStreamer plugins, so its default backend decodes nothing;
    // the FFmpeg backend plays dictionary sounds from memory.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lexiwand"));
    QApplication::setQuitOnLastWindowClosed(false);

    Platform::AppHandles::InitializeDispatcher();
    // A fatal error must never leave the busy cursor behind.
    Utils::ErrorReporting::ErrorReporter::SetCursorRestorer([] { Helpers::System::GlobalCursorHelper::ForceRestore(); });
    Utils::CrashReporting::SentryInitializer::SetPackageIdentity();
    // SIGINT and SIGTERM end the event loop; the exit below then runs in order.
    Platform::UnixSignals::QuitOnTermination();

    Helpers::PackageHelper::LocalFolderPath();
    Helpers::PackageHelper::TemporaryFolderPath();
    Helpers::TempFileCleaner::SweepInBackground();
    // Reads the dictionary list and starts opening the enabled dictionaries in the background.
    Core::Dictionaries::DictionariesDataController::Instance();

    const int code = QApplication::exec();

    Helpers::TempFileCleaner::SweepBeforeExit();
    return code;
}

}  // namespace Lexiwand::App
