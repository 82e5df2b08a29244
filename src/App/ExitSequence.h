#pragma once
// The ordered exit's steps, run one after another. A step that fails is reported (mechanism
// "ExitApp.<step>") and the following steps still run: one service that cannot let go must not
// keep the others, the saves and the temporary files from being dealt with. UI thread only.

#include "Platform/Tasks.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Lexiwand::App {

class ExitSequence {
public:
    using Step = std::function<void()>;
    // Awaited before the next step; the UI thread keeps running its queue meanwhile.
    using AsyncStep = std::function<Platform::Task<>()>;

    void Add(QString name, Step step);
    void AddAsync(QString name, AsyncStep step);
    QStringList Names() const;

    // Runs every step once, in order. Never throws.
    Platform::Task<> RunAsync();

private:
    struct Entry {
        QString Name;
        AsyncStep Run;
    };
    std::vector<Entry> m_steps;
};

}  // namespace Lexiwand::App
