/*
 * Runs the engine on a thread with its own message queue. The constructor reads the Debug
 * settings, checks free memory and configures the engine from device facts and the ClientConfig
 * registry section. run() pumps thread messages, and a one-shot thread timer posts a timer message
 * that OnTimer handles by stepping the engine under the engine lock. When a step pops a
 * user-interface request, its pointer is posted to the registered window and the timer stays off
 * until RequestTaken or WindowGone ends the hand-off; handOff_ guards the outstanding request and
 * its window. The expected order is construct, createThread(true), SetWindow, resume, then
 * waitForFastStartup.
 */
#include "ui/WinTSClient.h"

#include "engine/client/VXLConfigItems.h"
#include "engine/client/VXLUIRequest.h"
#include "engine/client/menu/GlobalMenuList.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/TextCodec.h"
#include "platform/kernel/ThreadTimers.h"
#include "platform/phone/TelephonyLine.h"
#include "platform/tesselres/TesselRes.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"
#include "ui/WinTSVersion.h"

#include <unistd.h>

#include <cstdio>

using tessel::kernel::kWaitForever;
using tessel::kernel::wideToUtf8;

namespace {

// cellularNumber keeps only this many trailing characters of a longer number.
constexpr std::size_t kPhoneNumberDigits = 10;
// Buffer length, in char16_t units, handed to WinTS_GetNAI.
constexpr int kNaiCapacity = 256;
constexpr std::size_t kMaxOemCharacters = 255;
constexpr const char* kTelephonyApplication = "ExTapi_Lib";
constexpr const char* kPhoneStateKey = "System\\State\\Phone";
// Each occurrence of this text in the proxy URI is replaced by the NAI read at startup.
constexpr const char* kNaiPlaceholder = "<NAI>";
// The carrier's default proxy password; its host is device.conf's carrier.proxy.
constexpr const char* kProxyPassword = "qtz";
constexpr int kProxyPort = 80;
// The operating system the phone reports, and the program's file version.
constexpr int kOsPlatformId = 3;
constexpr int kOsMajor = 5;
constexpr int kOsMinor = 2;

struct GlobalMenu {
    const char* name;
    int id;
};
// GlobalMenuId matches names against this table without regard to ASCII case. The ids are not
// contiguous, and a name with no match yields kNoGlobalMenu.
constexpr GlobalMenu kGlobalMenus[] = {
    {"GLOBAL_PICTURES", 0},
    {"GLOBAL_MESSAGING", 2},
    {"SETTINGS_AND_INFO", 3},
    {"CAPTURE_OPTIONS", 4},
    {"CAMERA_OPTIONS", 5},
    {"SCREEN_SAVER_MEDIA_SELECT", 6},
    {"SEND_MESSAGE_CONTACTS", 7},
    {"SEND_MESSAGE_VOICE_MEMO", 8},
    {"SEND_MESSAGE_DOWNLOADS", 9},
    {"SEND_MESSAGE_GENERIC", 10},
    {"SEND_MESSAGE_SMS", 11},
    {"FAVORITES", 13},
    {"ADD_A_FAVORITE", 14},
    {"FUN", 15},
};

// Blanks and ":" would split the description's fields.
std::string fieldText(std::string text)
{
    // For example, "My Phone:X" becomes "My_Phone_X".
    for (char& c : text) {
        if (c == ' ' || c == ':')
            c = '_';
    }
    return text;
}

std::string operatorName()
{
    std::string name;
    tessel::kernel::registryQueryText(
        tessel::kernel::RegistryHive::LocalMachine, kPhoneStateKey, "Current Operator Name", &name);
    return name;
}

// The limit counts characters: a cut in bytes could split one.
std::string oemText()
{
    std::string text = tessel::kernel::deviceFacts().oemInfo;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only bytes not of the form 10xxxxxx start a character, so only they are counted. When
        // the 256th leading byte is reached (the counter was 255 before the increment), the text
        // is cut just before it. A 300-character ASCII text is therefore cut to 255 bytes, and a
        // multibyte character is never split.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == kMaxOemCharacters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::string osText()
{
    char text[64];
    // Gives "OS-3.5.2".
    std::snprintf(text, sizeof text, "OS-%d.%d.%d", kOsPlatformId, kOsMajor, kOsMinor);
    return text;
}

// Built as strings: the OEM text's 255 characters may take four bytes each.
std::string phoneInfo()
{
    // The result looks like "WinTS:<oem>:<operator> :OS-3.5.2". Both fields pass through fieldText
    // so they cannot add separators of their own.
    return "WinTS:" + fieldText(oemText()) + ":" + fieldText(operatorName()) + " :" + osText();
}

std::string phoneInfo2()
{
    // Same fields as phoneInfo, with no blank before the OS field, followed by two blanks, "APP-",
    // the version text and a closing colon.
    return "WinTS:" + fieldText(oemText()) + ":" + fieldText(operatorName()) + ":" + osText() + "  APP-"
        + WinTSVersionText() + ":";
}

std::string cellularNumber()
{
    // lineInitialize returns the device count. The first device whose name equals the cellular
    // line name decides the result: a failed address read returns empty without trying other
    // devices, and no matching device also returns empty.
    const std::uint32_t devices = tessel::phone::lineInitialize(kTelephonyApplication);
    for (std::uint32_t device = 0; device < devices; ++device) {
        std::string name;
        if (!tessel::phone::lineDeviceName(device, &name) || name != tessel::phone::kCellularLineName)
            continue;
        std::string number;
        if (!tessel::phone::lineAddressNumber(device, 0, &number))
            return {};
        // A 12-character number keeps its last 10 characters; the first 2 are erased.
        if (number.size() > kPhoneNumberDigits)
            number.erase(0, number.size() - kPhoneNumberDigits);
        return number;
    }
    return {};
}

bool equalsIgnoringCase(const std::u16string& a, const char* b)
{
    // The wide name is converted to UTF-8 first, and only ASCII letters compare without regard to
    // case.
    return tessel::kernel::equalsIgnoringAsciiCase(wideToUtf8(a), b);
}

// A DWORD value only: a text or binary one is no number.
bool readConfigNumber(const std::u16string& name, std::uint32_t* number)
{
    using tessel::kernel::RegistryHive;
    const std::string key = registrySectionKey(u"ClientConfig");
    std::uint32_t type = 0;
    // The first query asks only for the value's type, with no data buffers. The DWORD read runs
    // only if that query succeeds and the type is DWORD, so otherwise *number is left untouched.
    return tessel::kernel::registryQueryValue(
               RegistryHive::CurrentUser, key, wideToUtf8(name), &type, nullptr, nullptr)
        == tessel::kernel::RegistryRead::Ok
        && type == tessel::kernel::kRegDword
        && tessel::kernel::registryQueryDword(RegistryHive::CurrentUser, key, wideToUtf8(name), number);
}

} // namespace

// The socket waker's callback posts kMsgSocketsReady to this client's own queue, so socket
// readiness is handled on the thread that runs run().
CWinTSClient::CWinTSClient(CWinTSEngine& engine)
    : base_(u"CWinTSClient")
    , engine_(engine)
    , queue_(tessel::ui::MessageQueue::make())
    , sockets_([this] { postThreadMessage(kMsgSocketsReady, 0, 0); })
{
    // value is reused for each flag; each read defaults to 0, which means off.
    std::uint32_t value = 0;
    registryReadDword(u"Debug", u"Heartbeat", &value, 0);
    heartbeat_ = value != 0;
    registryReadDword(u"Debug", u"MemoryMonitor", &value, 0);
    memoryMonitor_ = value != 0;
    registryReadDword(u"Debug", u"FastStartup", &value, 0);
    const bool fastStartup = value != 0;
    // With FastStartup off, this starts true, so OnTimer's loop never keeps stepping to wait for
    // fast startup.
    fastStartupDone_ = !fastStartup;
    // Defaults to kWaitForever, so ArmTimer's cap has no effect unless the setting is present.
    registryReadDword(u"Debug", u"LongRunInterval", &longRunInterval_, kWaitForever);
    registryReadDword(u"Debug", u"TightLoopLimit", &tightLoopLimit_, kDefaultTightLoopLimit);
    std::uint32_t memoryFloorKb = kDefaultMemoryFloorKb;
    registryReadDword(u"Debug", u"MemoryFloor", &memoryFloorKb, kDefaultMemoryFloorKb);

    memoryAtStart_ = tessel::kernel::memoryStatus();
    watermarks_ = memoryAtStart_;
    // availPhys is shifted by 10 to compare it in the floor's kilobytes. Construction goes on
    // after a refusal; quitRequested_ records that one happened.
    if ((memoryAtStart_.availPhys >> 10) < memoryFloorKb)
        refuseStart(u"Memory is low.  Norvane Tessel cannot launch.");

    std::uint32_t forceReset = 0;
    registryReadDword(u"", u"ForceReset", &forceReset, 0);
    // The flag is cleared before the reset, so each setting of ForceReset causes one reset.
    if (forceReset != 0) {
        registryWriteDword(u"", u"ForceReset", 0);
        ResetConfiguration();
    }

    if (!engine_.create())
        winTSAssert("the engine could not be created");
    ConfigureEngine();

    // The semaphore is created with a count of 1 and taken here, so waitForFastStartup blocks
    // until OnTimer releases it once fast startup completes.
    if (fastStartup) {
        fastStartupLock_ = tessel::kernel::semaphoreCreate("WINTS_mFastStartupSemaphore", 1, 1);
        if (fastStartupLock_)
            tessel::kernel::semaphoreWait(fastStartupLock_, kFastStartupTakeMs);
    }
    shuttingDown_ = false;
}

CWinTSClient::~CWinTSClient()
{
    // If the loop still runs, a quit is posted and the thread resumed, in case it was created
    // suspended, so join can return.
    if (!loopEnded_) {
        queue_->postQuit(0);
        resume();
    }
    join();
    // exchange(0) ensures a timer id is killed once even if TimerProc clears it at the same time.
    if (const std::uint32_t id = timerId_.exchange(0))
        tessel::kernel::killThreadTimer(id);
    if (fastStartupLock_)
        tessel::kernel::semaphoreClose(fastStartupLock_);
    if (memoryMonitor_) {
        // The lowest and highest values seen by monitorMemory are kept in the registry, each cast
        // to 32 bits.
        registryWriteDword(u"Debug", u"WaterMark_Phys", static_cast<std::uint32_t>(watermarks_.availPhys));
        registryWriteDword(
            u"Debug", u"WaterMark_MemoryPage", static_cast<std::uint32_t>(watermarks_.availPageFile));
        registryWriteDword(
            u"Debug", u"WaterMark_MemoryVirtual", static_cast<std::uint32_t>(watermarks_.availVirtual));
        registryWriteDword(u"Debug", u"WaterMark_MemoryLoad", watermarks_.memoryLoad);
    }
}

void CWinTSClient::refuseStart(const std::u16string& message)
{
    winTSLog(kLogFailure, wideToUtf8(message));
    ShowHtmlNotification(message);
    QuitApplication();
    quitRequested_ = true;
}

void CWinTSClient::ResetConfiguration()
{
    // The folder the engine's file store uses, its default included.
    const CVXLString folder = platformFileStoreFolder();
    // Each file's phone path is mapped to a host path and unlinked. Files that cannot be mapped or
    // deleted are skipped silently, and only successful deletions are logged.
    for (const char* name : {"_vxl.reg", "vxlcfg.xml"}) {
        std::string host;
        if (!tessel::kernel::mapPhonePath(std::string(folder.c_str()) + "\\" + name, &host))
            continue;
        if (::unlink(host.c_str()) == 0)
            winTSLog(kLogInfo, std::string("ForceReset deleted ") + folder.c_str() + "\\" + name);
    }
}

void CWinTSClient::ConfigureEngine()
{
    const std::string info = phoneInfo();
    if (!info.empty())
        engine_.setConfigString(kCfgHttpUserAgent, info);

    std::u16string name;
    // Enumerates the value names under ClientConfig by index until the read fails, and applies
    // each one through OnConfigurationRequest.
    for (std::uint32_t index = 0; registryReadKey(u"ClientConfig", index, &name); ++index)
        OnConfigurationRequest(name);

    // An empty number means no cellular line or no address was read; startup is then refused.
    const std::string number = cellularNumber();
    if (!number.empty()) {
        engine_.setConfigString(kCfgUserIdentity, number);
        registryWrite(u"Debug", u"phone", tessel::kernel::utf8ToWide(number));
    } else {
        refuseStart(
            u"Tessel credentials could not be read (1).  Verify that your wireless connection is available.");
    }

    char16_t naiBuffer[kNaiCapacity] = {};
    std::string nai;
    if (WinTS_GetNAI(naiBuffer, kNaiCapacity)) {
        nai = wideToUtf8(naiBuffer);
        engine_.setConfigString(kCfgMobileEmail, nai);
        registryWrite(u"Debug", u"nai", naiBuffer);
    } else {
        refuseStart(
            u"Tessel credentials could not be read (2).  Verify that your wireless connection is available.");
    }

    // The default URI is built from the placeholder, the proxy password, the carrier proxy host
    // and port 80. A non-empty VXLCFG_PROXY_URI replaces it entirely.
    std::string proxy = std::string("http://") + kNaiPlaceholder + ":" + kProxyPassword + "@"
        + tessel::kernel::deviceFacts().carrierProxy + ":" + std::to_string(kProxyPort);
    std::u16string configured;
    if (registryRead(u"ClientConfig", u"VXLCFG_PROXY_URI", &configured) && !configured.empty())
        proxy = wideToUtf8(configured);
    if (proxy.find(kNaiPlaceholder) != std::string::npos) {
        const std::string placeholder = kNaiPlaceholder;
        for (std::size_t at = proxy.find(placeholder); at != std::string::npos;
             at = proxy.find(placeholder, at + nai.size()))
            proxy.replace(at, placeholder.size(), nai);
        engine_.setConfigString(kCfgProxyUri, proxy);
        registryWrite(u"Debug", u"proxy", tessel::kernel::utf8ToWide(proxy));
    }

    const std::string info2 = phoneInfo2();
    if (!info2.empty())
        engine_.setConfigString(kCfgDeviceModel, info2);
}

void CWinTSClient::OnConfigurationRequest(const std::u16string& name)
{
    // Scans every item id for the first one whose registry name matches. It returns after that
    // match even if the value could not be read, so the warning is logged only for names no item
    // knows.
    for (int item = kConfigItemFirst; item <= kConfigItemLast; ++item) {
        const CVXLConfigItemInfo* info = vxlConfigItemInfo(item);
        if (!info || !info->registryName || !equalsIgnoringCase(name, info->registryName))
            continue;
        // A value of the wrong kind leaves the engine's own setting.
        if (info->type == kConfigText) {
            std::u16string text;
            if (registryRead(u"ClientConfig", name, &text))
                engine_.setConfigString(item, wideToUtf8(text));
        } else {
            std::uint32_t number = 0;
            if (readConfigNumber(name, &number))
                engine_.setConfigNumber(item, number);
        }
        return;
    }
    winTSLog(kLogWarning, "Unknown Configuration Request: " + wideToUtf8(name));
}

bool CWinTSClient::createThread(bool suspended)
{
    // Starting suspended lets the caller register its window through SetWindow before run() steps
    // the engine and posts to it.
    return thread_.start(&CWinTSClient::entry, this, suspended);
}

void CWinTSClient::resume()
{
    thread_.resume();
}

bool CWinTSClient::join()
{
    return thread_.join();
}

std::uint32_t CWinTSClient::threadId() const
{
    // Posts target the queue that run() binds to the thread, so posts made before the thread runs
    // still reach it.
    return queue_->id();
}

bool CWinTSClient::postThreadMessage(std::uint32_t id, std::uint64_t wParam, std::int64_t lParam)
{
    return tessel::ui::postThreadMessage(threadId(), id, wParam, lParam);
}

void CWinTSClient::SetWindow(tessel::ui::WindowHandle window, std::uint32_t activityId,
    std::uint32_t shutdownId, std::uint32_t dontRunId)
{
    // post() sends the shutdown and don't-run ids to window_; RunEngineStep sends activityId_ with
    // each request pointer.
    activityId_ = activityId;
    shutdownId_ = shutdownId;
    dontRunId_ = dontRunId;
    window_ = window;
}

bool CWinTSClient::waitForFastStartup()
{
    // Without the lock (FastStartup off) there is nothing to wait for. Otherwise the lock is taken
    // once OnTimer has released it and then released again, so the count returns to one.
    if (!fastStartupLock_)
        return true;
    if (tessel::kernel::semaphoreWait(fastStartupLock_, kFastStartupWaitMs)
        != tessel::kernel::SemaphoreWait::Taken)
        return false;
    tessel::kernel::semaphoreRelease(fastStartupLock_, 1, nullptr);
    winTSLog(kLogTrace, "waitForFastStartup Semaphore Released");
    return true;
}

void CWinTSClient::ArmTimer(std::uint32_t ms)
{
    // kWaitForever means no timer at all; RunEngineStep uses it while a request is out.
    if (ms == kWaitForever || loopEnded_)
        return;
    // For example, 5000 with a LongRunInterval of 1000 arms a 1000 ms timer, and wait_ also
    // becomes 1000.
    ms = std::min(ms, longRunInterval_);
    wait_ = ms;
    if (const std::uint32_t old = timerId_.exchange(0))
        tessel::kernel::killThreadTimer(old);
    const std::uint32_t id = tessel::kernel::setThreadTimer(ms, &CWinTSClient::TimerProc, this);
    timerId_ = id;
}

void CWinTSClient::TimerProc(void* self, std::uint32_t timerId)
{
    auto* client = static_cast<CWinTSClient*>(self);
    // The timer is one-shot: it kills itself. It clears timerId_ only if timerId_ still holds this
    // id, so a newer timer's id stays.
    tessel::kernel::killThreadTimer(timerId);
    std::uint32_t expected = timerId;
    client->timerId_.compare_exchange_strong(expected, 0);
    // At most one timer message is queued at a time; the flag is cleared again if the post fails,
    // so a later timer can try.
    if (client->timerEventPending_.exchange(true))
        return;
    if (!client->postThreadMessage(tessel::ui::kWmTimer, CWinTSClient::kTimerId, 0))
        client->timerEventPending_ = false;
}

int CWinTSClient::GlobalMenuId(const std::u16string& name)
{
    for (const GlobalMenu& menu : kGlobalMenus) {
        if (equalsIgnoringCase(name, menu.name))
            return menu.id;
    }
    winTSLog(kLogWarning, "Global Menu not supported: " + wideToUtf8(name));
    return kNoGlobalMenu;
}

void CWinTSClient::SelectGlobalMenu(const std::u16string& name, const std::u16string& value)
{
    menuId_ = GlobalMenuId(name);
    menuValue_ = value;
    menuName_ = name;
}

CGlobalMenuList* CWinTSClient::GetCoolSites()
{
    // Waits as long as it takes: this runs on the user-interface thread,
    // which holds the lock already while it dispatches.
    lock_.lock(kWaitForever);
    CGlobalMenuList* menu = engine_.buildGlobalMenu(menuId_);
    lock_.unlock();
    return menu;
}

void CWinTSClient::RunGlobalMenuOption(
    const std::u16string& name, std::uint32_t index, const std::u16string& value)
{
    SelectGlobalMenu(name, value);
    CGlobalMenuList* menu = GetCoolSites();
    // An index at or past the entry count is rejected; with 3 entries, index 3 fails because 3 <
    // 4. The timer is still armed so the engine keeps stepping.
    if (!menu || menu->getEntryCount() < index + 1) {
        winTSAssert(
            "Global Menu Option " + std::to_string(index) + " of " + wideToUtf8(name) + " is not there");
        ArmTimer(1);
        return;
    }
    for (std::uint32_t i = 0; i < menu->getEntryCount(); ++i) {
        const CGlobalMenuEntry* entry = menu->entryAt(i);
        winTSLog(kLogTrace,
            "Global Menu Option " + std::to_string(i) + ": " + std::to_string(entry->getMenuEntryType())
                + ": " + entry->caption().c_str());
    }
    CGlobalMenuEntry* entry = menu->entryAt(index);
    const std::int32_t type = entry->getMenuEntryType();
    // Only a selected-media entry takes the value. Plain and cool-site entries pass quietly, and
    // any other type is reported but still runs.
    if (type == kMenuEntrySelectedMedia) {
        // The chosen file goes with the entry, as a file from the phone.
        if (!value.empty())
            menu->setSelectedMedia(wideToUtf8(value).c_str(), 1);
    } else if (type != kMenuEntryPlain && type != kMenuEntryCoolSite) {
        winTSAssert("menuEntry->getMenuEntryType(): " + std::to_string(type));
    }
    winTSLog(kLogInfo,
        "Global Menu Option " + std::to_string(index) + " of " + wideToUtf8(name)
            + " runs: " + entry->caption().c_str());
    menu->runEntry(entry);
    // Steps the engine soon after the entry runs.
    ArmTimer(1);
}

void CWinTSClient::entry(void* self)
{
    static_cast<CWinTSClient*>(self)->run();
}

void CWinTSClient::run()
{
    // Binds the queue to this thread before getMessage reads from it.
    queue_->bind();
    winTSLog(kLogTrace, "InitInstance");
    if (!sockets_.start())
        winTSLog(
            kLogFailure, "the socket waker did not start: the engine sees its sockets only on its timer");
    ArmTimer(1);
    tessel::ui::Message message;
    while (tessel::ui::getMessage(&message)) {
        // Only thread messages, with no window, are handled here.
        if (message.window != 0)
            continue;
        switch (message.id) {
        case tessel::ui::kWmTimer:
            OnTimer();
            break;
        case kMsgReleaseLayout:
            OnReleaseLayoutRequest(message);
            break;
        case kMsgShutdown:
            OnShutdownRequest(message);
            break;
        case kMsgDeactivate:
            OnDeactivateRequest(message);
            break;
        case kMsgActivate:
            OnActivateRequest(message);
            break;
        case kMsgSocketsReady:
            OnSocketsReady(message);
            break;
        default:
            break;
        }
    }
    // Once the loop ends, loopEnded_ makes ArmTimer and OnSocketsReady do nothing, and the timer
    // is killed before the queue closes.
    sockets_.stop();
    loopEnded_ = true;
    if (const std::uint32_t id = timerId_.exchange(0))
        tessel::kernel::killThreadTimer(id);
    queue_->close();
    winTSLog(kLogTrace, "ExitInstance");
}

void CWinTSClient::OnTimer()
{
    // The flag is cleared first so a timer armed during this pass can queue its message.
    timerEventPending_ = false;
    // While a request is out, the engine is not stepped; RequestTaken or WindowGone arms the timer
    // again.
    if (wait_ == kWaitForever || loopEnded_ || holdForRequest())
        return;
    if (!lock_.lock(lockWaitMs_)) {
        winTSAssert("OnTimer: the engine lock was not taken in time; trying again");
        ArmTimer(kLockRetryMs);
        return;
    }
    // Steps run back to back while the engine asks for no wait. After tightLoopLimit_ such steps,
    // kTightLoopWaitMs is forced; for example, with a limit of 5 and always 0, the loop stops
    // after 5 steps. Until fast startup completes, steps go on regardless of wait_, until a wait
    // above kFastStartupDoneWaitMs marks it complete.
    for (std::uint32_t steps = 0;;) {
        RunEngineStep();
        if (!fastStartupDone_ && wait_ > kFastStartupDoneWaitMs) {
            winTSLog(kLogInfo, "FAST STARTUP COMPLETE");
            fastStartupDone_ = true;
            if (fastStartupLock_)
                tessel::kernel::semaphoreRelease(fastStartupLock_, 1, nullptr);
        }
        ++steps;
        if (wait_ == 0) {
            if (steps >= tightLoopLimit_)
                wait_ = kTightLoopWaitMs;
            if (wait_ == 0)
                continue;
        }
        if (!fastStartupDone_)
            continue;
        break;
    }
    // The watched sockets are read while the engine lock is still held.
    PublishSockets();
    lock_.unlock();
    // After a request is posted, wait_ is kWaitForever, so no timer is armed.
    ArmTimer(wait_);
}

// Returns true when this step posted no request.
bool CWinTSClient::RunEngineStep()
{
    bool posted = false;
    stepStart_ = tessel::kernel::tickCount();
    runStatus_ = engine_.tick();
    if (heartbeat_)
        heartbeatRed_ = !heartbeatRed_;
    if (memoryMonitor_)
        monitorMemory();
    switch (runStatus_) {
    case kStatusWorkLeft:
    case kStatusIdle:
        wait_ = engine_.getWaitTime();
        if (engine_.hasUIRequest()) {
            CVXLUIRequest* request = engine_.popUIRequest();
            if (request) {
                winTSLog(kLogTrace, std::string("Request ") + request->kindName());
                // The request pointer travels as the message's wParam and comes back to
                // RequestTaken, RequestForwarded and endHandOff as the hand-off key.
                const auto handed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(request));
                tessel::ui::WindowHandle window;
                {
                    // Read under the lock, so a window that goes meanwhile
                    // has either been replaced or hears of this request.
                    std::lock_guard<std::mutex> hold(handOff_);
                    window = window_;
                    requestOut_ = handed;
                    requestWindow_ = window;
                }
                // If no window takes the post, the hand-off is ended at once so holdForRequest
                // does not block the timer.
                if (!postTo(window, activityId_, handed))
                    endHandOff(handed);
                wait_ = kWaitForever;
                posted = true;
            }
        }
        break;
    case kStatusFatal:
        // A fatal status starts a shutdown and keeps stepping at the engine's wait time until it
        // terminates.
        fatalErrorCode_ = engine_.getErrorCode();
        winTSLog(kLogFailure, "FATAL_ERROR " + std::to_string(fatalErrorCode_));
        engine_.requestShutdown();
        wait_ = engine_.getWaitTime();
        break;
    case kStatusTerminated:
        winTSLog(kLogInfo, "....Terminated....");
        wait_ = kWaitForever;
        // Tells the window the engine has ended and quits this thread's loop.
        engineEnded_ = true;
        post(shutdownId_, 0);
        endLoop();
        break;
    default:
        // Shut down and keep stepping until the engine has ended: without a
        // timer the engine would never get there.
        winTSLog(kLogFailure, "Unknown mRunStatus " + std::to_string(runStatus_));
        engine_.requestShutdown();
        wait_ = engine_.getWaitTime();
        break;
    }
    // During shutdown, a wait of kSillyShutdownWaitMs or more ends the loop as if the engine had
    // terminated.
    if (shuttingDown_ && !posted && runStatus_ != kStatusTerminated && wait_ >= kSillyShutdownWaitMs) {
        winTSLog(kLogWarning, "Silly wait during shutdown");
        engineEnded_ = true;
        post(shutdownId_, 0);
        endLoop();
        wait_ = kWaitForever;
    }
    // A long idle wait tells the window through dontRunId_.
    if (!posted && wait_ >= kLongIdleWaitMs)
        post(dontRunId_, 0);
    return !posted;
}

