#pragma once

#include "ui/WinTSBase.h"
#include "ui/WinTSTransfer.h"

#include <string>

// The icon of one menu-list entry on its way from the engine: at its end it
// writes the bytes to a support file named after the icon, records that
// file under section MenuIcons, tells the window it was made for (when
// one was named) and deletes itself. The cache does not depend on the
// window: the transfer may end after the window has gone, and a window
// that was told nothing shows the icon from its next list build on.
class CWinTSLayoutMenuListTransfer : public CWinTSTransfer {
public:
    // Posted to the window at the end: wParam the entry's position, lParam
    // 1 when the icon was cached, 0 when it did not come whole.
    static constexpr std::uint32_t kIconEnded = 0x8016;

    CWinTSLayoutMenuListTransfer(int entry, const std::u16string& iconName);

    void setWindow(tessel::ui::WindowHandle window) { window_ = window; }

    // The MenuIcons name of an icon link: the part after its last "/" or
    // "\"; empty (refused) when that is empty, "." or "..", or holds other
    // than letters, digits, "-", "_" and ".".
    static std::u16string iconFileName(const std::u16string& link);
    // Whether the path is a file this cache made for the icon name: a
    // support file "<folder>\WTS<n>_<name>". Only such a file is deleted.
    static bool isCachedIconFile(const std::u16string& path, const std::u16string& iconName);

protected:
    void onEnded() override;

private:
    // Writes the icon's file and records it; false when nothing was kept.
    bool cache();

    CWinTSBase base_;
    tessel::ui::WindowHandle window_ = 0;
};
