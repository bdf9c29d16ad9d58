// Start-up of the real programs as a person meets them, read from the
// terminal's text (tmux capture-pane) on a device root with make run's demo
// configuration (tools/demo_root.py). Each timed row runs beside its floor
// or bound in the same run, in alternate rounds, so the machine's load
// weighs on all alike; 20 rounds (one in the quick run), median and spread.
// - BM_StartToFirstScreen: from the exec of `tessel --tty` to its start
//   screen, and of `tessel` without a front end (no display, no terminal)
//   to its main window in the window table other processes search; the
//   floor is bench/startfloor.cpp, which starts ncurses and draws one
//   screen. "tty_per_floor" and "headless_per_floor": medians over the
//   floor's (goal: at most 2 each).
// - BM_ComposeLaunch: from starting `launcher Compose` to the composer of
//   the compose request ("Send To Contacts", the recipients' step: the
//   request names none, so the contact chooser goes on to it at once),
//   with tessel at its start screen ("warm") and with the launcher starting
//   tessel on a root used before ("cold"); beside them tessel's own start
//   (exec to the start screen) and the floor of a shell started as the
//   launcher is, printing the composer's text to the pane. "warm_per_floor"
//   (goal: at most 4) and "cold_per_bound", over twice tessel's own start
//   plus the warm figure (goal: at most 1).
// - BM_ComposeStartingTesselOnAFreshRoot: the cold launch, each run on a
//   root of its own.
// A tessel the launcher starts has no terminal (it starts detached, its
// input and output on /dev/null): the root's "\windows\tessel.exe" is a
// shell script that execs the real tessel on the pane's terminal.
// BM_MakeRunToStartScreen times `make run` against tessel alone.
// BM_PlatformFilesPerStartAndLaunch counts the hive's writes and parses and
// the platform files read in a start and in a launch.
// BM_PeakMemory gives tessel's VmHWM at the contact chooser, after the
// first start's registration and after a send (with tests/e2e's DemoRoad
// peers).
#include "bench/Quick.h"
#include "bench/RunFigures.h"
#include "tests/e2e/DemoRoad.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TmuxSession.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const int kRuns = benchCount(20);
constexpr const char* kTessel = TESSEL_BINARY_DIR "/bin/tessel";
constexpr const char* kFloor = TESSEL_BINARY_DIR "/bin/startfloor";
constexpr const char* kComposer = "Send To Contacts";
constexpr const char* kHome = "== Start ==";

double msSince(Clock::time_point began)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// A root with make run's demo configuration, without its peers (their
// ports lead nowhere), for starts: a launch registers first, with DemoRoad's.
bool writeDemoRoot(const TempDeviceRoot& root)
{
    return testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tools/demo_root.py '" + root.path() + "' "
               + DemoRoad::kNai + " 1 2 3 '' " TESSEL_BINARY_DIR "/bin " TESSEL_SOURCE_DIR
               + " >/dev/null 2>&1")
               .status
        == 0;
}

// The root's tessel process (not its launcher); 0 when none runs.
pid_t tesselOn(const TempDeviceRoot& root)
{
    for (const pid_t pid : testProgramsOnRoot(root.path())) {
        char exe[4096] = {};
        if (::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1) > 0
            && std::string(exe) == kTessel)
            return pid;
    }
    return 0;
}

void stopPrograms(const TempDeviceRoot& root)
{
    for (const pid_t pid : testProgramsOnRoot(root.path()))
        testStopUnrelatedProcess(pid, 10000);
}