void CWinTSClient::endLoop()
{
    tessel::ui::postQuitMessage(0);
}

void CWinTSClient::post(std::uint32_t id, std::uint64_t wParam)
{
    postTo(window_, id, wParam);
}

bool CWinTSClient::postTo(tessel::ui::WindowHandle window, std::uint32_t id, std::uint64_t wParam)
{
    // A zero handle counts as a failure without any post being tried.
    if (window != 0 && tessel::ui::postMessage(window, id, wParam, 0))
        return true;
    winTSLog(kLogFailure, "no window took message " + std::to_string(id));
    return false;
}

bool CWinTSClient::holdForRequest()
{
    std::lock_guard<std::mutex> hold(handOff_);
    return requestOut_ != 0;
}

bool CWinTSClient::endHandOff(std::uint64_t request)
{
    std::lock_guard<std::mutex> hold(handOff_);
    // Only the outstanding request's key clears the hand-off, so a late call for an earlier
    // request cannot clear a newer one.
    if (requestOut_ == 0 || requestOut_ != request)
        return false;
    requestOut_ = 0;
    requestWindow_ = 0;
    return true;
}

// The engine's timer stopped when the request went out: the take starts it
// again, or a due retry or save would wait for the user interface's next
// kick, which a covered screen's release gives only once a key ends the
// screen above it.
void CWinTSClient::RequestTaken(std::uint64_t request)
{
    if (endHandOff(request))
        ArmTimer(1);
}

