/*
 * Ties a memory-mapped signal stack to the lifetime of a thread: a thread_local object installs it
 * when first reached and takes it down when the thread ends.
 */
#include "Platform/AlternateSignalStack.h"

#include <algorithm>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace Lexiwand::Platform {

namespace {
// Room for the crash handler's unwinding and writing, whatever the kernel's minimum says.
constexpr size_t kMinimumSize = 64 * 1024;

class ThreadStack {
public:
    ThreadStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // someone else's
        const long minimum = ::sysconf(_SC_SIGSTKSZ);
        // A reported size of 8192 gives 32768, so the 65536 minimum wins; 20000 gives 80000. An
        // unsupported query returns -1 and also ends at the minimum.
        m_size = std::max(kMinimumSize, minimum > 0 ? static_cast<size_t>(minimum) * 4 : size_t{0});
        void* memory = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = m_size;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, m_size);
            return;
        }
        m_memory = memory;
    }
    ~ThreadStack() {
        if (!m_memory) return;
        // Only ours is taken down, and never while a handler runs on it.
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || current.ss_sp != m_memory || (current.ss_flags & SS_ONSTACK)) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) == 0) ::munmap(m_memory, m_size);
    }
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;

private:
    // Set only after the kernel accepted the stack, so null tells the destructor that there is
    // nothing to undo.
    void* m_memory = nullptr;
    size_t m_size = 0;
};
}  // namespace

// The constructor runs once per thread, so a failed attempt is not repeated on later calls.
void AlternateSignalStack::EnsureForCurrentThread() { thread_local ThreadStack stack; }

}  // namespace Lexiwand::Platform
