/*
 * Reads the start screen's shortcuts from shortcuts.conf under the device root, keeps one
 * selected, and starts the selected shortcut's program as a detached process. load rebuilds the
 * list and sends the selection back to the first row when it falls past the new end. move clamps
 * the selection inside the list, and lines renders the list as text with the selected row starred.
 */
#include "platform/ui/HomeScreen.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/Process.h"

#include <fstream>
#include <sstream>

namespace tessel::ui {

void HomeScreen::load()
{
    shortcuts_.clear();
    std::ifstream file(kernel::deviceRoot() + "/shortcuts.conf");
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // A line is label|program|words. Both bars are needed, and the label and the program must
        // be non-empty. For example "Mail|/bin/mail|-i inbox" gives label Mail, program /bin/mail
        // and words {-i, inbox}; words split on whitespace.
        std::size_t bar1 = line.find('|');
        std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos || bar1 == 0 || bar2 == bar1 + 1) {
            kernel::appendDeviceLog(
                "home", "shortcuts.conf line " + std::to_string(number) + " skipped: " + line);
            continue;
        }
        Shortcut shortcut {line.substr(0, bar1), line.substr(bar1 + 1, bar2 - bar1 - 1), {}};
        std::istringstream words(line.substr(bar2 + 1));
        for (std::string word; words >> word;)
            shortcut.words.push_back(word);
        shortcuts_.push_back(std::move(shortcut));
    }
    if (selected_ >= static_cast<int>(shortcuts_.size()))
        selected_ = 0;
}

void HomeScreen::move(int delta)
{
    const int count = static_cast<int>(shortcuts_.size());
    // Clamped, not wrapped: on row 2 of 3, move(5) stays on row 2. With no shortcuts the selection
    // is left untouched.
    if (count > 0)
        selected_ = std::min(count - 1, std::max(0, selected_ + delta));
}

int HomeScreen::startSelected()
{
    if (selected_ < 0 || selected_ >= static_cast<int>(shortcuts_.size()))
        return -1;
    const Shortcut& shortcut = shortcuts_[selected_];
    // Started on its own, as the phone's shell starts a program: nothing is
    // left here to wait for once it ends.
    int pid = kernel::startDetachedProcess(shortcut.program, shortcut.words);
    kernel::appendDeviceLog("home", "started " + shortcut.label + (pid > 0 ? "" : " failed"));
    return pid;
}

std::vector<std::string> HomeScreen::lines() const
{
    std::vector<std::string> lines {"== Start =="};
    for (int i = 0; i < static_cast<int>(shortcuts_.size()); ++i)
        lines.push_back((i == selected_ ? "* " : "  ") + shortcuts_[i].label);
    if (shortcuts_.empty())
        lines.push_back("(no shortcuts)");
    return lines;
}

} // namespace tessel::ui