void CWinTSClient::RequestForwarded(std::uint64_t request, tessel::ui::WindowHandle window)
{
    std::lock_guard<std::mutex> hold(handOff_);
    // Records the dialog that now holds the request, so WindowGone matches the window that
    // actually has it.
    if (requestOut_ != 0 && requestOut_ == request)
        requestWindow_ = window;
}

void CWinTSClient::WindowGone(tessel::ui::WindowHandle window, tessel::ui::WindowHandle successor)
{
    std::uint64_t request = 0;
    CVXLLayout* unshown = nullptr;
    {
        std::lock_guard<std::mutex> hold(handOff_);
        // The registered window is replaced by its successor, which may be 0.
        if (window != 0 && window_ == window)
            window_ = successor;
        if (window != 0 && requestWindow_ == window) {
            request = requestOut_;
            // Read while the request is held: the engine frees it once it steps.
            const auto* asked = reinterpret_cast<const CVXLUIRequest*>(static_cast<std::uintptr_t>(request));
            // The layout is read under handOff_, before endHandOff lets the next step free the
            // request.
            if (asked && (asked->kind() == kUIRequestNewLayout || asked->kind() == kUIRequestReplaceLayout))
                unshown = asked->layout();
        }
    }
    if (request == 0)
        return;
    winTSLog(kLogWarning, "the window went before it took its screen request; the engine goes on");
    // The request was handed over, so its next step frees it and goes on.
    endHandOff(request);
    // A screen no window will show is released, as one the window has no
    // room for: its job would wait on it for good, and take no launch.
    if (unshown)
        postThreadMessage(kMsgReleaseLayout, reinterpret_cast<std::uintptr_t>(unshown), 0);
    ArmTimer(1);
}