// A tmux pane on the root running the shell script `script` (written to
// NAME.sh; TmuxSession hands it "--tty", which it ignores), in a session of
// that name. The pane's script ignores hang-ups, and so does what it runs:
// whatever still runs there is ended with the pane.
class Pane {
public:
    Pane(const TempDeviceRoot& root, const std::string& script, const std::string& name = "demo")
        : name_(name)
    {
        root.writeFile(name + ".sh", "#!/bin/bash\n" + script + "\n");
        ::chmod(root.hostPath(name + ".sh").c_str(), 0755);
        tmux_ = std::make_unique<TmuxSession>(root, root.hostPath(name + ".sh"), "", name);
        shell_ = std::atoi(tmux_->run("display -p -t " + name + " '#{pane_pid}'").output.c_str());
    }
    ~Pane()
    {
        if (shell_ > 0)
            ::kill(-shell_, SIGTERM);
    }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    TmuxSession& tmux() const { return *tmux_; }
    std::string terminal() const
    {
        const std::string tty = tmux_->run("display -p -t " + name_ + " '#{pane_tty}'").output;
        return tty.substr(0, tty.find('\n'));
    }

private:
    std::string name_;
    std::unique_ptr<TmuxSession> tmux_;
    pid_t shell_ = 0;
};

// ms from `began` until the pane holds the text; -1 past a minute.
double awaitPane(const TmuxSession& tmux, const std::string& text, Clock::time_point began)
{
    const auto until = began + 60s;
    while (Clock::now() < until) {
        if (tmux.screen().find(text) != std::string::npos)
            return msSince(began);
    }
    return -1;
}

