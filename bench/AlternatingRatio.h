#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>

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
// all, in the order given: on the wall clock, or on the one named.
template <typename Clock = std::chrono::steady_clock, typename... Works>
std::array<typename Clock::duration, sizeof...(Works)> alternatingTimes(
    benchmark::State& state, const Works&... works)
{
    std::array<typename Clock::duration, sizeof...(Works)> times {};
    for (auto _ : state) {
        std::size_t at = 0;
        auto start = Clock::now();
        (
            [&] {
                benchmark::DoNotOptimize(works());
                const auto end = Clock::now();
                times[at++] += end - start;
                start = end;
            }(),
            ...);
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
