// Response heads read by the response reader from the receive buffer: one of
// N header lines, followed in the buffer by 64 KB of body as a read may bring
// them, against N bare heads of one header line, the two run in turn in the
// same run. Reading a head should cost what its lines cost, so counter
// "per_line_ratio" (the long head's time over the N short heads') stays near
// 1 at every N; work that grows with the bytes behind a line (moving the
// rest of the buffer as each line is taken) or with those before it
// (joining a repeated name's values anew at each line) makes it grow with
// N. Lines of distinct names, and of one name repeated. A ratio above
// kBound, or a head not read whole, fails the run. The C library is told to
// keep the pages it frees (at the top of its heap, or of a block it would
// map apart): handing them back at every long head and faulting them in
// again would cost the long head alone.
#include "bench/AlternatingRatio.h"
#include "bench/Quick.h"
#include "engine/transport/http/VXLHttpResponse.h"
#include "engine/transport/http/VXLHttpResponseReader.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

namespace {

const bool gHeapKept = mallopt(M_TRIM_THRESHOLD, 64 << 20) != 0 && mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0;

constexpr double kBound = 1.25;
constexpr std::size_t kBodyBytes = 65536;

// A head of `lines` header lines; `repeated`: all of one name.
std::string head(int lines, bool repeated)
{
    std::string text = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < lines; ++i)
        text += (repeated ? std::string("X-Seen") : "X-" + std::to_string(i)) + ": v" + std::to_string(i % 10)
            + "\r\n";
    return text + "\r\n";
}

// The head read whole, the body bytes after it left in the buffer.
bool readHead(const std::string& text, const std::string& body = std::string())
{
    CVXLByteBuffer buffer;
    buffer.append(text.data(), static_cast<std::uint32_t>(text.size()));
    buffer.append(body.data(), static_cast<std::uint32_t>(body.size()));
    CVXLHttpResponse response;
    CVXLHttpResponseReader reader;
    reader.setBuffer(&buffer);
    reader.reset();
    reader.bind(&response);
    return reader.feed() == CVXLScanResult::Done && buffer.length() == body.size();
}

void BM_HeadPerLine(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const bool repeated = state.range(1) != 0;
    const std::string whole = head(lines, repeated);
    const std::string single = head(1, repeated);
    const std::string body(kBodyBytes, 'b');
    if (!gHeapKept || !readHead(whole, body) || !readHead(single)) {
        state.SkipWithError("a head was not read whole");
        return;
    }
    const double ratio = alternatingRatio(
        state, [&] { return readHead(whole, body); },
        [&] {
            bool all = true;
            for (int i = 0; i < lines; ++i)
                all = readHead(single) && all;
            return all;
        });
    state.counters["per_line_ratio"] = ratio;
    state.counters["head_bytes"] = static_cast<double>(whole.size());
    // One quick round is the machine's load as much as the reader: there the
    // ratio is reported, not held to the bound.
    if (ratio > kBound && !benchQuick())
        state.SkipWithError("a long head costs more than its lines");
}

void sizes(benchmark::internal::Benchmark* b)
{
    // Up to the reader's 64 KB head.
    for (int repeated : {0, 1}) {
        for (int lines : {250, 1000, 4000})
            b->Args({lines, repeated});
        if (!benchQuick())
            b->Args({5000, repeated});
    }
}

} // namespace

BENCHMARK(BM_HeadPerLine)->Apply(sizes)->Unit(benchmark::kMicrosecond);