void CWinTSClient::monitorMemory()
{
    const tessel::kernel::MemoryStatus now = tessel::kernel::memoryStatus();
    // Computes start minus current, in signed arithmetic, shifted to kilobytes. For example, 8 MB
    // at start and 6 MB now give 2048.
    auto usedKb = [](std::uint64_t start, std::uint64_t current) {
        return static_cast<long long>(
            (static_cast<std::int64_t>(start) - static_cast<std::int64_t>(current)) >> 10);
    };
    // Each resource is logged only at a new low (or at a new high for the load), so each alert
    // marks a new extreme.
    if (now.availPageFile < watermarks_.availPageFile) {
        winTSLog(kLogInfo,
            "MEMORY ALERT: Page File "
                + std::to_string(usedKb(memoryAtStart_.availPageFile, now.availPageFile)) + "K ");
        watermarks_.availPageFile = now.availPageFile;
    }
    if (now.availPhys < watermarks_.availPhys) {
        winTSLog(kLogInfo,
            "MEMORY ALERT: Physical " + std::to_string(usedKb(memoryAtStart_.availPhys, now.availPhys))
                + "K");
        watermarks_.availPhys = now.availPhys;
    }
    if (now.availVirtual < watermarks_.availVirtual) {
        winTSLog(kLogInfo,
            "MEMORY ALERT: Virtual " + std::to_string(usedKb(memoryAtStart_.availVirtual, now.availVirtual))
                + "K");
        watermarks_.availVirtual = now.availVirtual;
    }
    if (now.memoryLoad > watermarks_.memoryLoad) {
        winTSLog(kLogInfo, "MEMORY ALERT: dwMemoryLoad " + std::to_string(now.memoryLoad));
        watermarks_.memoryLoad = now.memoryLoad;
    }
}

