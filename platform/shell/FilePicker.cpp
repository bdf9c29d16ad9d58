/*
 * Lets a program pick one file below a phone folder. getOpenFileNameEx normalises the start folder
 * and turns the filter text and index into name patterns with filterPatterns. pickerFiles then
 * walks the mapped host folder recursively and keeps regular files whose names match a pattern,
 * whose path parts are all phone names and whose resolved targets stay inside the device root. The
 * sorted paths are shown relative to the folder in a list picker. The chosen path and its bare
 * name are copied out only when both fit the caller's capacities.
 */
#include "platform/shell/FilePicker.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tessel::shell {

namespace fs = std::filesystem;

namespace {

// Folds only A to Z, so pattern matching ignores case for ASCII letters alone and compares every
// other character exactly.
char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Pairs the converter's bytes low byte first into UTF-16 units; a trailing odd byte is dropped.
std::u16string widen(const std::string& utf8)
{
    const std::string bytes = kernel::utf8ToUtf16Bytes(utf8);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(
            static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return text;
}

// A phone path carries a name in UTF-8 without "\": the path of any other
// would name no file, or another one.
bool phoneName(const std::string& name)
{
    return name.find('\\') == std::string::npos && kernel::wideToUtf8(widen(name)) == name;
}

// An empty folder becomes kDefaultPickerFolder; slashes become backslashes, trailing ones go and
// one leading one is ensured, so "Docs/" and "\Docs\" both give "\Docs", and a bare "\" stays "\".
std::u16string normalisedFolder(const std::u16string& folder)
{
    std::u16string path = folder.empty() ? kDefaultPickerFolder : folder;
    std::replace(path.begin(), path.end(), u'/', u'\\');
    while (!path.empty() && path.back() == u'\\')
        path.pop_back();
    if (path.empty() || path.front() != u'\\')
        path.insert(path.begin(), u'\\');
    return path;
}

bool insideRoot(const fs::path& path, const fs::path& root)
{
    std::error_code error;
    // Links and dots are resolved first, so a link is judged by its target; a path that cannot be
    // resolved counts as outside.
    const fs::path real = fs::canonical(path, error);
    if (error)
        return false;
    // Compares whole components against the root, which must already be canonical, so a sibling
    // such as root2 cannot pass as a string prefix of root would.
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == real.end() || *p != *r)
            return false;
    }
    return true;
}

} // namespace

// The filter holds description and pattern texts separated by NUL and ended by an empty text;
// index counts pairs from 1, and 0 or a number beyond the count picks the first pair. Example:
// "Text\0*.txt; *.log\0\0" with index 1 gives "*.txt" and "*.log".
std::vector<std::u16string> filterPatterns(const std::u16string& filter, std::uint32_t index)
{
    std::vector<std::u16string> parts;
    std::size_t at = 0;
    while (at < filter.size()) {
        const std::size_t end = filter.find(u'\0', at);
        parts.push_back(filter.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at));
        if (end == std::u16string::npos)
            break;
        at = end + 1;
        if (at < filter.size() && filter[at] == u'\0')
            break;
    }
    // A description with no pattern text after it is not a pair and is ignored; with no whole pair
    // there are no patterns, and pickerFiles then offers every file.
    const std::size_t pairs = parts.size() / 2;
    if (pairs == 0)
        return {};
    const std::size_t pair = (index == 0 || index > pairs) ? 0 : index - 1;
    std::vector<std::u16string> patterns;
    const std::u16string& text = parts[pair * 2 + 1];
    std::size_t from = 0;
    // The <= lets a text ending in ";" yield one last empty piece, which the blank trimming then
    // drops.
    while (from <= text.size()) {
        std::size_t end = text.find(u';', from);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string pattern = text.substr(from, end - from);
        pattern.erase(0, pattern.find_first_not_of(u' '));
        pattern.erase(pattern.find_last_not_of(u' ') + 1);
        if (!pattern.empty())
            patterns.push_back(pattern);
        from = end + 1;
    }
    return patterns;
}

