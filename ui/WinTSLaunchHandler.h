#pragma once

#include <cstdint>
#include <string>

class CWinTSClient;
class CWinTSDlg;

// Takes the main dialog's launch requests (section Compose of the registry,
// announced by kMsgLaunch): the phone's SMS composer, a compose or
// post-to-service flow, or the configuration menu. What it used is cleared
// so that a later launch does not repeat it, and the launch that posted the
// request is woken once the request is taken.
class CWinTSLaunchHandler {
public:
    static constexpr std::uint32_t kSmsComposerDelayMs = 1500;
    static constexpr std::uint32_t kLaunchCompose = 0x8002;
    static constexpr std::uint32_t kLaunchPostToService = 0x8003;

    CWinTSLaunchHandler(CWinTSDlg& dialog, CWinTSClient& client);
    CWinTSLaunchHandler(const CWinTSLaunchHandler&) = delete;
    CWinTSLaunchHandler& operator=(const CWinTSLaunchHandler&) = delete;

    void OnLaunchCommand();
    // The kind of the last launch (kLaunchCompose, kLaunchPostToService;
    // 0 before any), for the screens that depend on it.
    static std::uint32_t launchKind();

    // PostToService's file picker runs (its owner is the dialog); a close
    // meanwhile ends it and waits for its run to return.
    bool picking() const { return picking_; }
    // Ends the picker, as by its cancel.
    void endPicker();
    // Ends the picker; the dialog closes once the picker's run has returned.
    void closeAfterPicker();

private:
    void OpenSmsComposer(const std::u16string& messageClass);
    void PostToService(std::u16string media);
    // The media path when it stays inside the device root; else empty, logged.
    static std::u16string usableMedia(const std::u16string& path);

    CWinTSDlg& dialog_;
    CWinTSClient& client_;
    bool picking_ = false;
    bool closeAfterPicker_ = false;
};
