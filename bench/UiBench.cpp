// Post-to-dispatch latency of the window model: a post to a window of the
// same thread, of another thread, and of another process (through the
// datagram socket). One message in flight at a time; counters give the
// median and the 99th percentile in microseconds.
#include "bench/Quick.h"
#include "platform/ipc/WindowExchange.h"
#include "platform/kernel/Process.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace tessel;

// kPing carries its post time in lParam, so the receiving window can time it. kEchoAnswer is the
// message the probe sends back in AcrossProcesses, and its wParam is taken as the sample.
constexpr std::uint32_t kPing = 0x8100;
constexpr std::uint32_t kEchoAnswer = 0x8101;

// Every sample is the difference of two readings of this monotonic clock, so only differences
// carry meaning, never the absolute value.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sorts in place and picks order statistics by index: with 1000 samples the median is index 500
// and p99 is index 990. Nanoseconds become microseconds by dividing by 1000. When there are no
// samples, no counters are set.
void report(benchmark::State& state, std::vector<std::int64_t>& samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = static_cast<double>(samples[samples.size() / 2]) / 1000.0;
    state.counters["p99_us"] = static_cast<double>(samples[samples.size() * 99 / 100]) / 1000.0;
}

// Writes down how long each ping took from its post to its dispatch.
class Stopwatch : public ui::Window {
public:
    // Only the thread that dispatches to this window appends here. Other threads must not read
    // samples until that thread has stopped.
    std::vector<std::int64_t> samples;
    // Incremented with release after each sample, so a poster's acquire load of a new value also
    // sees that sample.
    std::atomic<std::uint64_t> count {0};
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message != kPing)
            return Window::windowProc(message, wParam, lParam);
        samples.push_back(nowNs() - lParam);
        count.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

void WithinAThread(benchmark::State& state)
{
    Stopwatch window;
    window.create(u"Bench", u"");
    // Reserving about a million slots keeps vector growth out of the timed loop.
    window.samples.reserve(1 << 20);
    ui::Message message;
    for (auto _ : state) {
        ui::postMessage(window.handle(), kPing, 0, nowNs());
        // Dispatches until peekMessage reports an empty queue, so each iteration handles its own
        // ping before the next one is posted.
        while (ui::peekMessage(&message, true))
            ui::dispatchMessage(message);
    }
    report(state, window.samples);
}
BENCHMARK(WithinAThread);

void AcrossThreads(benchmark::State& state)
{
    struct Worker : ui::UiThread {
        Stopwatch window;
        std::promise<void> ready;
        // Creates the window from within the worker, so that thread dispatches its messages. The
        // promise then tells the main thread the handle is ready.
        bool initInstance() override
        {
            window.create(u"Bench", u"");
            window.samples.reserve(1 << 20);
            ready.set_value();
            return true;
        }
        // Any thread message ends the worker's loop. The main thread sends kWmApp once the timing
        // is done.
        void onThreadMessage(const ui::Message&) override { ui::postQuitMessage(0); }
        int exitInstance(int code) override
        {
            window.destroy();
            return code;
        }
    } worker;
    worker.createThread(false);
    worker.ready.get_future().wait();
    for (auto _ : state) {
        const std::uint64_t before = worker.window.count.load(std::memory_order_acquire);
        ui::postMessage(worker.window.handle(), kPing, 0, nowNs());
        // Spins until the worker's count moves past its earlier value, which keeps exactly one
        // ping in flight.
        while (worker.window.count.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
    }
    worker.postThreadMessage(ui::kWmApp, 0, 0);
    // Joining before report means no push_back can still be running while samples are sorted.
    worker.join();
    report(state, worker.window.samples);
}
BENCHMARK(AcrossThreads);

void AcrossProcesses(benchmark::State& state)
{
    TempDeviceRoot root;
    root.installTool("uiprobe");
    int pid = kernel::startProcess("\\windows\\uiprobe", {"show"});
    const std::u16string title = u"Tessel";
    ui::WindowHandle probe = 0;
    // Polls up to 1000 times at 5 ms intervals, about five seconds in all, for the probe's dialog
    // titled Tessel.
    for (int i = 0; i < 1000 && !(probe = ipc::findWindow(ui::Dialog::kClassName, &title)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The probe's answers are the one message this process takes from another.
    if (!probe || !ipc::startWindowExchange({kEchoAnswer, kEchoAnswer})) {
        state.SkipWithError("the probe process did not show its window");
        return;
    }
    ui::Window answers;
    answers.create(u"Bench", u"");
    std::vector<std::int64_t> samples;
    ui::Message message;
    for (auto _ : state) {
        // The answers window's handle goes in wParam as the address for the reply. The post time
        // goes in lParam.
        ui::postMessage(probe, kPing, answers.handle(), nowNs());
        // Blocks in getMessage and throws away, without dispatching, every message that is not the
        // answer.
        while (ui::getMessage(&message) && message.id != kEchoAnswer) { }
        samples.push_back(static_cast<std::int64_t>(message.wParam));
    }
    ui::sendMessage(probe, ui::kWmClose, 0, 0);
    int code = 0;
    // Closes the probe and waits for it to exit before the answers window and the exchange are
    // torn down.
    kernel::waitProcess(pid, 10000, &code);
    answers.destroy();
    ipc::stopWindowExchange();
    report(state, samples);
}
BENCHMARK(AcrossProcesses)->Iterations(benchCount(20000, 100));

} // namespace
