/*
 * Races probes of several addresses and returns the first confirmed route. Each probe is a shared
 * task, so that a later starter can watch it while FirstAnswer waits for it too. AfterHeadStart
 * delays the fallback probes, FirstState picks a single winner, and the Race object carries the
 * cancellation that stops the rest.
 */
#include "Utils/Gateway/Client/EndpointRace.h"

#include <mutex>

namespace Lexiwand::Utils::Gateway {

using Platform::CancellationToken;
using Platform::SharedTask;
using Platform::Task;
using Answer = std::optional<GatewayRoute>;
using Candidate = SharedTask<Answer>;

namespace {

// Held by shared pointer because losing probes can still be winding down after RunAsync has
// returned. The clock is a plain pointer and must outlive them.
struct Race {
    EndpointRace::Probe probe;
    EndpointRace::ProxyCheck hasProxy;
    Platform::IClock* clock = nullptr;
    Platform::CancellationTokenSource source;
};

// Turns a throwing probe into "nothing". AllFinished, AfterHeadStart and Watch await candidates
// without a handler and rely on this.
Task<Answer> Guarded(EndpointRace::Probe probe, QUrl address, bool useProxy, CancellationToken token) {
    try {
        Task<Answer> probing = probe(address, useProxy, token);
        co_return co_await probing;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Waiting one after another still ends with the slowest candidate. The empty result is only a
// signal that they are done.
Task<Answer> AllFinished(std::vector<Candidate> candidates) {
    for (const Candidate& candidate : candidates) co_await candidate;
    co_return std::nullopt;
}

// Waits for the head start or for every earlier probe, then starts `later` unless an earlier
// probe succeeded or the race is over.
Task<Answer> AfterHeadStart(std::shared_ptr<Race> race, std::vector<Candidate> earlier,
                            std::function<Task<Answer>()> later) {
    Candidate allFinished(AllFinished(earlier));
    Task<bool> headStart = Platform::WaitForCompletion(allFinished, EndpointRace::kHeadStart, *race->clock);
    co_await headStart;
    // Another candidate may have won during the wait; starting a probe now would be wasted work.
    if (race->source.Token().IsCancellationRequested()) co_return std::nullopt;
    // A probe still running is passed over, not awaited: a proxied probe that hangs must not hold
    // back the direct one once the 500 ms are up.
    for (const Candidate& candidate : earlier) {
        if (!candidate.IsCompleted()) continue;
        const Answer answer = co_await candidate;
        if (answer) co_return std::nullopt;
    }
    Task<Answer> started = later();
    co_return co_await started;
}

// Gives one candidate without a system proxy and two with one, the proxied first, so it is
// preferred when both have already finished.
std::vector<Candidate> RouteProbes(const std::shared_ptr<Race>& race, const QUrl& address) {
    const CancellationToken token = race->source.Token();
    Candidate proxied(Guarded(race->probe, address, true, token));
    if (!race->hasProxy(address)) return {proxied};
    std::function<Task<Answer>()> direct = [race, address, token] { return Guarded(race->probe, address, false, token); };
    return {proxied, Candidate(AfterHeadStart(race, {proxied}, direct))};
}

struct FirstState {
    std::mutex mutex;
    size_t remaining = 0;
    bool done = false;
    Answer result;
    Platform::detail::Rendezvous rendezvous;

    // Empty answers count down and a route ends the race at once. With three candidates, two empty
    // answers take remaining from 3 to 1; a third empty one makes it 0 and completes with nothing.
    // Complete runs outside the lock because the resumed waiter takes the same mutex.
    void Offer(const Answer& answer) {
        {
            std::lock_guard lock(mutex);
            if (done) return;
            if (answer) {
                result = answer;
            } else if (--remaining != 0) {
                return;
            }
            done = true;
        }
        rendezvous.Complete();
    }
};

Task<void> Watch(Candidate candidate, std::shared_ptr<FirstState> state) { state->Offer(co_await candidate); }

// The first route a candidate confirmed; candidates already finished count in list order.
Task<Answer> FirstAnswer(std::vector<Candidate> candidates) {
    if (candidates.empty()) co_return std::nullopt;
    struct Awaiter {
        std::vector<Candidate> candidates;
        std::shared_ptr<FirstState> state = std::make_shared<FirstState>();
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            auto s = state;
            // Set before the first Watch, since a finished candidate can call Offer inside the
            // loop.
            s->remaining = candidates.size();
            s->rendezvous.Prepare(handle);
            for (const Candidate& candidate : candidates) Watch(candidate, s);
            return s->rendezvous.Suspend();
        }
        Answer await_resume() {
            std::lock_guard lock(state->mutex);
            return state->result;
        }
    };
    Awaiter awaiter{std::move(candidates)};
    co_return co_await awaiter;
}

}  // namespace

Task<Answer> EndpointRace::RunAsync(std::vector<QUrl> primaries, std::optional<QUrl> china, Probe probe,
                                    ProxyCheck hasProxy, Platform::IClock& clock) {
    auto race = std::make_shared<Race>();
    race->probe = std::move(probe);
    race->hasProxy = std::move(hasProxy);
    race->clock = &clock;
    std::vector<Candidate> candidates;
    for (const QUrl& address : primaries)
        for (Candidate& candidate : RouteProbes(race, address)) candidates.push_back(std::move(candidate));
    if (china) {
        // Copied before the China candidate is added, so it waits for the primaries and not for
        // itself.
        const std::vector<Candidate> primaryProbes = candidates;
        std::function<Task<Answer>()> later = [race, address = *china] { return FirstAnswer(RouteProbes(race, address)); };
        candidates.push_back(Candidate(AfterHeadStart(race, primaryProbes, later)));
    }
    const Answer answer = co_await FirstAnswer(std::move(candidates));
    // Reached with or without a winner; it also keeps delayed probes from starting.
    race->source.Cancel();
    co_return answer;
}

}  // namespace Lexiwand::Utils::Gateway
