/*
 * Checks process lookup and signalling against real sleep children, and priority changes against
 * the test process itself. Names are looked up by process id, while signals go through a
 * ProcessHandle obtained from Open. Signal returns 0 or an errno value directly, so the tests
 * compare its result with codes such as ESRCH.
 */
#include "Platform/X11/LinuxProcessSystem.h"
#include "support/TestSupport.h"

#include "Platform/X11/X11TestSupport.h"

#include <sys/resource.h>
#include <thread>

using namespace Lexiwand::Platform::X11;
using Lexiwand::Testing::ChildProcess;
using Lexiwand::Testing::ProcessState;
using Lexiwand::Testing::WaitUntil;

TEST(LinuxProcessSystem, NamesAProcessByItsExecutableTableEntryAndFirstArgument) {
    // The first argument differs from the file name, so the path, the table name and the argument
    // each have a distinct expected value.
    ChildProcess child("/usr/bin/sleep", {"renamed-argument", "60"});
    ASSERT_GT(child.Pid(), 0);
    LinuxProcessSystem processes;
    EXPECT_EQ(processes.ExecutablePath(uint32_t(child.Pid())), QStringLiteral("/usr/bin/sleep"));
    EXPECT_EQ(processes.ProcessTableName(uint32_t(child.Pid())), QStringLiteral("sleep"));
    EXPECT_EQ(processes.FirstArgument(uint32_t(child.Pid())), QStringLiteral("renamed-argument"));
    child.Reap();
    EXPECT_EQ(processes.ExecutablePath(uint32_t(child.Pid())), QString());
    EXPECT_EQ(processes.ProcessTableName(0), QString());
}

TEST(LinuxProcessSystem, StopsAndContinuesAProcessThroughItsHandle) {
    ChildProcess child("/usr/bin/sleep", {"sleep", "60"});
    LinuxProcessSystem processes;
    ProcessHandle process = processes.Open(uint32_t(child.Pid()));
    ASSERT_TRUE(process.IsValid());
    EXPECT_EQ(process.Pid(), uint32_t(child.Pid()));
    EXPECT_EQ(processes.Signal(process, SIGSTOP), 0);
    // A signal takes effect some time after the call returns, so the state is polled.
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(child.Pid()) == 'T'; }));
    EXPECT_EQ(processes.Signal(process, SIGCONT), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(child.Pid()) == 'S'; }));
}

TEST(LinuxProcessSystem, AReapedProcessIsNeverSignalledThroughAnOldHandle) {
    auto child = std::make_unique<ChildProcess>("/usr/bin/sleep", std::vector<std::string>{"sleep", "60"});
    LinuxProcessSystem processes;
    ProcessHandle process = processes.Open(uint32_t(child->Pid()));
    ASSERT_TRUE(process.IsValid());
    child.reset();  // killed and reaped: its id is free for the system to hand out again
    // Signal 0 delivers nothing and only asks whether the target exists.
    EXPECT_EQ(processes.Signal(process, 0), ESRCH);
    EXPECT_EQ(processes.Signal(process, SIGSTOP), ESRCH);
    EXPECT_EQ(processes.Signal(ProcessHandle(), 0), EBADF);
    EXPECT_FALSE(processes.Open(0).IsValid());
}

TEST(LinuxProcessSystem, SetsThePriorityOfEveryThread) {
    if (geteuid() != 0) GTEST_SKIP() << "putting the priority back needs root";
    LinuxProcessSystem processes;
    const int before = processes.Priority();
    // Outside the nice range of -20 to 19, so a value never written cannot pass for a real one.
    std::atomic<int> seen{-100};
    std::atomic<bool> ask{false};
    // Linux keeps a nice value per thread. This worker exists before the change and reads its own
    // value, so it shows whether SetPriority reached threads already running.
    std::thread worker([&] {
        while (!ask) std::this_thread::yield();
        seen = getpriority(PRIO_PROCESS, 0);
    });
    EXPECT_TRUE(processes.SetPriority(7));
    EXPECT_EQ(processes.Priority(), 7);
    ask = true;
    worker.join();
    EXPECT_EQ(seen.load(), 7);
    EXPECT_TRUE(processes.SetPriority(before));
    EXPECT_EQ(processes.Priority(), before);
}