// '?' takes any one character and '*' any run; on a mismatch the last '*' takes one more character
// and matching resumes after it. Example: "a*c" against "abbc" retries at name positions 2 and 3
// until "c" matches and both end together.
bool matchesPattern(const std::u16string& name, const std::u16string& pattern)
{
    // Iterative match with one backtrack point per "*".
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::u16string::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the pattern's end match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Gives an empty list when the folder does not map, is no directory, or resolves outside the
// canonical device root.
std::vector<std::u16string> pickerFiles(
    const std::u16string& folder, const std::vector<std::u16string>& patterns)
{
    const std::u16string phoneFolder = normalisedFolder(folder);
    std::string hostFolder;
    std::vector<std::u16string> files;
    std::error_code error;
    if (!kernel::mapPhonePath(kernel::wideToUtf8(phoneFolder), &hostFolder)
        || !fs::is_directory(hostFolder, error))
        return files;
    const fs::path root = fs::canonical(kernel::deviceRoot(), error);
    if (error || !insideRoot(hostFolder, root))
        return files;

    // Unreadable folders are skipped; any other iteration error ends the walk and keeps the files
    // found so far.
    fs::recursive_directory_iterator it(hostFolder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code status;
        // is_regular_file follows links, so a link to a file is listed here and then checked for
        // where it leads.
        if (!entry.is_regular_file(status))
            continue;
        // Patterns test only the file's own name, never the folders between it and the picked
        // folder.
        const std::u16string name = widen(entry.path().filename().string());
        if (!patterns.empty() && std::none_of(patterns.begin(), patterns.end(), [&](const std::u16string& p) {
                return matchesPattern(name, p);
            }))
            continue;
        // By the names as listed: a link inside the root keeps its own name.
        std::u16string phonePath = phoneFolder;
        bool nameable = true;
        // Every component below the picked folder must pass phoneName, or the built phone path
        // would name no file or another one.
        for (const fs::path& part : entry.path().lexically_relative(hostFolder)) {
            nameable = nameable && phoneName(part.string());
            phonePath += u'\\' + widen(part.string());
        }
        if (!nameable) {
            kernel::appendDeviceLog(
                "picker", "not offered, its name is no phone path: " + kernel::wideToUtf8(phonePath));
            continue;
        }
        if (!insideRoot(entry.path(), root)) {
            kernel::appendDeviceLog(
                "picker", "not offered, it leads out of the device: " + kernel::wideToUtf8(phonePath));
            continue;
        }
        files.push_back(phonePath);
    }
    // Sorting compares UTF-16 code units, so the order is case sensitive.
    std::sort(files.begin(), files.end());
    return files;
}

// A record of another size is refused untouched; otherwise the outputs are cleared first, so every
// later failure leaves them empty.
bool getOpenFileNameEx(OpenFileNameEx* ofn)
{
    if (!ofn || ofn->size != kOpenFileNameExSize)
        return false;
    ofn->file.clear();
    ofn->fileTitle.clear();
    const std::u16string folder = normalisedFolder(ofn->initialDir);
    // The picker shows no difference for its flags: they are recorded.
    char flags[48];
    std::snprintf(flags, sizeof flags, ": flags 0x%X, extended 0x%X", ofn->flags, ofn->exFlags);
    kernel::appendDeviceLog("openfile", kernel::wideToUtf8(folder) + flags);
    const std::vector<std::u16string> files
        = pickerFiles(folder, filterPatterns(ofn->filter, ofn->filterIndex));
    std::vector<std::u16string> rows;
    for (const std::u16string& file : files)
        rows.push_back(file.substr(folder.size() + 1));
    const std::u16string title = ofn->title.empty() ? kDefaultPickerTitle : ofn->title;
    const int row = ui::pickFromList(ui::windowFromHandle(ofn->owner), title, rows);
    if (row < 0 || row >= static_cast<int>(files.size()))
        return false;
    const std::u16string& path = files[static_cast<std::size_t>(row)];
    const std::u16string name = path.substr(path.rfind(u'\\') + 1);
    // Both capacities count a terminating NUL, and a negative one counts as 0: "\Docs\a.txt" has
    // 11 characters and needs fileCapacity of at least 12.
    if (path.size() + 1 > static_cast<std::size_t>(std::max(ofn->fileCapacity, 0))
        || name.size() + 1 > static_cast<std::size_t>(std::max(ofn->fileTitleCapacity, 0))) {
        kernel::appendDeviceLog("picker", "the chosen path does not fit: " + kernel::wideToUtf8(path));
        return false;
    }
    ofn->file = path;
    ofn->fileTitle = name;
    return true;
}

} // namespace tessel::shell