// When the script began, as it wrote it ($EPOCHREALTIME to "t0").
Clock::time_point scriptStart(const TempDeviceRoot& root)
{
    const double seconds = std::atof(root.readFile("t0").c_str());
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

// A script line that writes when it runs to "t0", the clock of the exec
// after it.
constexpr const char* kMarkStart = "printf %s \"$EPOCHREALTIME\" > \"$TESSEL_ROOT/t0\"\n";

// A new pane that execs `program`: ms from the exec to `text` in the pane
// (-1 when it did not come); the pane is kept in *kept when asked.
double execToText(const TempDeviceRoot& root, const std::string& program, const std::string& text,
    std::unique_ptr<Pane>* kept = nullptr)
{
    ::unlink(root.hostPath("t0").c_str());
    auto pane = std::make_unique<Pane>(root, kMarkStart + ("exec " + program));
    if (awaitPane(pane->tmux(), text, Clock::now()) < 0 || root.readFile("t0").empty())
        return -1;
    const double ms = msSince(scriptStart(root));
    if (kept)
        *kept = std::move(pane);
    return ms;
}

// tessel without a display or a terminal: ms from its exec to its main
// window in the root's window table (-1 when it did not come); then ended.
double headlessToWindow(const TempDeviceRoot& root)
{
    ::unlink(root.hostPath("t0").c_str());
    const pid_t pid = testSpawn({"/bin/bash", "-c",
                                    std::string("unset DISPLAY WAYLAND_DISPLAY\nexport TESSEL_ROOT='")
                                        + root.path() + "'\n" + kMarkStart + "exec " + kTessel},
        root.hostPath("headless.out"));
    const std::string table = "run/win/" + std::to_string(pid);
    const auto until = Clock::now() + 60s;
    double ms = -1;
    while (Clock::now() < until) {
        if (root.readFile(table).find("Dialog\tTessel") != std::string::npos
            && !root.readFile("t0").empty()) {
            ms = msSince(scriptStart(root));
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    testStopProcess(pid, 10000);
    return ms;
}

// Fails the benchmark with what the pane showed when a time did not come.
bool missed(benchmark::State& state, double ms, const std::string& what, const TmuxSession* pane = nullptr)
{
    if (ms >= 0)
        return false;
    static std::string why;
    why = "no " + what + " within a minute" + (pane ? "; the pane:\n" + pane->screen() : std::string());
    state.SkipWithError(why.c_str());
    return true;
}

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void BM_StartToFirstScreen(benchmark::State& state)
{
    TempDeviceRoot root;
    if (!writeDemoRoot(root)) {
        state.SkipWithError("demo_root.py failed");
        return;
    }
    std::vector<double> floor, tty, headless;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            floor.push_back(execToText(root, kFloor, kHome));
            if (missed(state, floor.back(), "floor's screen"))
                return;
            tty.push_back(execToText(root, std::string(kTessel) + " --tty", kHome));
            stopPrograms(root);
            if (missed(state, tty.back(), "start screen"))
                return;
            headless.push_back(headlessToWindow(root));
            if (missed(state, headless.back(), "main window without a front end"))
                return;
        }
    }
    reportRuns(state, floor, "floor_");
    reportRuns(state, tty, "tty_");
    reportRuns(state, headless, "headless_");
    state.counters["tty_per_floor"] = median(tty) / median(floor);
    state.counters["headless_per_floor"] = median(headless) / median(floor);
}
BENCHMARK(BM_StartToFirstScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

// The root's "\windows\tessel.exe" made to exec tessel on the terminal.
void tesselLinkTo(const TempDeviceRoot& root, const std::string& tty)
{
    ::unlink(root.hostPath("windows/tessel.exe").c_str());
    root.writeFile("windows/tessel.exe",
        std::string("#!/bin/sh\nexec ") + kTessel + " \"$@\" <" + tty + " >" + tty + " 2>&1\n");
    ::chmod(root.hostPath("windows/tessel.exe").c_str(), 0755);
}

// From starting `launcher Compose` to the composer in the pane.
double launchCompose(const TempDeviceRoot& root, const TmuxSession& tmux)
{
    const auto began = Clock::now();
    const pid_t launcher = testSpawn({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                         TESSEL_BINARY_DIR "/bin/launcher", "Compose"},
        root.hostPath("launcher.out"));
    const double ms = awaitPane(tmux, kComposer, began);
    testStopProcess(launcher, 10000);
    return ms;
}

// The root's programs ended and the waiting pane cleared for the next run.
void clearPane(const TempDeviceRoot& root, const Pane& pane)
{
    stopPrograms(root);
    testRunCommand("printf '\\033[2J\\033[H' >" + pane.terminal());
    const auto until = Clock::now() + 30s;
    while (pane.tmux().screen().find(kComposer) != std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
}

// A shell started as the launcher is, printing the composer's text to the pane.
double composeFloor(const TempDeviceRoot& root, const Pane& pane)
{
    const auto began = Clock::now();
    const pid_t shell
        = testSpawn({"/bin/sh", "-c", "printf '%s\\n' '" + std::string(kComposer) + "' >" + pane.terminal()},
            root.hostPath("floor.out"));
    const double ms = awaitPane(pane.tmux(), kComposer, began);
    testAwaitExit(shell, 10s);
    return ms;
}

// Whether the road's peers run; the benchmark ends with why when not.
bool ready(benchmark::State& state, const DemoRoad& road)
{
    if (road.ready())
        return true;
    state.SkipWithError(road.error().c_str());
    return false;
}

void BM_ComposeLaunch(benchmark::State& state)
{
    DemoRoad road;
    if (!ready(state, road))
        return;
    const TempDeviceRoot& root = road.root();
    // The cold launches' pane, which waits; the first launch makes the
    // root's files, and the runs find them.
    const Pane waiting(root, "exec sleep 3600", "waiting");
    tesselLinkTo(root, waiting.terminal());
    if (missed(state, launchCompose(root, waiting.tmux()), "composer", &waiting.tmux()))
        return;
    clearPane(root, waiting);
    std::vector<double> floor, start, warm, cold;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            floor.push_back(composeFloor(root, waiting));
            clearPane(root, waiting);
            if (missed(state, floor.back(), "floor's text"))
                return;

            std::unique_ptr<Pane> running;
            start.push_back(execToText(root, std::string(kTessel) + " --tty", kHome, &running));
            if (missed(state, start.back(), "start screen"))
                return;
            warm.push_back(launchCompose(root, running->tmux()));
            if (missed(state, warm.back(), "composer", &running->tmux()))
                return;
            stopPrograms(root);
            running.reset();

            cold.push_back(launchCompose(root, waiting.tmux()));
            if (missed(state, cold.back(), "composer", &waiting.tmux()))
                return;
            clearPane(root, waiting);
        }
    }
    reportRuns(state, floor, "floor_");
    reportRuns(state, start, "start_");
    reportRuns(state, warm, "warm_");
    reportRuns(state, cold, "cold_");
    state.counters["warm_per_floor"] = median(warm) / median(floor);
    state.counters["cold_per_bound"] = median(cold) / (2 * median(start) + median(warm));
}
BENCHMARK(BM_ComposeLaunch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ComposeStartingTesselOnAFreshRoot(benchmark::State& state)
{
    std::vector<double> samples;
    int requests = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            DemoRoad road;
            if (!ready(state, road))
                return;
            const TempDeviceRoot& root = road.root();
            const Pane waiting(root, "exec sleep 3600");
            tesselLinkTo(root, waiting.terminal());
            samples.push_back(launchCompose(root, waiting.tmux()));
            if (missed(state, samples.back(), "composer", &waiting.tmux()))
                return;
            requests += static_cast<int>(road.serviceLog().size());
            stopPrograms(root);
        }
    }
    reportRuns(state, samples);
    state.counters["service_requests"] = requests;
}
BENCHMARK(BM_ComposeStartingTesselOnAFreshRoot)->Iterations(1)->Unit(benchmark::kMillisecond);

