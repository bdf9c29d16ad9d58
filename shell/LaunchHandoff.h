#pragma once

#include <cstdint>

// The shell side's hand-off of a launch request to the program: the request
// is written as the five string values of section Compose and announced by a
// message posted to the program's hidden window, the program started first
// when it does not run. One launch at a time across all processes holds
// "WINTS_Launch": a launch that cannot take it within 100 ms writes nothing
// and posts nothing. The holder keeps it until the program has taken the
// request, so that the next launch does not overwrite the values first.
//
// All registry access goes to HKEY_CURRENT_USER\Software\Halvard\Tessel\<section>.

// Texts as the phone's writers store them: UTF-16 without a terminating
// NUL, an empty (or null) text as one NUL character.
void RegWriteString(const char16_t* section, const char16_t* valueName, const char16_t* text);
// Reads into the caller's buffer of byteCount bytes, up to the value's first
// NUL; the empty text when the value is missing or does not fit.
void RegReadString(
    const char16_t* section, const char16_t* valueName, char16_t* buffer, std::uint32_t byteCount);
// *result is the stored DWORD, else defaultValue.
void RegReadDword(
    const char16_t* section, const char16_t* valueName, std::uint32_t* result, std::uint32_t defaultValue);

// The five values of a request; null texts are written empty.
struct ComposeRequest {
    const char16_t* messageClass = nullptr;
    const char16_t* to = nullptr;
    const char16_t* subject = nullptr;
    const char16_t* mediaPath = nullptr;
    const char16_t* text = nullptr;
};

// How a launch starts the program when it does not run. With a display the
// program shows its own window and lives on by itself, as on the phone.
// Without one it would run unseen: it is bound to its starter instead and
// ends with it (kernel::startBoundProcess), which is never before it has
// taken the request. A starter that shares its terminal (the launcher) has
// the program shown there, and is handed the program to wait for; any
// other's is reaped when it ends.
struct LaunchStart {
    bool shareTerminal = false;
    // The program this launch started bound to the caller, else -1.
    int boundProgram = -1;
};

// Under "WINTS_Launch": writes the request (when given, in one write of the
// hive), finds the program's window or starts "\windows\tessel.exe" and
// waits up to 20 s for it (woken as it comes), posts message (none when it
// is 0) or, when the program did not come, shows "Could not launch Norvane
// Tessel". A compose request (0x8002)
// is then held until the program has taken it (kLaunchTakenWake), at most
// 10 s; one not taken by then is logged and gets the same box. Once taken,
// the semaphore is held 200 ms more, the program's debounce time; after
// any other message (and when the take cannot be heard), 1,000 ms; when
// nothing was posted, not at all. 1 when
// the message was posted (and a compose request taken; for message 0: when
// the program's window is there), else 0. A request that cannot be written
// whole ends the launch there: nothing is started or posted, and the answer
// is 0.
int DeliverLaunch(const ComposeRequest* request, std::uint32_t message, std::uint64_t wParam,
    std::int64_t lParam, LaunchStart* start = nullptr);

// A compose request posted with 0x8002; 1 only when it was posted.
int PostComposeRequest(const char16_t* messageClass, const char16_t* to, const char16_t* subject,
    const char16_t* mediaPath, const char16_t* text);

// Makes sure the program runs and posts message to it (nothing for 0).
int LaunchMainProgram(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
