/*
 * Sets up a test root served by peers (an MMS relay and a service server started as Python
 * scripts, plus squid as the proxy), then has tools/demo_root.py write the root's settings from
 * the ports the peers print. tessel runs in a tmux pane: start() or startByLink() opens the pane,
 * keys() types into it, and step() or until() poll the screen or any condition against a bound.
 * The last screen seen is kept in screen_, and report() adds every peer and program log to it.
 * close() sends Ctrl-C and returns the exit status the pane's script writes. A failure while
 * setting up leaves its message in error_.
 */
#include "tests/e2e/DemoRoad.h"

#include "platform/push/PushRouter.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PushPortFile.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Where the program's push router writes the port the system picked for it.
constexpr const char* kPushPortFile = tessel::push::PushRouter::kBoundPortFile;

constexpr const char* kTessel = TESSEL_BINARY_DIR "/bin/tessel";
constexpr const char* kLauncher = TESSEL_BINARY_DIR "/bin/launcher";

// The pane's script of TmuxSession "demo" and the file it writes the
// program's exit status to.
constexpr const char* kDemoRunScript = "run-demo.sh";
// The pane's script writes this file when tessel ends; exitStatus() waits for it and
// forgetLastRun() deletes it.
constexpr const char* kDemoStatusFile = "exit-status";

// Whether a process runs `script` (as "sh SCRIPT PROGRAM"); a zombie has no
// command line, so one that has ended does not count.
bool demoRunScriptLives(const std::string& script)
{
    for (const pid_t pid : testProcessIds()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string shell, argument;
        // Only the second argument is compared, so any shell running the script counts; a process
        // whose cmdline cannot be read has no arguments and does not count.
        if (std::getline(in, shell, '\0') && std::getline(in, argument, '\0') && argument == script)
            return true;
    }
    return false;
}

// Returns the name that sorts last among files ending in ".png" with something before the suffix
// (".png" alone is skipped). Returns empty when there are none or the folder cannot be opened.
std::string lastSnapshot(const std::string& folder)
{
    std::string newest;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                newest = std::max(newest, name);
        }
        ::closedir(dir);
    }
    return newest;
}

} // namespace

// With an empty messageKind the relay starts with no body. Otherwise the message is built first,
// and if that fails, error_ is set before any peer starts.
DemoRoad::DemoRoad(const std::string& messageKind, const std::string& messageId)
{
    root_.makeFolder("peers");
    std::vector<std::string> relay {"--save", root_.hostPath("peers/relay"), "--lifetime", "1e9"};
    if (!messageKind.empty()) {
        const TestCommandResult made
            = testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/mms_message.py " + messageKind
                + " '" + relayMessage() + "' --subject 'Road trip' 2>&1");
        if (made.status != 0) {
            error_ = "mms_message.py: " + made.output;
            return;
        }
        // The relay is given the message's id and the file mms_message.py wrote, to serve as its
        // body.
        relay.insert(relay.end(), {"--body", messageId, relayMessage()});
    }
    // The peers start at once: squid while the Python peers start, the
    // root's settings while they come up (demo_root.py waits for the ports
    // they print).
    const std::string relayOut = root_.hostPath("peers/relay.out");
    const std::string serviceOut = root_.hostPath("peers/vrax.out");
    relay_ = testSpawnPythonPeer("mms_relay.py", relay, relayOut);
    service_
        = testSpawnPythonPeer("vrax_server.py", {"--demo", root_.hostPath("peers/vrax.log")}, serviceOut);
    // A squid failure returns with the Python peers already spawned; the destructor stops them
    // through relay_ and service_.
    if (!squid_.start(kNai)) {
        error_ = "squid: " + squid_.error();
        return;
    }
    const std::string proxy = "http://<NAI>:" + std::string(SquidProxy::kPassword)
        + "@127.0.0.1:" + std::to_string(squid_.port()) + "/";
    // The "@" arguments name the files the peers print their ports to, so demo_root.py can start
    // before those ports exist.
    const pid_t writer = testSpawn(
        {"/usr/bin/env", testPython(), TESSEL_SOURCE_DIR "/tools/demo_root.py", root_.path(), kNai,
            "@" + relayOut, "@" + serviceOut, "0", proxy, TESSEL_BINARY_DIR "/bin", TESSEL_SOURCE_DIR},
        root_.hostPath("peers/demo_root.out"));
    // Each call replaces the pid with its result, which is negative when the peer never printed a
    // port; the check below relies on that.
    relay_ = testAwaitPeerPort(relay_, relayOut, &relayPort_);
    service_ = testAwaitPeerPort(service_, serviceOut, &servicePort_);
    // demo_root.py gives up by itself when a port does not come.
    const int written = writer < 0 ? -1 : testAwaitExit(writer, std::chrono::seconds(60));
    if (writer > 0 && written < 0)
        testStopProcess(writer, 0);
    // A peer that failed takes precedence over demo_root.py's message, since the root's settings
    // depend on its port.
    if (relay_ < 0 || service_ < 0) {
        error_
            = "a peer did not start: " + root_.readFile("peers/relay.out") + root_.readFile("peers/vrax.out");
        return;
    }
    if (written != 0)
        error_ = "demo_root.py: " + root_.readFile("peers/demo_root.out");
    root_.makeFolder("snapshots");
}

