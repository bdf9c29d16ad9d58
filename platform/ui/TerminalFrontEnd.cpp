/*
 * Runs a curses text front end on its own thread. It reads keys from the terminal and hands them
 * to the user-interface thread through ScreenDriver, and it shows that thread's active screen as
 * text lines, or a home list when none is active. Each pass polls a stop pipe written by stop, a
 * pipe the signal handler writes, the terminal, and a pipe the user-interface queue writes when
 * its screen may have changed, with a timeout for periodic redraws. stop does nothing unless start
 * succeeded, and it joins the thread before closing the pipes.
 */
#include "platform/ui/TerminalFrontEnd.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/UiMessages.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>

#include <curses.h>

namespace tessel::ui {

namespace {

// How often the screen is compared with what is shown when neither a key nor
// the user-interface thread's wake-up comes (its queue may not be made yet).
constexpr int kRefreshMs = 100;
// Keys taken from the terminal before the screen is looked at again.
constexpr int kMaxKeysPerPass = 64;

// Shown below the last screen while the user-interface thread does not answer.
constexpr const char* kBusyLine = "-- busy --";

// Process-wide and made once, so the handler has a descriptor to write to after catchSignals; a
// second front end reuses it.
int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write may change errno, and the interrupted code may be reading it.
    const int saved = errno;
    // The pipe is non-blocking, so a full pipe drops the byte instead of blocking in the handler;
    // one byte already wakes the loop.
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], "s", 1);
    errno = saved;
}

void catchSignals()
{
    // If pipe2 fails, no handler is installed and the signals keep their default action.
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// The bytes of line that take at most columns terminal columns, in whole
// characters: curses wraps a longer line onto the row below, where the next
// line covers only as much as its own length.
std::size_t bytesWithinColumns(const std::string& line, int columns)
{
    std::size_t at = 0;
    int used = 0;
    while (at < line.size()) {
        std::size_t end = at + 1;
        // Continuation bytes (10xxxxxx) are joined to their lead byte, so the cut never falls
        // inside a UTF-8 sequence.
        while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            ++end;
        std::mbstate_t state {};
        wchar_t wide = 0;
        // Outside a UTF-8 locale (or unprintable) a character counts one.
        int width = 1;
        // E.g. a character of width 2 with one column left stops the loop before it, and that
        // column stays blank.
        if (std::mbrtowc(&wide, line.data() + at, end - at, &state) == end - at && ::wcwidth(wide) >= 0)
            width = ::wcwidth(wide);
        if (used + width > columns)
            break;
        used += width;
        at = end;
    }
    return at;
}

} // namespace

std::size_t firstShownLine(const std::vector<std::string>& lines, int rows)
{
    // Everything fits, so the view starts at the top.
    if (rows <= 0 || lines.size() <= static_cast<std::size_t>(rows))
        return 0;
    std::size_t marked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t text = lines[i].find_first_not_of(' ');
        // A line whose first non-space text is "> " marks the selection; the last such line wins.
        if (text != std::string::npos && lines[i].compare(text, 2, "> ") == 0)
            marked = i;
    }
    return marked < static_cast<std::size_t>(rows) ? 0 : marked - rows + 1;
}

TerminalFrontEnd::TerminalFrontEnd(std::uint32_t uiThreadId, CloseHook closeHook, void* context)
    : uiThread_(uiThreadId)
    , closeHook_(closeHook)
    , context_(context)
{
}

TerminalFrontEnd::~TerminalFrontEnd()
{
    stop();
}

bool TerminalFrontEnd::start()
{
    // A second start returns false.
    if (started_ || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(changePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
        return false;
    }
    catchSignals();
    // Set before the thread runs, so messageBox shows boxes instead of logging and returning the
    // default.
    setFrontEndPresent(true);
    started_ = thread_.start(entry, this, false);
    return started_;
}

void TerminalFrontEnd::stop()
{
    if (!started_)
        return;
    // The byte ends the loop; join waits until the thread has told the queue -1 for its change
    // wake and left curses, and only then are the pipes closed.
    [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], "x", 1);
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(changePipe_[0]);
    ::close(changePipe_[1]);
    started_ = false;
    setFrontEndPresent(false);
}

