/*
 * Carries out the shell's execute call. shellExecuteEx converts the record's texts to UTF-8 and
 * builds one log line from them. When the browser program is named, a web address goes to the
 * desktop opener; otherwise the named file is started with its parameters split at blanks, kept
 * for the caller or detached as the mask asks. The line, with its outcome appended, always goes to
 * the device log.
 */
#include "platform/shell/ShellExecute.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/TextCodec.h"

#include <cstdlib>
#include <vector>

namespace tessel::shell {

namespace {

// A slash is never a byte of a longer UTF-8 sequence, so swapping bytes changes only separators.
std::string phoneStyle(const std::u16string& path)
{
    std::string text = kernel::wideToUtf8(path);
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

// One call, one log line, whatever the texts hold.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Runs of spaces and tabs separate words and quotes mean nothing: a  "b c" gives a, "b and c".
std::vector<std::string> splitAtBlanks(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

bool isWebAddress(const std::string& text)
{
    // rfind at position 0 tests only the prefix, and the scheme must be written in lower case.
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

bool displayPresent()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// The browser's part of the log line: a web address is shown by the
// desktop's opener when there is a desktop.
std::string openInBrowser(const std::string& parameters)
{
    // Returns only the log suffix; the caller counts the browser call as done either way.
    if (!isWebAddress(parameters) || !displayPresent())
        return " -> browser, recorded";
    return kernel::startDetachedHostProgram(kDesktopOpener, {parameters}) > 0
        ? std::string(" -> browser, opened with ") + kDesktopOpener
        : std::string(" -> browser, recorded; ") + kDesktopOpener + " not started";
}

} // namespace

bool shellExecuteEx(ShellExecuteInfo* info)
{
    if (!info)
        return false;
    const std::string file = phoneStyle(info->file);
    const std::string parameters = kernel::wideToUtf8(info->parameters);
    std::string line = "file=" + oneLine(file) + " parameters=" + oneLine(parameters)
        + " verb=" + oneLine(kernel::wideToUtf8(info->verb)) + " show=" + std::to_string(info->show);
    bool ok = false;
    // A record of the wrong size is refused but still logged, with the texts already read from it.
    if (info->size != kShellExecuteInfoSize) {
        line += " -> refused: record size " + std::to_string(info->size);
    } else if (kernel::equalsIgnoringAsciiCase(file, kBrowserProgram)) {
        ok = true;
        line += openInBrowser(parameters);
    } else {
        // Only a caller that takes the process waits for it; any other start
        // is detached, or each program that ends stays the caller's zombie.
        const bool keep = (info->mask & kSeeMaskNoCloseProcess) != 0;
        const int pid = keep ? kernel::startProcess(file, splitAtBlanks(parameters))
                             : kernel::startDetachedProcess(file, splitAtBlanks(parameters));
        ok = pid > 0;
        line += ok ? " -> started" : " -> not started: no program of the device";
        // The pid is handed out only when the caller asked to keep the process; otherwise process
        // stays as given.
        if (ok && keep)
            info->process = pid;
    }
    kernel::appendDeviceLog("shellexec", line);
    return ok;
}

} // namespace tessel::shell