// The pane goes first so no new run starts. Then every tessel and launcher on the root gets 5 s to
// stop, and the peers are stopped after that.
DemoRoad::~DemoRoad()
{
    tmux_.reset();
    for (const pid_t pid : programs())
        testStopUnrelatedProcess(pid, 5000);
    if (service_ > 0)
        testStopProcess(service_, 5000);
    if (relay_ > 0)
        testStopProcess(relay_, 5000);
}

// The failure is not fatal, so a caller must check the result before using the pane.
bool DemoRoad::begin(const std::vector<std::string>& texts)
{
    if (!ready()) {
        ADD_FAILURE() << error();
        return false;
    }
    start();
    return step(texts);
}

// The old pane is dropped before forgetLastRun() so its script can end. After that the status and
// push-port files hold only what the new run writes.
void DemoRoad::start()
{
    tmux_.reset();
    forgetLastRun();
    tmux_
        = std::make_unique<TmuxSession>(root_, kTessel, "--snapshots '" + root_.hostPath("snapshots") + "'");
}

// Here the pane runs the program by its script. windows/tessel.exe becomes a shell script that
// execs that start script, and it is unlinked first so the write makes a new file, not one shared
// with an earlier link.
void DemoRoad::startByLink()
{
    tmux_.reset();
    forgetLastRun();
    tmux_ = std::make_unique<TmuxSession>(root_, kTessel, "--snapshots '" + root_.hostPath("snapshots") + "'",
        "demo", TmuxSession::Start::ByScript);
    const std::string link = root_.hostPath("windows/tessel.exe");
    ::unlink(link.c_str());
    root_.writeFile("windows/tessel.exe", "#!/bin/sh\nexec sh '" + tmux_->startScript() + "'\n");
    ::chmod(link.c_str(), 0755);
}

void DemoRoad::forgetLastRun()
{
    // A run that ended without exitStatus() (killed, crashed) may still have
    // its script about to write the status: cleared before that, the late
    // write would be taken for the next run's.
    until([&] { return !demoRunScriptLives(root_.hostPath(kDemoRunScript)); },
        "end of the last run's pane script");
    ::unlink(root_.hostPath(kDemoStatusFile).c_str());
    ::unlink(root_.hostPath(kPushPortFile).c_str());
}

void DemoRoad::keys(const std::string& keys) const
{
    if (tmux_)
        tmux_->keys(keys);
}

// With no pane there is nothing to read, so this records a failure instead of waiting out the
// bound.
bool DemoRoad::step(const std::vector<std::string>& texts, std::chrono::seconds bound)
{
    if (!tmux_) {
        ADD_FAILURE() << "no program was started";
        return false;
    }
    return step(*tmux_, texts, bound);
}

bool DemoRoad::step(
    const TmuxSession& pane, const std::vector<std::string>& texts, std::chrono::seconds bound)
{
    // Each poll stores the screen in screen_, so report() after a timeout shows the screen that
    // failed.
    auto holds = [&] {
        screen_ = pane.screen();
        return std::all_of(texts.begin(), texts.end(),
            [&](const std::string& text) { return screen_.find(text) != std::string::npos; });
    };
    std::string what = "the screen showing";
    for (const std::string& text : texts)
        what += " \"" + text + "\"";
    return until(holds, what, bound);
}