void TerminalFrontEnd::entry(void* self)
{
    static_cast<TerminalFrontEnd*>(self)->run();
}

void TerminalFrontEnd::run()
{
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // A short escape delay lets a lone Escape arrive quickly as key 27.
    set_escdelay(25);
    curs_set(0);
    redraw(true);
    bool inputOpen = true;
    bool closeAsked = false;
    auto askToClose = [&] {
        // closeAsked makes repeated hang-ups ask only once.
        if (closeHook_ && !closeAsked)
            closeHook_(context_);
        closeAsked = true;
    };
    // A terminal whose keys another process group holds fails every read at
    // once: its keys are left alone until the terminal is this program's.
    const pid_t group = ::getpgrp();
    bool keysElsewhere = false;
    // The user-interface thread's queue, once made, wakes this loop.
    std::shared_ptr<MessageQueue> queue;
    for (;;) {
        // Looked up each pass until the user-interface thread has made its queue; from then on its
        // waits write to changePipe_.
        if (!queue && (queue = MessageQueue::byId(uiThread_)))
            queue->setChangeWake(changePipe_[1]);
        const pid_t holder = inputOpen ? ::tcgetpgrp(STDIN_FILENO) : -1;
        // tcgetpgrp answers -1 when stdin is not a terminal, and keys are still read then.
        const bool elsewhere = holder > 0 && holder != group;
        if (elsewhere != keysElsewhere) {
            kernel::appendDeviceLog("terminal",
                elsewhere ? "the terminal's keys go to another process group; not read until they are ours"
                          : "the terminal's keys are ours again");
            keysElsewhere = elsewhere;
        }
        // A descriptor of -1 makes poll skip the terminal entry; the 100 ms timeout still drives
        // redraws.
        pollfd fds[4] = {{stopPipe_[0], POLLIN, 0}, {gSignalPipe[0], POLLIN, 0},
            {inputOpen && !elsewhere ? STDIN_FILENO : -1, POLLIN, 0}, {changePipe_[0], POLLIN, 0}};
        // EINTR from a caught signal is not an error: the pass goes on and the signal pipe is
        // read.
        if (::poll(fds, 4, kRefreshMs) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fds[3].revents & POLLIN) {
            char drained[16];
            // Read until empty since the pipe is non-blocking; the redraw at the end of the pass
            // is what the byte asked for.
            while (::read(changePipe_[0], drained, sizeof drained) > 0) { }
        }
        if (fds[1].revents & POLLIN) {
            char drained[16];
            while (::read(gSignalPipe[0], drained, sizeof drained) > 0) { }
            closeAsked = false; // each signal asks again
            askToClose();
        }
        // A hung-up terminal gives nothing more; reading it would spin.
        if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            inputOpen = false;
            askToClose();
            // With inputOpen false the terminal is no longer polled or redrawn, so the loop only
            // waits for stop, signals and timeouts.
            continue;
        }
        bool resized = false;
        wint_t key;
        // At most 64 keys per pass, so a flood of input still lets the screen be redrawn; nodelay
        // makes get_wch return ERR once no key is waiting.
        for (int keys = 0, kind; !elsewhere && keys < kMaxKeysPerPass && (kind = get_wch(&key)) != ERR;
             ++keys) {
            // A resize forces a full redraw and is not passed to the user-interface thread.
            if (kind == KEY_CODE_YES && key == KEY_RESIZE)
                resized = true;
            else
                handleKey(kind, key);
        }
        if (inputOpen)
            redraw(resized);
    }
    if (queue)
        queue->setChangeWake(-1);
    endwin();
}