// `make run ARGS=--tty` with nothing to rebuild, from the exec of make (the
// pane's shell execs it itself, as it does tessel alone) to the start
// screen, beside `tessel --tty` alone on a demo root (as
// BM_StartToFirstScreen) in alternate rounds, and the peers' own start in
// the same run (tools/run-demo.sh writes when they were ready to
// run/demo/start.log, with when the build that found nothing to do ended:
// "build_check"). The bound is twice tessel alone plus the peers' start;
// "within_bound" counts the rounds that kept it. Ctrl-C then ends
// make run with status 0 and no line from make.
void BM_MakeRunToStartScreen(benchmark::State& state)
{
    const int kRounds = benchCount(8);
    TempDeviceRoot root;
    if (!writeDemoRoot(root)) {
        state.SkipWithError("demo_root.py failed");
        return;
    }
    const std::string demo = root.hostPath("make-run-root");
    std::vector<double> alone, makeRun, peers, built;
    int within = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double tessel = execToText(root, std::string(kTessel) + " --tty", kHome);
            stopPrograms(root);
            ::unlink(root.hostPath("t0").c_str());
            ::unlink(root.hostPath("exit-status").c_str());
            ::unlink(root.hostPath("make-run-root/run/demo/start.log").c_str());
            const Pane pane(root,
                std::string(kMarkStart) + "cd " TESSEL_SOURCE_DIR "\nTESSEL_DEMO_ROOT='" + demo
                    + "' exec make run BUILD=" TESSEL_BINARY_DIR " ARGS=--tty");
            TmuxSession& tmux = pane.tmux();
            const double shown = awaitPane(tmux, kHome, Clock::now());
            if (tessel < 0 || shown < 0 || root.readFile("t0").empty()) {
                static std::string why;
                why = "no start screen; the pane:\n" + tmux.screen();
                state.SkipWithError(why.c_str());
                return;
            }
            const double ms = msSince(scriptStart(root));
            // "peers ready N ms", among the lines of the build's end and tessel's start.
            const std::string started = root.readFile("make-run-root/run/demo/start.log");
            const std::size_t line = started.find("peers ready ");
            const double ready = line == std::string::npos ? -1 : std::atof(started.c_str() + line + 12);
            const std::size_t builtLine = started.find("built ");
            if (builtLine != std::string::npos)
                built.push_back(std::atof(started.c_str() + builtLine + 6));
            tmux.keys("C-c");
            const std::string status = tmux.exitStatus();
            const std::string screen = tmux.screen();
            if (status != "0\n" || screen.find("make: ***") != std::string::npos) {
                static std::string why;
                why = "Ctrl-C ended make run with \"" + status + "\"; the pane:\n" + screen;
                state.SkipWithError(why.c_str());
                return;
            }
            alone.push_back(tessel);
            makeRun.push_back(ms);
            peers.push_back(ready);
            if (ms <= 2 * tessel + ready)
                ++within;
        }
    }
    reportRuns(state, alone, "tessel_");
    reportRuns(state, makeRun, "make_run_");
    reportRuns(state, peers, "peers_");
    reportRuns(state, built, "build_check_");
    state.counters["within_bound"] = within;
}
BENCHMARK(BM_MakeRunToStartScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a traced program did to the platform's files, from its strace lines
// (openat and rename): the hive opened for reading (a read; a parse only
// when the bytes changed), the hive replaced (a durable write), device.conf
// and font files opened.
struct PlatformFileCalls {
    int hiveReads = 0;
    int hiveWrites = 0;
    int confReads = 0;
    int fontOpens = 0;

    void count(const std::string& trace, std::size_t from = 0)
    {
        for (std::size_t at = from; at < trace.size();) {
            std::size_t end = trace.find('\n', at);
            if (end == std::string::npos)
                end = trace.size();
            const std::string line = trace.substr(at, end - at);
            at = end + 1;
            if (line.find("= -1") != std::string::npos)
                continue;
            const bool hive = line.find(".reg\"") != std::string::npos;
            if (line.find("openat(") != std::string::npos) {
                hiveReads += hive;
                confReads += line.find("/device.conf\"") != std::string::npos;
                fontOpens += line.find(".ttf\"") != std::string::npos;
            } else if (line.find("rename(") != std::string::npos && hive) {
                // rename("...reg.tmp", "...reg"): the hive replaced.
                hiveWrites += line.find(".reg.tmp\", ") != std::string::npos;
            }
        }
    }
    void report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "hive_reads"] = hiveReads;
        state.counters[prefix + "hive_writes"] = hiveWrites;
        state.counters[prefix + "device_conf_reads"] = confReads;
        state.counters[prefix + "font_opens"] = fontOpens;
    }
};

