#include "shell/LaunchHandoff.h"

#include "platform/ipc/WindowExchange.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/NamedSemaphore.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/WakeListener.h"
#include "platform/ui/FrontEndChoice.h"
#include "platform/ui/MessageBox.h"
#include "ui/LaunchRequest.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using tessel::kernel::RegistryHive;

// How long a program started may take to show its window.
constexpr std::uint32_t kWindowWaitMs = 20000;
// Given to the program to read a request whose take it does not tell.
constexpr std::uint32_t kHoldMs = 1000;
// How long a posted request may wait to be taken: the program may first
// have a flow to end.
constexpr std::uint32_t kTakeBoundMs = 10000;
// The program ignores a launch within this time of the one before; the
// next launch posts no sooner after a take.
constexpr std::uint32_t kDebounceMs = 200;
// How long a launch waits for the one before: through its debounce time,
// and 100 ms more. One still waiting for its take holds longer: this one is
// dropped.
constexpr std::uint32_t kLaunchWaitMs = kDebounceMs + 100;
constexpr const char16_t* kFailureText = u"Could not launch Norvane Tessel";
constexpr const char16_t* kFailureCaption = u"Norvane Tessel";

std::string asciiName(const char16_t* name)
{
    std::string out;
    for (const char16_t* c = name; c && *c; ++c)
        out += static_cast<char>(*c < 0x80 ? *c : '_');
    return out;
}

std::string sectionKey(const char16_t* section)
{
    std::string key = "Software\\Halvard\\Tessel";
    if (section && *section)
        key += "\\" + asciiName(section);
    return key;
}

std::size_t length(const char16_t* text)
{
    std::size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// A text as the phone's writers store it: an empty text is one NUL character.
std::u16string storedText(const char16_t* text)
{
    const std::size_t n = length(text);
    return n == 0 ? std::u16string(1, u'\0') : std::u16string(text, n);
}

bool writeText(const char16_t* section, const char16_t* valueName, const char16_t* text)
{
    const std::u16string data = storedText(text);
    return tessel::kernel::registrySetValue(RegistryHive::CurrentUser, sectionKey(section),
        asciiName(valueName), tessel::kernel::kRegText, data.data(),
        static_cast<std::uint32_t>(data.size() * sizeof(char16_t)));
}

// The five values in one durable write of the hive; false when it could
// not be made: the request is not whole.
bool writeRequest(const ComposeRequest& request)
{
    const std::pair<const char16_t*, const char16_t*> fields[]
        = {{kLaunchMedia, request.mediaPath}, {kLaunchTo, request.to}, {kLaunchSubject, request.subject},
            {kLaunchText, request.text}, {kLaunchClass, request.messageClass}};
    constexpr std::size_t kFields = std::size(fields);
    std::string names[kFields];
    std::u16string texts[kFields];
    tessel::kernel::RegistryValue values[kFields];
    for (std::size_t i = 0; i < kFields; ++i) {
        names[i] = asciiName(fields[i].first);
        texts[i] = storedText(fields[i].second);
        values[i] = {names[i], tessel::kernel::kRegText, texts[i].data(),
            static_cast<std::uint32_t>(texts[i].size() * sizeof(char16_t))};
    }
    return tessel::kernel::registrySetValues(RegistryHive::CurrentUser, sectionKey(kLaunchSection), values);
}

// The program's window, waiting up to waitMs for it to come.
tessel::ui::WindowHandle programWindow(std::uint32_t waitMs = 0)
{
    const std::u16string title = kLaunchWindowTitle;
    return waitMs == 0 ? tessel::ipc::findWindow(kLaunchWindowClass, &title)
                       : tessel::ipc::awaitWindow(kLaunchWindowClass, &title, waitMs);
}

// The program started as LaunchStart says; its process id, or -1.
int startProgram(LaunchStart* start)
{
    using tessel::ui::FrontEnd;
    if (tessel::ui::chooseFrontEnd(false, std::getenv("DISPLAY"), false) == FrontEnd::Window)
        return tessel::kernel::startDetachedProcess(kLaunchProgram, {});
    const int program
        = tessel::kernel::startBoundProcess(kLaunchProgram, {}, start != nullptr && start->shareTerminal);
    if (program > 0 && start)
        start->boundProgram = program;
    else
        tessel::kernel::reapWhenEnded(program);
    return program;
}

void failed()
{
    tessel::ui::messageBox(
        nullptr, kFailureText, kFailureCaption, tessel::ui::BoxButtons::Ok, tessel::ui::kIdOk);
}

// Whether the program took the posted request (it wakes kLaunchTakenWake
// once it has read and acted on it) within the bound. Until then its values
// must stay, and a program bound to the caller must live on. Only a compose
// request is taken so; for another, or when the take cannot be heard, the
// program is given *hold ms to read what it reads.
bool awaitTake(tessel::kernel::WakeListener& taken, std::uint32_t message, std::uint32_t* hold)
{
    if (message != kLaunchMessage || !taken.listening()) {
        if (message == kLaunchMessage)
            tessel::kernel::appendDeviceLog(
                "launch", "the program's take cannot be heard; it is given a second");
        *hold = kHoldMs;
        return true;
    }
    if (taken.wait(kTakeBoundMs))
        return true;
    tessel::kernel::appendDeviceLog("launch",
        "the program did not take the request within " + std::to_string(kTakeBoundMs / 1000) + " s");
    failed();
    *hold = 0;
    return false;
}

} // namespace