void TerminalFrontEnd::handleKey(int kind, unsigned key)
{
    // Keys are queued for the user-interface thread, never waited on.
    ScreenDriver driver(uiThread_, false);
    std::uint32_t virtualKey = 0;
    if (kind == KEY_CODE_YES) {
        switch (key) {
        case KEY_UP:
            virtualKey = kVkUp;
            break;
        case KEY_DOWN:
            virtualKey = kVkDown;
            break;
        case KEY_LEFT:
            virtualKey = kVkLeft;
            break;
        case KEY_RIGHT:
            virtualKey = kVkRight;
            break;
        case KEY_ENTER:
            virtualKey = kVkReturn;
            break;
        case KEY_END:
            virtualKey = kVkEnd;
            break;
        case KEY_F(1):
            virtualKey = kVkF1;
            break;
        case KEY_F(2):
        // F2 and F10 both give kVkF2.
        case KEY_F(10):
            virtualKey = kVkF2;
            break;
        case KEY_F(4):
            virtualKey = kVkF4;
            break;
        case KEY_BACKSPACE:
            // On the home list, backspace and typed text are ignored.
            if (!homeShown_)
                driver.chars(u"\b");
            return;
        default:
            return;
        }
    } else if (key == '\n' || key == '\r') {
        virtualKey = kVkReturn;
    } else if (key == 27) {
        virtualKey = kVkEscape;
    } else if (key == 127 || key == 8) {
        if (!homeShown_)
            driver.chars(u"\b");
        return;
    } else if (key >= 0x20 && !homeShown_) {
        std::u16string text;
        if (key >= 0x10000) {
            // Characters above 0xFFFF become a UTF-16 surrogate pair; e.g. 0x1F600 gives 0xD83D
            // and 0xDE00.
            text += static_cast<char16_t>(0xD800 + ((key - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((key - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(key);
        }
        driver.chars(text);
        return;
    }
    if (virtualKey == 0)
        return;
    if (!homeShown_) {
        driver.key(virtualKey);
        return;
    }
    // On the home list only Up, Down and Return act: the list moves its selection or starts the
    // selected entry.
    if (virtualKey == kVkUp || virtualKey == kVkDown)
        home_.move(virtualKey == kVkUp ? -1 : 1);
    else if (virtualKey == kVkReturn)
        home_.startSelected();
}

void TerminalFrontEnd::redraw(bool force)
{
    ScreenDriver driver(uiThread_, false);
    std::vector<std::string> lines = driver.activeSnapshot();
    // While the thread does not answer, the last shown lines are kept and the busy line is added
    // once, so repeated busy passes draw nothing new.
    if (driver.busy()) {
        // The screen as it was, and a word that the phone is working.
        lines = homeShown_ ? home_.lines() : shown_;
        if (lines.empty() || lines.back() != kBusyLine)
            lines.push_back(kBusyLine);
        if (lines != shown_ || force) {
            shown_ = lines;
            draw(lines);
        }
        return;
    }
    // An empty snapshot means no screen is active, so the home list is shown; it is loaded only
    // when switching to it.
    const bool home = lines.empty();
    if (home) {
        if (!homeShown_)
            home_.load();
        lines = home_.lines();
    }
    homeShown_ = home;
    // Unchanged lines are not drawn again, so the 100 ms passes cost a snapshot but no terminal
    // output.
    if (!force && lines == shown_)
        return;
    shown_ = lines;
    draw(lines);
}

void TerminalFrontEnd::draw(const std::vector<std::string>& lines)
{
    erase();
    int row = 0;
    // LINES and COLS hold the current terminal size, so a resize takes effect on the next draw.
    for (std::size_t i = firstShownLine(lines, LINES); i < lines.size() && row < LINES; ++i)
        mvaddnstr(row++, 0, lines[i].c_str(), static_cast<int>(bytesWithinColumns(lines[i], COLS)));
    refresh();
}

} // namespace tessel::ui