// How many times the program's last run parsed the hive, by the line it
// logs as it ends ("tessel: the hive parsed N times"); -1 without one.
double hiveParses(const TempDeviceRoot& root, const std::string& program)
{
    const std::string log = root.readFile("log/registry.log");
    const std::string mark = "\n" + program + ": the hive parsed ";
    const std::size_t at = ("\n" + log).rfind(mark);
    return at == std::string::npos ? -1 : std::atof(log.c_str() + at + mark.size() - 1);
}

// The platform files `tessel --tty` reads and writes from its exec to the
// start screen on the demo root, then both programs' between `launcher
// Compose` and the composer drawn (traced with strace, apart from the timed
// runs). The hive's parses, from the programs' own counts: a start is
// tessel's run to its start screen and its end; a launch is the launcher's,
// and what tessel's run with the launch parsed beyond that.
void BM_PlatformFilesPerStartAndLaunch(benchmark::State& state)
{
    DemoRoad road;
    if (!ready(state, road))
        return;
    const TempDeviceRoot& root = road.root();
    const std::string trace = "strace -f -qq -e trace=openat,rename -o ";
    PlatformFileCalls start, launch;
    double startParses = -1, launchParses = -1;
    for (auto _ : state) {
        if (missed(state, execToText(root, std::string(kTessel) + " --tty", kHome), "start screen"))
            return;
        stopPrograms(root);
        startParses = hiveParses(root, "tessel");

        ::unlink(root.hostPath("tessel.trace").c_str());
        const Pane pane(root, "exec " + trace + "\"$TESSEL_ROOT/tessel.trace\" " + kTessel + " --tty");
        if (missed(state, awaitPane(pane.tmux(), kHome, Clock::now()), "start screen", &pane.tmux()))
            return;
        std::this_thread::sleep_for(500ms);
        const std::string started = root.readFile("tessel.trace");
        start.count(started);
        const auto began = Clock::now();
        const pid_t launcher = testSpawn(
            {"/bin/sh", "-c",
                "exec env -u DISPLAY -u WAYLAND_DISPLAY " + trace + "'" + root.hostPath("launcher.trace")
                    + "' " TESSEL_BINARY_DIR "/bin/launcher Compose"},
            root.hostPath("launcher.out"));
        const double ms = awaitPane(pane.tmux(), kComposer, began);
        testAwaitExit(launcher, 10s);
        if (missed(state, ms, "composer", &pane.tmux()))
            return;
        std::this_thread::sleep_for(500ms);
        launch.count(root.readFile("tessel.trace"), started.size());
        launch.count(root.readFile("launcher.trace"));
        stopPrograms(root);
        launchParses = hiveParses(root, "launcher") + hiveParses(root, "tessel") - startParses;
    }
    if (startParses < 0 || launchParses < 0) {
        state.SkipWithError("a program logged no count of its parses");
        return;
    }
    start.report(state, "start_");
    launch.report(state, "launch_");
    state.counters["start_hive_parses"] = startParses;
    state.counters["launch_hive_parses"] = launchParses;
}
BENCHMARK(BM_PlatformFilesPerStartAndLaunch)->Iterations(1)->Unit(benchmark::kMillisecond);

