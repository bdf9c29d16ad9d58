#pragma once

#include "tests/support/ExternalTool.h"
#include "tests/support/SquidProxy.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TmuxSession.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What every road needs: tmux for the pane, squid as the carrier's proxy (a
// skip without them, a failure under CI).
#define TESSEL_REQUIRE_DEMO_ROAD_TOOLS()                                                                     \
    do {                                                                                                     \
        TESSEL_REQUIRE_TOOL(testToolTmux());                                                                 \
        TESSEL_REQUIRE_TOOL(testToolSquid());                                                                \
    } while (0)

// One road through the real program as a person walks it: a fresh device
// root with the demo configuration of `make run` (tools/demo_root.py), the
// MMS relay and the service server of tests/peers (in its demo mode) and a
// squid as the carrier's proxy on 127.0.0.1, and `tessel --tty --snapshots`
// in tmux. Every wait is bounded by what the pane or a file says; a wait
// past its bound fails the test with the last screen and the peers' logs.
class DemoRoad {
public:
    static constexpr std::chrono::seconds kStepBound {60};
    static constexpr const char* kNai = "4255550100@nai.tessel.test";

    // With a message kind of tests/peers/mms_message.py, the relay serves
    // that message (written to relayMessage()) as the message `messageId`.
    explicit DemoRoad(const std::string& messageKind = "", const std::string& messageId = "");
    ~DemoRoad();
    DemoRoad(const DemoRoad&) = delete;
    DemoRoad& operator=(const DemoRoad&) = delete;

    // Whether the peers run; error() says why not.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const TempDeviceRoot& root() const { return root_; }
    // The root for an engine run in this process (RoadEngine).
    TempDeviceRoot& root() { return root_; }

    // tessel in a fresh tmux session on the root (a program that ran before
    // must have ended).
    void start();
    // Once the peers run, start() and the pane holding every text (false,
    // with a failure, when the peers did not come up or the texts did not).
    bool begin(const std::vector<std::string>& texts = {"== Start =="});
    // The phone's program link (\windows\tessel.exe) made to start tessel
    // in the road's tmux session, as start() would: a launcher that starts
    // the program shows it in the pane. The session is there once it has.
    void startByLink();
    void keys(const std::string& keys) const;
    // The pane once it holds every text (false past the bound, with a
    // failure that shows the pane and the logs). The pane is kept in screen().
    bool step(const std::vector<std::string>& texts, std::chrono::seconds bound = kStepBound);
    // The same for another program's pane on the root.
    bool step(const TmuxSession& pane, const std::vector<std::string>& texts,
        std::chrono::seconds bound = kStepBound);
    // Until `done` holds (false past the bound, with a failure naming `what`).
    bool until(
        const std::function<bool()>& done, const std::string& what, std::chrono::seconds bound = kStepBound);
    const std::string& screen() const { return screen_; }
    // On a composer whose pictures row has the mark: down to the subject,
    // typed once its edit has the mark, then Send: true once the notice says
    // the message is being sent.
    bool sendWithSubject(const std::string& subject);
    // From the start screen: the composer with Anna's mobile number picked
    // from the contacts (false, with a failure, where a step did not come).
    bool composeToAnna();
    // Ctrl-C, then the program's exit status ("" when it did not end) once no
    // tessel or launcher runs on the root.
    std::string close();
    // The exit status of a program that ended by itself.
    std::string exitStatus();
    // `launcher WORD` run to its end as a person runs it from a terminal: no
    // display, so a program it starts runs as the program link says. Its
    // exit status (-1 when it did not end within the bound, and is ended);
    // its output in the root's launcher.out.
    int runLauncher(const std::string& word);

    // The service server's log lines, the relay's request lines, squid's
    // access log lines.
    std::vector<std::string> serviceLog() const;
    std::vector<std::string> relayLog() const;
    std::vector<std::string> proxyLog() const;
    // squid's lines that hold `text`; squid writes a request's line once
    // the request has ended, so with `atLeast` it waits a while for that many.
    std::vector<std::string> proxyLines(const std::string& text, std::size_t atLeast = 0) const;
    // squid's lines of the posts to the service server under the NAI that
    // ended with 200.
    std::vector<std::string> proxiedServicePosts() const;
    // squid stopped (the carrier's proxy refuses every connection), then
    // started again on the port it had; false with a failure when it did
    // not come up there.
    void stopProxy();
    bool restartProxy();
    // The service server stopped as a host that hangs and then goes
    // (SIGSTOP, then SIGKILL); then started again on its port, its requests
    // numbered on in the same log (false with a failure when it did not come
    // up there).
    void stopService();
    bool restartService();
    std::uint16_t servicePort() const { return servicePort_; }
    std::uint16_t relayPort() const { return relayPort_; }
    // The push port of the running program, which picks it (0 when it has
    // not told it within the bound, with a failure).
    std::uint16_t pushPort();
    std::string relayMessage() const { return root_.hostPath("peers/message.eml"); }
    // The leaf parts of that message as Python's email package reads them,
    // in order: each one's Content-ID (without its angle brackets, "" when
    // it has none) and its bytes as hex.
    std::vector<std::pair<std::string, std::string>> relayParts() const;
    // A script of tests/peers run on its own; its output (stderr joined).
    std::string peerScript(const std::string& arguments) const;
    // msgstore.py's reading of the phone's message store.
    std::string storeRead() const;
    // The document the service server kept for a request of its log.
    std::string serviceDocument(const std::string& logLine) const;
    // Whether a store reading lists one message, in the first box only.
    static bool holdsOneMessageInTheFirstBox(const std::string& storeRead);
    // The live tessel and launcher processes of this root.
    std::vector<pid_t> programs() const;
    // SIGKILL to every tessel of this root (not the launcher); how many.
    int killTessel() const;
    // The host path of the newest PNG snapshot ("" when there is none).
    std::string newestSnapshot() const;
    // Pixels of the colour ("rrggbb") on a 4-pixel grid of a PNG snapshot
    // (a finer one makes too long a command line), as
    // tests/peers/png_reader.py reads it; -1 when it cannot read the file.
    static int snapshotPixels(const std::string& png, const std::string& colour);
    // tests/harness/xvfb_window.sh on tessel under a display of its own, with
    // the steps' keys, each once the screen was quiet for half a second; its
    // snapshots and captures go to the root's "window".
    TestCommandResult runInWindow(const std::string& steps) const;
    // The harness's lines for `steps` keyed steps: the window equal to its
    // newest snapshot at the start and after every step, a new snapshot at
    // every step, the window's size, and the program's end with 0 once the
    // window was closed.
    static void expectEveryStepShown(const std::string& output, std::size_t steps);
    // The last screen, the newest PNG snapshot's name and every log.
    std::string report() const;
    // The lines that hold every text.
    static std::vector<std::string> linesWith(
        const std::vector<std::string>& lines, const std::vector<std::string>& texts);

private:
    // Once the last run's pane script has ended, what that run left for the
    // test to read is removed.
    void forgetLastRun();

    TempDeviceRoot root_;
    SquidProxy squid_;
    std::uint16_t squidPort_ = 0;
    std::string error_;
    std::string screen_;
    pid_t service_ = -1;
    pid_t relay_ = -1;
    std::uint16_t servicePort_ = 0;
    std::uint16_t relayPort_ = 0;
    std::unique_ptr<TmuxSession> tmux_;
};
