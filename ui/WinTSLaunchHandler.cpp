/*
 * Acts on a launch request left in the registry's launch section. OnLaunchCommand reads the class,
 * the media and the exit command, clears what it uses, and routes the request to the SMS composer,
 * a compose run, the configuration menu or a post to the service. Media paths are kept only when
 * they map inside the device root. Posting without media opens a file picker modally; a close
 * arriving meanwhile sets closeAfterPicker_ and ends the picker, and the dialog then closes once
 * the picker returns, provided its window still exists. The launch that posted the request is
 * woken once through LaunchTake.
 */
#include "ui/WinTSLaunchHandler.h"

#include "platform/kernel/Clock.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/kernel/WakeListener.h"
#include "platform/mapi/MailCompose.h"
#include "platform/shell/FilePicker.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/WindowSystem.h"
#include "ui/LaunchRequest.h"
#include "ui/WinTSClient.h"
#include "ui/WinTSDlg.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"

#include <atomic>
#include <cstdio>
#include <string>

using tessel::kernel::wideToUtf8;

namespace {

constexpr const char16_t* kPickerTitle = u"Select Image to Post";
constexpr std::uint32_t kPickerExFlags = 0x30002;

// The kind of the most recent compose or post launch. It stays 0 until one of those runs, and an
// SMS or configuration launch leaves it unchanged.
std::atomic<std::uint32_t> gLaunchKind {0};

std::u16string trimmed(const std::u16string& text)
{
    // Only space, tab, CR and LF are trimmed, from both ends. For example, "  Sms\r\n" gives
    // "Sms", and an all-blank value gives an empty string.
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool sameIgnoringCase(const std::u16string& a, const char16_t* b)
{
    // Both sides are converted to UTF-8 and compared with case ignored for ASCII letters only.
    return tessel::kernel::equalsIgnoringAsciiCase(wideToUtf8(a), wideToUtf8(b));
}

std::u16string launchValue(const char16_t* name)
{
    std::u16string text;
    registryRead(kLaunchSection, name, &text);
    return text;
}

void clearLaunchValue(const char16_t* name)
{
    // A value is cleared by writing an empty string, not by deleting it.
    registryWrite(kLaunchSection, name, u"");
}

// The launch that posted a request waits, holding its values, until the
// program has taken it: read it and acted on it, or opened the screen that
// does. Woken once, by now() or at the end of the scope; nothing of the
// dialog is touched, which a screen's run may have deleted.
class LaunchTake {
public:
    LaunchTake() = default;
    LaunchTake(const LaunchTake&) = delete;
    LaunchTake& operator=(const LaunchTake&) = delete;
    ~LaunchTake() { now(); }

    // The first call sends the wake; later calls and the destructor do nothing. The log line
    // depends on what sendWake returned.
    void now()
    {
        if (done_)
            return;
        done_ = true;
        winTSLog(kLogTrace,
            tessel::kernel::sendWake(kLaunchTakenWake) ? "Launch taken" : "Launch taken; nobody waits");
    }

private:
    bool done_ = false;
};

} // namespace

std::uint32_t CWinTSLaunchHandler::launchKind()
{
    return gLaunchKind;
}

CWinTSLaunchHandler::CWinTSLaunchHandler(CWinTSDlg& dialog, CWinTSClient& client)
    : dialog_(dialog)
    , client_(client)
{
}

void CWinTSLaunchHandler::OnLaunchCommand()
{
    winTSLog(kLogInfo, "OnLaunchCommand");
    // Declared first, so the waiting launch is woken on every return path, at the latest when this
    // function ends.
    LaunchTake take;
    std::u16string messageClass = launchValue(kLaunchClass);
    std::u16string media = launchValue(kLaunchMedia);
    // The exit command is taken and cleared for every class, even one that is then ignored.
    dialog_.setExitCommand(launchValue(kLaunchExitCommand));
    clearLaunchValue(kLaunchExitCommand);
    messageClass = trimmed(messageClass);
    media = trimmed(media);

    if (sameIgnoringCase(messageClass, kLaunchClassSms)) {
        OpenSmsComposer(messageClass);
    } else if (sameIgnoringCase(messageClass, kLaunchClassTessel)) {
        gLaunchKind = kLaunchCompose;
        // Media is cleared from the registry only for a compose launch that has some. A path
        // outside the device root then becomes empty, and the launch falls back to a plain
        // message.
        if (!media.empty()) {
            clearLaunchValue(kLaunchMedia);
            media = usableMedia(media);
        }
        if (!media.empty())
            client_.RunGlobalMenuOption(u"CAPTURE_OPTIONS", 0, media);
        else
            client_.RunGlobalMenuOption(u"SEND_MESSAGE_GENERIC", 0, u"");
    } else if (sameIgnoringCase(messageClass, kLaunchClassPost)) {
        const std::u16string to = launchValue(kLaunchTo);
        // The configuration menu and the file picker run modally here.
        if (to == kLaunchConfigure) {
            // The waiter is woken before the modal menu starts, so the posting launch does not
            // wait for the whole menu.
            take.now();
            dialog_.LaunchToConfigure();
        } else if (to.empty()) {
            // With media, the take waits until the service option has run. Without media the
            // picker comes next, so the waiter is released first.
            if (media.empty())
                take.now();
            PostToService(media);
        }
    } else if (!messageClass.empty()) {
        // Any other non-empty class is only logged; an empty class does nothing.
        winTSLog(kLogInfo, "a launch of class " + wideToUtf8(messageClass) + " is ignored");
    }
}

void CWinTSLaunchHandler::OpenSmsComposer(const std::u16string& messageClass)
{
    const std::u16string to = launchValue(kLaunchTo);
    std::u16string subject = launchValue(kLaunchSubject);
    std::u16string oldSubject;
    // The old subject is the fallback when the launch gives none, and it is cleared only when it
    // was present.
    const bool hasOldSubject = registryRead(kLaunchSection, kLaunchOldSubject, &oldSubject);
    if (subject.empty())
        subject = oldSubject;
    const std::u16string body = launchValue(kLaunchText);
    for (const char16_t* name : {kLaunchClass, kLaunchMedia, kLaunchTo, kLaunchSubject, kLaunchText})
        clearLaunchValue(name);
    if (hasOldSubject)
        clearLaunchValue(kLaunchOldSubject);
    // The phone's composer comes up once the program's own screen has gone.
    tessel::kernel::sleepMs(kSmsComposerDelayMs);
    tessel::mapi::ComposeFields fields;
    fields.to = wideToUtf8(to);
    fields.subject = wideToUtf8(subject);
    fields.body = wideToUtf8(body);
    fields.account = "SMS";
    fields.messageClass = wideToUtf8(messageClass);
    // A non-zero result is logged in hex; the dialog closes either way.
    if (const std::uint32_t result = tessel::mapi::mailComposeMessage(fields)) {
        char line[64];
        std::snprintf(line, sizeof line, "SMS Composer Failure %x\n", result);
        winTSLog(kLogWarning, line);
    }
    dialog_.OnClose();
}

void CWinTSLaunchHandler::PostToService(std::u16string media)
{
    gLaunchKind = kLaunchPostToService;
    if (media.empty()) {
        std::u16string filter;
        std::u16string title;
        registryRead(u"UIConfig", u"MediaFilter", &filter);
        registryRead(u"UIConfig", u"PostMediaTitle", &title);
        tessel::shell::OpenFileNameEx picker;
        picker.owner = dialog_.handle();
        // The name and the pattern are each followed by a NUL character; filterIndex 1 selects
        // this first pair.
        picker.filter = std::u16string(u"Tessel Files") + u'\0' + filter + u'\0';
        picker.filterIndex = 1;
        picker.title = kPickerTitle;
        picker.exFlags = kPickerExFlags;
        // While picking_ is set, a close must go through closeAfterPicker.
        picking_ = true;
        // The handle is copied before the run, because this object may be deleted during it.
        const tessel::ui::WindowHandle self = dialog_.handle();
        const bool chosen = tessel::shell::getOpenFileNameEx(&picker);
        // The picker's loop may have destroyed the dialog's window, and the
        // hub may have deleted the dialog and this with it: nothing is
        // touched then.
        if (!tessel::ui::windowFromHandle(self))
            return;
        picking_ = false;
        if (closeAfterPicker_) {
            // A close (a launch's exit, the engine's return to its menu)
            // ended the picker: the dialog closes now that its run is over.
            closeAfterPicker_ = false;
            dialog_.OnClose();
            return;
        }
        if (chosen)
            media = picker.file;
    }
    if (media.empty())
        return;
    // Cleared before validation, so an unusable path is not offered again by a later launch.
    clearLaunchValue(kLaunchMedia);
    media = usableMedia(media);
    if (!media.empty())
        client_.RunGlobalMenuOption(u"CAPTURE_OPTIONS", 4, media);
}

void CWinTSLaunchHandler::endPicker()
{
    const auto self = tessel::ui::MessageQueue::current();
    // Every top-level window on the calling thread's queue is checked. Only list pickers owned by
    // this dialog and still in their modal run are ended, with -1.
    for (const tessel::ui::TopLevelEntry& entry : tessel::ui::topLevelEntries()) {
        if (tessel::ui::windowQueue(entry.handle) != self)
            continue;
        auto* picker
            = dynamic_cast<tessel::ui::ListPickerDialog*>(tessel::ui::windowFromHandle(entry.handle));
        if (picker && picker->owner() == &dialog_ && picker->inModalRun())
            picker->endDialog(-1);
    }
}

std::u16string CWinTSLaunchHandler::usableMedia(const std::u16string& path)
{
    std::string host;
    // mapPhonePath fails for a path that would leave the device root. On success the phone path
    // itself is returned unchanged, not the host path.
    if (tessel::kernel::mapPhonePath(wideToUtf8(path), &host))
        return path;
    winTSLog(kLogWarning,
        "a launch's media path that would leave the device root is ignored: " + wideToUtf8(path));
    return u"";
}

void CWinTSLaunchHandler::closeAfterPicker()
{
    // The flag is set first, so it is already in place when PostToService's picker run returns.
    closeAfterPicker_ = true;
    endPicker();
}
