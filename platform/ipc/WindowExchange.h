#pragma once

#include "platform/ui/UiMessages.h"

#include <cstdint>
#include <string>

// Windows seen across processes. A process that takes part lists its
// top-level windows (handle, class, title) in run/win/<pid> of the device
// root, rewritten whole on each change, and receives posts on the datagram
// socket run/sock/<pid>. A post is one fixed record of integers for a close
// or an application message the process admits to a window the table lists;
// anything else arriving there is dropped and logged (log/ipc.log). A search skips
// processes that have died, whatever killed them, and removes what they left.
namespace tessel::ipc {

// Record of a cross-process post: magic, message, handle, wParam, lParam,
// little-endian, nothing else.
inline constexpr std::uint32_t kPostMagic = 0x50575354;
inline constexpr std::size_t kPostRecordSize = 32;

std::string encodePostRecord(
    ui::WindowHandle window, std::uint32_t id, std::uint64_t wParam, std::int64_t lParam);

// The application messages another process may post here, first to last.
// The rest may carry pointers into this process; the default admits none,
// so only a close crosses.
struct PostableMessages {
    std::uint32_t first = 1;
    std::uint32_t last = 0;
};

// Publishes this process's windows and starts receiving posts; false when
// the socket, the thread receiving on it or the table cannot be made.
// Stopped (and its files removed) by stopWindowExchange or at exit.
bool startWindowExchange(PostableMessages postable = {});
void stopWindowExchange();

// The first window of a live process (this one included) whose class is
// exactly className and, when title is given, whose title is exactly that;
// 0 when there is none.
ui::WindowHandle findWindow(const std::u16string& className, const std::u16string* title);

// findWindow's window once a process lists it, waiting at most timeoutMs;
// 0 when none came. Each change of a table wakes the wait (a wake-up named
// kTablesChangedWake), so it is meant for one waiter at a time, as a launch
// is under its semaphore.
inline constexpr const char* kTablesChangedWake = "WINTS_WindowTables";
ui::WindowHandle awaitWindow(
    const std::u16string& className, const std::u16string* title, std::uint32_t timeoutMs);

// Whether the process runs; a killed child its parent has not reaped yet
// counts as ended.
bool processAlive(std::uint32_t pid);

// Sends a post record to the window's process; false when it has no socket.
bool postToProcess(ui::WindowHandle window, std::uint32_t id, std::uint64_t wParam, std::int64_t lParam);

} // namespace tessel::ipc
