/*
 * Checks how collections, objects and commands report changes to their listeners. Subscribers
 * record what they hear, and the tests compare that record with the resulting state. The
 * asynchronous command tests park a coroutine on a semaphore with no free slot, which keeps the
 * run open long enough to look at it, cancel it or destroy its command.
 */
#include "Helpers/ObservableCollectionEx.h"
#include "Platform/ObservableObject.h"
#include "Platform/RelayCommand.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Helpers;
using namespace Lexiwand::Platform;

namespace {
// Records what a collection raises. The handlers capture this object's address, so it must neither
// move nor die while the collection can still raise events.
struct Notes {
    QStringList properties;
    std::vector<CollectionChangedEventArgs<int>> changes;
    void Watch(ObservableCollection<int>& c) {
        c.SubscribePropertyChanged([this](const QString& p) { properties << p; });
        c.SubscribeCollectionChanged([this](const auto& a) { changes.push_back(a); });
    }
};

class Person : public ObservableObject {
public:
    void SetName(const QString& name) { SetProperty(m_name, name, QStringLiteral("Name")); }

private:
    QString m_name;
};
}  // namespace

TEST(ObservableCollectionEx, AddRangeRaisesOneAddWithTheStartIndex) {
    ObservableCollectionEx<int> c(std::vector<int>{1, 2});
    Notes notes;
    notes.Watch(c);
    c.AddRange(std::vector<int>{});
    EXPECT_TRUE(notes.changes.empty()) << "an empty range raises nothing";
    c.AddRange(std::vector<int>{3, 4, 5});
    ASSERT_EQ(notes.changes.size(), 1u);
    EXPECT_EQ(notes.changes[0].Action, CollectionChangeAction::Add);
    // Items 1 and 2 hold indexes 0 and 1, so the added range starts at 2.
    EXPECT_EQ(notes.changes[0].NewStartingIndex, 2);
    EXPECT_EQ(notes.changes[0].NewItems, (std::vector<int>{3, 4, 5}));
    // One pair for the whole range, not one per item, and in this order.
    EXPECT_EQ(notes.properties, (QStringList{QStringLiteral("Item[]"), QStringLiteral("Count")}));
    EXPECT_EQ(c.Items(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ObservableCollectionEx, RemoveRangeTakesFirstOccurrencesAndReportsWhatWentAway) {
    ObservableCollectionEx<int> c(std::vector<int>{1, 2, 2, 3, 4});
    Notes notes;
    notes.Watch(c);
    c.RemoveRange(std::vector<int>{9});
    EXPECT_TRUE(notes.changes.empty());
    c.RemoveRange(std::vector<int>{2, 9, 4});
    ASSERT_EQ(notes.changes.size(), 1u);
    EXPECT_EQ(notes.changes[0].Action, CollectionChangeAction::Remove);
    // The removed items were not adjacent (2 at index 1, 4 at index 4), so no single start index
    // describes them; -1 stands for that.
    EXPECT_EQ(notes.changes[0].OldStartingIndex, -1);
    // Each requested value takes out one match: the second 2 stays, and 9, which is not there, is
    // not reported.
    EXPECT_EQ(notes.changes[0].OldItems, (std::vector<int>{2, 4}));
    EXPECT_EQ(c.Items(), (std::vector<int>{1, 2, 3}));
    // A range drawn from the collection itself.
    c.RemoveRange(c.Items());
    EXPECT_EQ(c.Count(), 0);
}

TEST(ObservableCollectionEx, ChangingFromAHandlerIsRefusedWhenOthersListen) {
    ObservableCollectionEx<int> c;
    bool refused = false;
    c.SubscribeCollectionChanged([&](const auto&) {
        try {
            // The nested Add throws before it changes anything, so 99 never gets in. Catching it
            // here keeps it from escaping into the outer Add.
            c.Add(99);
        } catch (const InvalidOperation&) {
            refused = true;
        }
    });
    // Does nothing but is needed: the refusal applies only when another handler is subscribed too.
    c.SubscribeCollectionChanged([](const auto&) {});
    c.Add(1);
    EXPECT_TRUE(refused);
    EXPECT_EQ(c.Items(), std::vector<int>{1});
}

TEST(ObservableObject, RaisesOnlyOnRealChanges) {
    Person person;
    QStringList raised;
    QObject::connect(&person, &ObservableObject::PropertyChanged, [&](const QString& p) { raised << p; });
    person.SetName(QStringLiteral("Ann"));
    person.SetName(QStringLiteral("Ann"));
    person.SetName(QStringLiteral("Bo"));
    // Three calls but two notifications, because the second Ann equals the stored name.
    EXPECT_EQ(raised, (QStringList{QStringLiteral("Name"), QStringLiteral("Name")}));
}

TEST(RelayCommand, AsyncCommandIsBusyWhileRunningAndCancellable) {
    // With a count of 0 the body stays suspended. Nothing in this test releases the semaphore, so
    // only Cancel can end the run.
    AsyncSemaphore gate(0);
    bool sawCancel = false;
    AsyncRelayCommand command([&](CancellationToken token) -> Task<void> {
        try {
            co_await gate.WaitAsync(token);
        } catch (const OperationCanceled&) {
            sawCancel = true;
            // Passed on so that the run ends as cancelled instead of as a normal completion.
            throw;
        }
    });
    int canExecuteChanges = 0;
    QObject::connect(&command, &AsyncRelayCommand::CanExecuteChanged, [&] { ++canExecuteChanges; });
    command.Execute();
    EXPECT_TRUE(command.IsRunning());
    EXPECT_FALSE(command.CanExecute());
    command.Cancel();
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return !command.IsRunning(); }));
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(command.CanExecute());
    // One change when the run starts and CanExecute turns false, one when it ends and turns true
    // again.
    EXPECT_EQ(canExecuteChanges, 2);

    int runs = 0;
    // Execute asks the predicate first: after one run, runs < 1 is false and the second call does
    // nothing.
    RelayCommand plain([&] { ++runs; }, [&] { return runs < 1; });
    plain.Execute();
    plain.Execute();
    EXPECT_EQ(runs, 1);
}