double hwm(const DemoRoad& road)
{
    return static_cast<double>(testStatusKilobytesOf(std::to_string(tesselOn(road.root())), "VmHWM"));
}

// A step of a road: keys (none for the first screen), then the texts the
// pane holds once they took effect.
struct Step {
    const char* keys;
    std::vector<std::string> texts;
};

// Walks the steps in the running tessel; false, ending the benchmark with
// the text not reached, when one is not.
bool walk(benchmark::State& state, DemoRoad& road, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (*step.keys)
            road.keys(step.keys);
        if (!road.step(step.texts)) {
            static std::string why;
            why = "the road stopped before \"" + step.texts.front() + "\"";
            state.SkipWithError(why.c_str());
            return false;
        }
    }
    return true;
}

// tessel's resident high-water mark (VmHWM, kB) on DemoRoad's root: at its
// start screen (for comparison), at the contact chooser (Compose, then the
// composer's Contacts), on a root without its configuration after the
// first start registered (Configure, Tap to Add, the destination menu), and
// after the send road on that root (a picture message to a contact, sent).
void BM_PeakMemory(benchmark::State& state)
{
    for (auto _ : state) {
        DemoRoad road;
        if (!ready(state, road))
            return;
        road.start();
        if (!walk(state, road, {{"", {kHome}}}))
            return;
        state.counters["start_screen_hwm_kB"] = hwm(road);
        if (!walk(state, road, {{"Enter", {kComposer}}, {"F1", {"== Contacts ==", "Smith, Anna"}}}))
            return;
        state.counters["chooser_hwm_kB"] = hwm(road);
        road.close();

        ::unlink(road.root().hostPath("Application Data/Tessel/vxlcfg.xml").c_str());
        road.start();
        if (!walk(state, road,
                {{"", {kHome}}, {"Down Down Enter", {"== Configure Tessel ==", "Tap to Add"}},
                    {"Enter", {"[ ] Send to contacts", "[Continue]"}}}))
            return;
        if (road.serviceLog().empty()) {
            state.SkipWithError("no registration");
            return;
        }
        state.counters["registered_hwm_kB"] = hwm(road);
        road.close();

        // The send road on the registered root, in a new start.
        road.start();
        if (!walk(state, road,
                {
                    {"", {kHome}},
                    {"Enter", {kComposer, "softkeys: [Contacts]"}},
                    {"F1", {"== Contacts ==", "> * Smith, Anna"}},
                    {"Enter", {"== Smith, Anna =="}},
                    {"Down", {"> * Mobile: +1 (425) 555-0101"}},
                    {"Enter", {"To:\n    * Smith, Anna"}},
                    // The media browser goes on at once with the newest picture.
                    {"Down", {"Pictures\n", "sunset.png", "softkeys: [Menu]"}},
                }))
            return;
        if (!road.sendWithSubject("Road trip")) {
            state.SkipWithError("the road stopped before the message was sent");
            return;
        }
        if (!road.until(
                [&] { return !DemoRoad::linesWith(road.serviceLog(), {" request=mm-msg-xfer "}).empty(); },
                "the message sent")) {
            state.SkipWithError("the message was not sent");
            return;
        }
        state.counters["sent_hwm_kB"] = hwm(road);
        road.close();
    }
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