void RegWriteString(const char16_t* section, const char16_t* valueName, const char16_t* text)
{
    writeText(section, valueName, text);
}

void RegReadString(
    const char16_t* section, const char16_t* valueName, char16_t* buffer, std::uint32_t byteCount)
{
    if (!buffer || byteCount < sizeof(char16_t))
        return;
    std::memset(buffer, 0, byteCount);
    // The last character stays a NUL whatever the value holds.
    std::uint32_t size = byteCount - sizeof(char16_t);
    std::uint32_t type = 0;
    if (tessel::kernel::registryQueryValue(
            RegistryHive::CurrentUser, sectionKey(section), asciiName(valueName), &type, buffer, &size)
            != tessel::kernel::RegistryRead::Ok
        || type != tessel::kernel::kRegText)
        std::memset(buffer, 0, byteCount);
}

void RegReadDword(
    const char16_t* section, const char16_t* valueName, std::uint32_t* result, std::uint32_t defaultValue)
{
    if (!result)
        return;
    if (!tessel::kernel::registryQueryDword(
            RegistryHive::CurrentUser, sectionKey(section), asciiName(valueName), result))
        *result = defaultValue;
}

int DeliverLaunch(const ComposeRequest* request, std::uint32_t message, std::uint64_t wParam,
    std::int64_t lParam, LaunchStart* start)
{
    tessel::kernel::SemaphoreHandle launch = tessel::kernel::semaphoreCreate(kLaunchSemaphore, 1, 1);
    if (!launch) {
        tessel::kernel::appendDeviceLog("launch", "the launch semaphore could not be made; nothing launched");
        return 0;
    }
    if (tessel::kernel::semaphoreWait(launch, kLaunchWaitMs) != tessel::kernel::SemaphoreWait::Taken) {
        // Another launch runs: its values must stay as they are.
        tessel::kernel::appendDeviceLog(
            "launch", "another launch runs; this one is dropped, nothing written");
        tessel::kernel::semaphoreClose(launch);
        return 0;
    }
    // Announced, a request written in part would be read with an earlier
    // launch's values.
    if (request && !writeRequest(*request)) {
        tessel::kernel::appendDeviceLog("launch", "the request could not be written; nothing posted");
        tessel::kernel::semaphoreRelease(launch, 1, nullptr);
        tessel::kernel::semaphoreClose(launch);
        return 0;
    }
    // Listening before the post, so that no take is missed.
    tessel::kernel::WakeListener taken(kLaunchTakenWake);
    tessel::ui::WindowHandle window = programWindow();
    if (window == 0) {
        if (startProgram(start) < 0)
            tessel::kernel::appendDeviceLog("launch", std::string("could not start ") + kLaunchProgram);
        window = programWindow(kWindowWaitMs);
    }
    int delivered = 0;
    // Once taken, the next launch may come as soon as the program listens
    // to it again.
    std::uint32_t hold = kDebounceMs;
    if (message != 0) {
        if (window != 0 && tessel::ipc::postToProcess(window, message, wParam, lParam)) {
            delivered = awaitTake(taken, message, &hold) ? 1 : 0;
        } else {
            failed();
            hold = 0;
        }
    } else {
        delivered = window != 0 ? 1 : 0;
        hold = 0;
    }
    tessel::kernel::sleepMs(hold);
    tessel::kernel::semaphoreRelease(launch, 1, nullptr);
    tessel::kernel::semaphoreClose(launch);
    return delivered;
}

int PostComposeRequest(const char16_t* messageClass, const char16_t* to, const char16_t* subject,
    const char16_t* mediaPath, const char16_t* text)
{
    ComposeRequest request;
    request.messageClass = messageClass;
    request.to = to;
    request.subject = subject;
    request.mediaPath = mediaPath;
    request.text = text;
    return DeliverLaunch(&request, kLaunchMessage, 0, 0);
}

int LaunchMainProgram(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    return DeliverLaunch(nullptr, message, wParam, lParam);
}