// Polls every 20 ms. The condition is checked before the deadline, so one that already holds
// returns true at once. A 10 s bound allows about 500 polls before a non-fatal failure carrying
// report().
bool DemoRoad::until(const std::function<bool()>& done, const std::string& what, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no " << what << " within " << bound.count() << " s\n" << report();
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool DemoRoad::sendWithSubject(const std::string& subject)
{
    // One Down at a time: where the list's end takes a Down of its own, the
    // subject is two away, and a Down too many passes it.
    const std::string mark = "Subject\n    > [|]";
    // Each Down waits up to 10 s for the focused subject field, and the loop stops as soon as it
    // shows. At most two Downs are sent, never a third.
    for (int down = 0; down < 2; ++down) {
        keys("Down");
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tmux_ && tmux_->screen().find(mark) == std::string::npos
            && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (tmux_ && tmux_->screen().find(mark) != std::string::npos)
            break;
    }
    // The softkey check confirms focus really reached the subject field before typing into it.
    if (!step({mark, "softkeys: [Send]"}))
        return false;
    keys("-l '" + subject + "'");
    if (!step({"[" + subject + "|]"}))
        return false;
    keys("F1");
    return step({"Your message is being", "sent."});
}

// Waits for a non-empty status, then for every program on the root to end. If either wait times
// out, whatever was read, possibly empty, is returned. The pane is dropped either way.
std::string DemoRoad::exitStatus()
{
    std::string status;
    until([&] { return !(status = root_.readFile(kDemoStatusFile)).empty(); }, "end of tessel");
    until([&] { return programs().empty(); }, "end of every tessel and launcher");
    tmux_.reset();
    return status;
}

// The launcher runs with no display variables. It returns -1 when it cannot be spawned, and when
// it is still running at until()'s bound it is stopped and -1 is returned.
int DemoRoad::runLauncher(const std::string& word)
{
    const pid_t pid = testSpawn({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", kLauncher, word},
        root_.hostPath("launcher.out"));
    if (pid <= 0)
        return -1;
    int status = -1;
    until([&] { return (status = testAwaitExit(pid, 100ms)) != -1; }, "end of launcher " + word);
    if (status == -1)
        testStopProcess(pid, 2000);
    return status;
}

// The screen is saved before Ctrl-C so report() shows the last screen the program drew.
std::string DemoRoad::close()
{
    if (tmux_)
        screen_ = tmux_->screen();
    keys("C-c");
    return exitStatus();
}

// The port is remembered so restartProxy() can ask squid for the same one. The program's settings
// were written with that port.
void DemoRoad::stopProxy()
{
    squidPort_ = squid_.port();
    squid_.stop();
}

// Succeeds only when squid comes back on the remembered port; any other port counts as failure.
bool DemoRoad::restartProxy()
{
    if (squid_.start(kNai, squidPort_) && squid_.port() == squidPort_)
        return true;
    ADD_FAILURE() << "squid did not come back on port " << squidPort_ << ": " << squid_.error();
    return false;
}

// The server is stopped, then killed, and reaped for up to 10 s. Setting -1 keeps the destructor
// and later calls from signalling a pid that may have been reused.
void DemoRoad::stopService()
{
    if (service_ <= 0)
        return;
    ::kill(service_, SIGSTOP);
    ::kill(service_, SIGKILL);
    testAwaitExit(service_, std::chrono::seconds(10));
    service_ = -1;
}

// The server is restarted on the old port and writes to the same vrax.log, so serviceLog() keeps
// its earlier lines.
bool DemoRoad::restartService()
{
    std::uint16_t port = 0;
    service_ = testStartPythonPeer("vrax_server.py",
        {"--demo", root_.hostPath("peers/vrax.log"), std::to_string(servicePort_)},
        root_.hostPath("peers/vrax-again.out"), &port);
    if (service_ > 0 && port == servicePort_)
        return true;
    ADD_FAILURE() << "the service server did not come back on port " << servicePort_ << ": "
                  << root_.readFile("peers/vrax-again.out");
    return false;
}

// Polls until the push router's file gives a port above zero; forgetLastRun() has already deleted
// the previous run's file.
std::uint16_t DemoRoad::pushPort()
{
    std::uint16_t port = 0;
    until([&] { return (port = testPushPort(root_)) > 0; }, std::string("push port in ") + kPushPortFile);
    return port;
}

std::vector<std::string> DemoRoad::serviceLog() const
{
    return testFileLines(root_.hostPath("peers/vrax.log"));
}

std::vector<std::string> DemoRoad::relayLog() const
{
    return testFileLines(root_.hostPath("peers/relay/requests.log"));
}

std::vector<std::string> DemoRoad::proxyLog() const
{
    return testLines(squid_.accessLog());
}

std::vector<std::string> DemoRoad::proxyLines(const std::string& text, std::size_t atLeast) const
{
    return squid_.accessLogLines(text, atLeast);
}

// Counts squid lines for a POST to the service's VRAX_3_4 URL made under the NAI and ending with a
// 200 status.
std::vector<std::string> DemoRoad::proxiedServicePosts() const
{
    return linesWith(proxyLog(),
        {"POST http://127.0.0.1:" + std::to_string(servicePort_) + "/VRAX_3_4 " + kNai + " ", "/200 "});
}

// The inline script prints one "CONTENT-ID HEX" line per leaf part, using "-" when there is no
// Content-ID; "-" is mapped back to an empty id, and lines without a space are skipped.
std::vector<std::pair<std::string, std::string>> DemoRoad::relayParts() const
{
    const std::string listed = testRunCommand(testPython()
        + " -c \"import email, sys\nfor p in email.message_from_binary_file(open(sys.argv[1], "
          "'rb')).walk():\n"
          "    if not p.is_multipart(): print((p['Content-ID'] or '').strip('<>') or '-', "
          "p.get_payload(decode=True).hex())\" '"
        + relayMessage() + "'")
                                   .output;
    std::vector<std::pair<std::string, std::string>> parts;
    for (const std::string& line : testLines(listed)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            parts.emplace_back(
                line.substr(0, space) == "-" ? "" : line.substr(0, space), line.substr(space + 1));
    }
    return parts;
}

// Standard error is merged into the returned text, so a script's error message shows up in what
// the caller compares.
std::string DemoRoad::peerScript(const std::string& arguments) const
{
    return testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/" + arguments + " 2>&1").output;
}

std::string DemoRoad::storeRead() const
{
    return peerScript("msgstore.py store-read '" + root_.hostPath("Storage Card/Tessel/Messages") + "'");
}

// For "request 12 media-xfer ..." the number is "12", and the file read is peers/vrax.log.12.xml.
std::string DemoRoad::serviceDocument(const std::string& logLine) const
{
    // A line starts "request NUMBER ...".
    const std::string number = logLine.substr(8, logLine.find(' ', 8) - 8);
    return root_.readFile("peers/vrax.log." + number + ".xml");
}

// open + 12 is just past the 12-character prefix, inside the first string of the first list. The
// quote that ends that string must be the one that starts "], [], [], []]". So [["m1"], [], [],
// []] holds, and [["m1", "m2"], ...] does not.
bool DemoRoad::holdsOneMessageInTheFirstBox(const std::string& storeRead)
{
    const std::size_t open = storeRead.find("\"lists\": [[\"");
    return open != std::string::npos
        && storeRead.find("\"], [], [], []]", open) == storeRead.find('"', open + 12);
}

std::vector<pid_t> DemoRoad::programs() const
{
    return testProgramsOnRoot(root_.path());
}

// Only processes named "tessel" are killed, not the launcher. The count includes only kills that
// succeeded.
int DemoRoad::killTessel() const
{
    int killed = 0;
    for (const pid_t pid : programs()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "tessel" && ::kill(pid, SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

std::string DemoRoad::newestSnapshot() const
{
    const std::string name = lastSnapshot(root_.hostPath("snapshots"));
    return name.empty() ? "" : root_.hostPath("snapshots/" + name);
}

// Samples every fourth pixel of a 240×320 image, 60 × 80 = 4800 spots. It returns -1 for no file
// or output not starting with the size, and otherwise counts lines ending in the six-character
// colour.
int DemoRoad::snapshotPixels(const std::string& png, const std::string& colour)
{
    if (png.empty())
        return -1;
    std::string spots;
    for (int y = 0; y < 320; y += 4) {
        for (int x = 0; x < 240; x += 4)
            spots += " " + std::to_string(x) + "," + std::to_string(y);
    }
    const TestCommandResult read = testRunCommand(
        testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/png_reader.py '" + png + "'" + spots + " 2>&1");
    // A PNG read whole starts with its size.
    if (read.output.rfind("240 320\n", 0) != 0)
        return -1;
    int n = 0;
    for (const std::string& line : testLines(read.output))
        n += line.size() > 6 && line.compare(line.size() - 6, 6, colour) == 0 ? 1 : 0;
    return n;
}

// A line is kept only if it contains every text, so an empty list of texts keeps every line.
std::vector<std::string> DemoRoad::linesWith(
    const std::vector<std::string>& lines, const std::vector<std::string>& texts)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (std::all_of(texts.begin(), texts.end(),
                [&](const std::string& text) { return line.find(text) != std::string::npos; }))
            found.push_back(line);
    }
    return found;
}

// The display number is 100 plus (pid + 200) mod 800, which stays between 100 and 899; pid 1000
// gives 500. A root whose window folder cannot be made gets an empty result.
TestCommandResult DemoRoad::runInWindow(const std::string& steps) const
{
    if (!root_.makeFolder("window"))
        return {};
    const std::string display = std::to_string(100 + (getpid() + 200) % 800);
    return testRunCommand("QUIET=0.5 BUDGET=480 timeout 480 xvfb-run -a -n " + display
        + " -s '-screen 0 640x480x24' bash " TESSEL_SOURCE_DIR
          "/tests/harness/xvfb_window.sh " TESSEL_BINARY_DIR "/bin/tessel '"
        + root_.hostPath("window") + "' " + steps + " 2>&1");
}

void DemoRoad::expectEveryStepShown(const std::string& output, std::size_t steps)
{
    const std::vector<std::string> lines = testLines(output);
    ASSERT_EQ(lines.size(), steps + 3) << output;
    EXPECT_EQ(lines[1], "size 240 320");
    EXPECT_EQ(lines.back(), "closed 0");
    int previous = 0;
    for (std::size_t at = 0; at + 1 < lines.size(); at += at == 0 ? 2 : 1) {
        const std::string& line = lines[at];
        ASSERT_EQ(line.rfind("shown ", 0), 0u) << line;
        const int shot = std::atoi(line.c_str() + 6);
        EXPECT_GT(shot, previous) << "a new screen at every step: " << output;
        EXPECT_EQ(line.substr(line.size() - 2), " 0") << "the window differs from its snapshot: " << line;
        previous = shot;
    }
}

// screen_ is the screen last read by step() or close(), not read again here.
std::string DemoRoad::report() const
{
    std::string text = "--- screen\n" + screen_
        + "--- newest snapshot: " + lastSnapshot(root_.hostPath("snapshots")) + "\n";
    for (const char* log :
        {"peers/vrax.log", "peers/relay/requests.log", "peers/vrax.out", "peers/relay.out", "log/ui.log",
            "log/engine.log", "log/launch.log", "log/tesselfm.log", "log/shellexec.log", "log/msgbox.log"})
        text += std::string("--- ") + log + "\n" + root_.readFile(log);
    text += "--- squid access log\n" + squid_.accessLog();
    return text;
}

// Each key is sent only after the screen before it holds. The first screen that fails to appear
// ends the walk with false.
bool DemoRoad::composeToAnna()
{
    if (!step({"== Start ==", "Compose"}))
        return false;
    keys("Enter");
    if (!step({"Send To Contacts", "softkeys: [Contacts]"}))
        return false;
    keys("F1");
    if (!step({"== Contacts ==", "> * Smith, Anna"}))
        return false;
    keys("Enter");
    if (!step({"== Smith, Anna ==", "Mobile: +1 (425) 555-0101"}))
        return false;
    keys("Down");
    if (!step({"> * Mobile: +1 (425) 555-0101"}))
        return false;
    keys("Enter");
    return step({"To:\n    * Smith, Anna"});
}
