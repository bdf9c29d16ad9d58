#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

// Runs each of the works in turn in every iteration of one benchmark, so the
// load on the machine weighs on all alike, and gives the time each took in
// all, in the order given.
template <typename... Works>
std::array<std::chrono::steady_clock::duration, sizeof...(Works)> alternatingTimes(
    benchmark::State& state, const Works&... works)
{
    using Clock = std::chrono::steady_clock;
    std::array<Clock::duration, sizeof...(Works)> times {};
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
