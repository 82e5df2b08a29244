/*
 * Keeps the exit's steps in the order they were added and awaits them one at a time. Plain steps
 * are wrapped as coroutines, so a single list and loop serve both kinds.
 */
#include "App/ExitSequence.h"

#include "Utils/ErrorReporting/ErrorReporter.h"

namespace Lexiwand::App {

void ExitSequence::Add(QString name, Step step) {
    m_steps.push_back({std::move(name), [step = std::move(step)]() -> Platform::Task<> {
                           step();
                           co_return;
                       }});
}

void ExitSequence::AddAsync(QString name, AsyncStep step) {
    m_steps.push_back({std::move(name), std::move(step)});
}

QStringList ExitSequence::Names() const {
    QStringList names;
    for (const Entry& entry : m_steps) names << entry.Name;
    return names;
}

Platform::Task<> ExitSequence::RunAsync() {
    // The list is emptied before the first step runs, so a second call repeats nothing. The local
    // copy also keeps each step's captures alive while it is suspended.
    const std::vector<Entry> steps = std::move(m_steps);
    m_steps.clear();
    for (const Entry& entry : steps) {
        std::exception_ptr failure;
        try {
            co_await entry.Run();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) Utils::ErrorReporting::ErrorReporter::Report(failure, QStringLiteral("ExitApp.") + entry.Name);
    }
}

}  // namespace Lexiwand::App