// Takes the engine lock for a thread message; when the wait runs out the
// message is posted again rather than handled unlocked.
bool CWinTSClient::lockEngine(const tessel::ui::Message& message)
{
    if (lock_.lock(lockWaitMs_))
        return true;
    winTSAssert("thread message " + std::to_string(message.id)
        + ": the engine lock was not taken in time; posted again");
    // Reposted to its own queue for a later try; no retry limit is kept.
    postThreadMessage(message.id, message.wParam, message.lParam);
    return false;
}

void CWinTSClient::OnReleaseLayoutRequest(const tessel::ui::Message& message)
{
    winTSLog(kLogTrace, "OnReleaseLayoutRequest");
    if (!lockEngine(message))
        return;
    // wParam carries the layout pointer posted with the message, for example by WindowGone.
    engine_.releaseLayout(reinterpret_cast<CVXLLayout*>(static_cast<std::uintptr_t>(message.wParam)));
    lock_.unlock();
    ArmTimer(1);
}

void CWinTSClient::OnShutdownRequest(const tessel::ui::Message& message)
{
    winTSLog(kLogTrace, "OnShutdownRequest");
    if (!lockEngine(message))
        return;
    engine_.requestShutdown();
    lock_.unlock();
    // Set after the shutdown request, so RunEngineStep's check for long waits during shutdown
    // applies from the next step on.
    shuttingDown_ = true;
    ArmTimer(1);
}