TEST(RelayCommand, CommandDestroyedMidRunCancelsTheRunWhichFinishesWithoutIt) {
    // Captured by value as shared pointers, because the body still uses them after the command is
    // destroyed.
    auto gate = std::make_shared<AsyncSemaphore>(0);
    auto sawCancel = std::make_shared<bool>(false);
    auto command = std::make_unique<AsyncRelayCommand>([gate, sawCancel](CancellationToken token) -> Task<void> {
        try {
            co_await gate->WaitAsync(token);
        } catch (const OperationCanceled&) {
            *sawCancel = true;
            throw;
        }
    });
    bool cancelled = false;
    // Awaits the run from outside the command to see how it ends. A coroutine lambda keeps its
    // captures in the lambda object, so awaitRun has to outlive the task it returns.
    auto awaitRun = [&](Task<void> run) -> Task<void> {
        try {
            co_await run;
        } catch (const OperationCanceled&) {
            cancelled = true;
        }
    };
    auto waiting = awaitRun(command->ExecuteAsync());
    ASSERT_TRUE(command->IsRunning());
    command.reset();
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return cancelled; }));
    EXPECT_TRUE(*sawCancel);

    // A body that ignores its token finishes later, and the run ends without the command.
    auto deaf = std::make_unique<AsyncRelayCommand>([gate](CancellationToken) -> Task<void> { co_await gate->WaitAsync(); });
    bool finished = false;
    auto awaitDeaf = [&](Task<void> run) -> Task<void> {
        co_await run;
        finished = true;
    };
    auto deafWaiting = awaitDeaf(deaf->ExecuteAsync());
    deaf.reset();
    // The body waits without a token, so destroying the command did not wake it; this slot does.
    gate->Release();
    EXPECT_TRUE(Lexiwand::Testing::WaitUntil([&] { return finished; }));
}
