#pragma once
// Loads, once after start-up, what the first lookup would otherwise load while the user waits: the
// OCR engine of the selected language (both models and their sessions), that language's word
// analyzer, the overlay's shared-memory capture of the monitor under the pointer and its hidden
// window; then, kWebEnvironmentDelay after those and while the overlay is hidden, the article
// pages' browser environment (profile and scripts: about 150 ms of the UI thread and 35 MB). (The
// enabled dictionaries are opened by DictionariesDataController from its creation.)
//
// Start is called on the UI thread once the windows and hotkeys are up and returns at once; the work
// begins when the UI thread's queue has drained (low dispatcher priority). The engine is built on
// the pool at normal priority: ONNX Runtime's worker threads inherit the nice value of the thread
// that creates a session, and would slow every later recognition. The analyzer and the capture are
// prepared on a short-lived thread of their own at nice kNice (a thread of the pool could not get
// its priority back without a privilege). A hotkey pressed meanwhile waits for the load under way
// instead of starting another. Nothing fails loudly: a missing model is the first lookup's to
// report. With LEXIWAND_TRACE=lookup the end of the lookup's parts is stamped "warmed".

#include <chrono>

namespace Lexiwand::App {

class FirstLookupWarmUp {
public:
    static constexpr int kNice = 5;
    static constexpr std::chrono::milliseconds kWebEnvironmentDelay{3000};

    static void Start();
    // Waits for the low-priority thread, if it still runs (the exit, before the analyzers go).
    static void WaitUntilDone();
};

}  // namespace Lexiwand::App
