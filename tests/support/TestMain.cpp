// Entry point of every test executable.
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Lexiwand::Testing::UsePrivateHome();
    // Widgets tests need a QApplication; it works on the offscreen platform too.
    std::unique_ptr<QCoreApplication> app;
    if (qEnvironmentVariableIsSet("DISPLAY") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