void CWinTSClient::OnDeactivateRequest(const tessel::ui::Message& message)
{
    winTSLog(kLogTrace, "OnDeactivateRequest");
    if (!lockEngine(message))
        return;
    engine_.requestSuspend(static_cast<int>(message.wParam));
    lock_.unlock();
    ArmTimer(1);
}

void CWinTSClient::OnActivateRequest(const tessel::ui::Message& message)
{
    winTSLog(kLogTrace, "OnActivateRequest");
    if (!lockEngine(message))
        return;
    engine_.requestResume(static_cast<int>(message.wParam));
    lock_.unlock();
    ArmTimer(1);
}

// The connections whose sockets are ready are told (their jobs get their
// wake-ups) and the engine runs; while a screen request is out the engine
// waits for the user interface, which runs it once it has the request.
void CWinTSClient::OnSocketsReady(const tessel::ui::Message& message)
{
    if (loopEnded_ || !lockEngine(message))
        return;
    CVXLPlatformConnection::waitForSockets(0);
    // While a request is out, the timer stays off, so the sockets are published here to keep the
    // watcher current. Otherwise the timer's pass publishes them after stepping.
    const bool run = !holdForRequest();
    if (!run)
        PublishSockets();
    lock_.unlock();
    if (run)
        ArmTimer(1);
}

void CWinTSClient::PublishSockets()
{
    // Room for two watches per connection; watchedSockets fills at most that many and returns the
    // count publish uses.
    tessel::sockets::SocketWatch watches[2 * CVXLPlatformConnection::kMaxWatching];
    sockets_.publish(
        watches, CVXLPlatformConnection::watchedSockets(watches, 2 * CVXLPlatformConnection::kMaxWatching));
}
