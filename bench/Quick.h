#pragma once

#include <cstdlib>

// CI's quick run (tools/run-bench-quick.py) sets TESSEL_BENCH_QUICK: every
// benchmark runs once on its smallest case, so one that no longer does its
// work fails there. The counts a benchmark repeats its work by, and the
// sizes of the stores it fills first, shrink to their quick ones then.
inline bool benchQuick()
{
    static const bool quick = std::getenv("TESSEL_BENCH_QUICK") != nullptr;
    return quick;
}

template <typename Count> Count benchCount(Count full, Count quick = 1)
{
    return benchQuick() ? quick : full;
}
