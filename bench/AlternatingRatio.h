#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <vector>

// The calling thread's processor time, its page faults' included: what the
// works cost, without the time the machine's other load kept it waiting.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;

    static time_point now()
    {
        timespec at {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return time_point(std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
    }
};

// Runs each of the works in turn in every iteration of one benchmark, so the
// load on the machine weighs on all alike, and gives the time each took in
// every iteration, in the order given: on the wall clock, or on the one named.
// The rounds are kept in room taken before the first, so the heap the works
// use does not change between them.
template <typename Clock = std::chrono::steady_clock, typename... Works>
std::vector<std::array<typename Clock::duration, sizeof...(Works)>> alternatingRounds(
    benchmark::State& state, const Works&... works)
{
    std::vector<std::array<typename Clock::duration, sizeof...(Works)>> rounds;
    rounds.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        auto& times = rounds.emplace_back();
        std::size_t at = 0;
        auto start = Clock::now();
        (
            [&] {
                benchmark::DoNotOptimize(works());
                const auto end = Clock::now();
                times[at++] = end - start;
                start = end;
            }(),
            ...);
    }
    return rounds;
}

// The same, each work's times summed over the iterations.
template <typename Clock = std::chrono::steady_clock, typename... Works>
std::array<typename Clock::duration, sizeof...(Works)> alternatingTimes(
    benchmark::State& state, const Works&... works)
{
    std::array<typename Clock::duration, sizeof...(Works)> times {};
    for (const auto& round : alternatingRounds<Clock>(state, works...)) {
        for (std::size_t at = 0; at < times.size(); ++at)
            times[at] += round[at];
    }
    return times;
}

// How many times longer ours took than its bound, the two run in turn.
template <typename Ours, typename Bound>
double alternatingRatio(benchmark::State& state, const Ours& ours, const Bound& bound)
{
    const auto times = alternatingTimes(state, ours, bound);
    return static_cast<double>(times[0].count()) / static_cast<double>(times[1].count());
}
