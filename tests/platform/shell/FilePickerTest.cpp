/*
 * Checks how the file picker chooses its rows: each file under the starting folder whose name
 * matches the selected filter's patterns, case-insensitive for ASCII and sorted by code unit, with
 * no entry that leads out of the device through a link and none whose name no phone path can
 * carry. getOpenFileNameEx shows those rows and answers the picked phone path and name; a cancel
 * or an unanswered picker gives false and an empty file, and either is logged in log/picker.log.
 * Filter strings hold NUL-separated pairs of a description and a ';'-separated pattern list,
 * chosen by a 1-based index. shellFolderPath maps the pictures and videos ids to folders of My
 * Documents and creates them only when asked.
 */
#include "platform/shell/FilePicker.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/shell/ShellFolder.h"
#include "platform/ui/ListPicker.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace tessel;
using namespace tessel::shell;
using namespace std::string_literals;

namespace {

// The s suffix keeps the embedded NULs, so this is one pair: the description, then its pattern
// list, each ended by a NUL.
std::u16string pictureFilter()
{
    return u"Tessel Files\0*.jpg;*.png\0"s;
}

} // namespace

TEST(FilePicker, OffersExactlyTheMatchingFilesUnderTheFolderAndNothingThroughALinkOut)
{
    TempDeviceRoot root;
    for (const char* file : {"My Documents/My Pictures/a.jpg", "My Documents/My Pictures/B.JPG",
             "My Documents/My Pictures/c.png", "My Documents/My Pictures/d.gif",
             "My Documents/My Pictures/jpg", "My Documents/My Pictures/e.jpg.txt",
             "My Documents/My Pictures/Trip/f.Png", "My Documents/notes.jpg"})
        root.writeFile(file, "x");
    // Outside the device root: a file and a folder, reached through links.
    const std::string outside = root.path() + ".outside";
    std::filesystem::create_directories(outside + "/dir");
    {
        FILE* f = std::fopen((outside + "/secret.jpg").c_str(), "w");
        std::fclose(f);
        f = std::fopen((outside + "/dir/deep.jpg").c_str(), "w");
        std::fclose(f);
    }
    ::symlink((outside + "/secret.jpg").c_str(), root.hostPath("My Documents/My Pictures/link.jpg").c_str());
    ::symlink((outside + "/dir").c_str(), root.hostPath("My Documents/My Pictures/linkdir").c_str());
    ::symlink(root.hostPath("My Documents/My Pictures/a.jpg").c_str(),
        root.hostPath("My Documents/My Pictures/inside.jpg").c_str());

    // The order is by code unit, so "B" (0x42) and "T" (0x54) come before "a" (0x61). The folder
    // part keeps the casing it was given, lowercase here.
    EXPECT_EQ(pickerFiles(u"\\my documents\\my pictures", filterPatterns(pictureFilter(), 1)),
        (std::vector<std::u16string> {u"\\my documents\\my pictures\\B.JPG",
            u"\\my documents\\my pictures\\Trip\\f.Png", u"\\my documents\\my pictures\\a.jpg",
            u"\\my documents\\my pictures\\c.png", u"\\my documents\\my pictures\\inside.jpg"}));

    // Picking answers the phone path and the name; the rows are the paths below the folder.
    OpenFileNameEx ofn;
    ofn.filter = pictureFilter();
    ofn.initialDir = u"\\My Documents\\My Pictures";
    ofn.title = u"Select Image to Post";
    // The scripted answer is a 0-based row, so 1 picks the second of the sorted rows, Trip\f.Png.
    ui::scriptPickerAnswer(1);
    ASSERT_TRUE(getOpenFileNameEx(&ofn));
    EXPECT_EQ(ofn.file, u"\\My Documents\\My Pictures\\Trip\\f.Png");
    EXPECT_EQ(ofn.fileTitle, u"f.Png");

    // An answer of -1 cancels, and a cancel also clears ofn.file.
    ui::scriptPickerAnswer(-1);
    EXPECT_FALSE(getOpenFileNameEx(&ofn)) << "cancelled";
    EXPECT_TRUE(ofn.file.empty());
    // With no one to choose, the picker is cancelled under its title.
    EXPECT_FALSE(getOpenFileNameEx(&ofn));
    // The first line shows the link to a file outside was refused. The last shows the third call,
    // with no scripted answer, ending as a cancel under the title.
    const std::vector<std::string> logged = testLines(root.readFile("log/picker.log"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(
        logged.front(), "not offered, it leads out of the device: \\my documents\\my pictures\\link.jpg");
    EXPECT_EQ(logged.back(), "Select Image to Post: cancelled, no one to choose");

    // With no folder given, the whole of My Documents.
    OpenFileNameEx whole;
    // filterIndex is 1-based, so 2 selects "*.JPG". With no initialDir the rows are B.JPG, a.jpg
    // and inside.jpg under My Pictures, then notes.jpg, because "M" sorts before "n". Answer 3 is
    // therefore notes.jpg.
    whole.filter = u"All\0*.*\0Pictures\0*.JPG\0"s;
    whole.filterIndex = 2;
    ui::scriptPickerAnswer(3);
    ASSERT_TRUE(getOpenFileNameEx(&whole));
    EXPECT_EQ(whole.file, u"\\My Documents\\notes.jpg");

    // Only the record size differs from a call that worked, so the refusal comes from the size.
    OpenFileNameEx wrongSize = ofn;
    wrongSize.size = 76;
    EXPECT_FALSE(getOpenFileNameEx(&wrongSize));
    // The outside folder sits beside the device root, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

// The composer's filter holds the patterns of a setting that is empty by
// default: with none, every file of the folder is offered.
TEST(FilePicker, AFilterWithoutPatternsOffersEveryFile)
{
    TempDeviceRoot root;
    for (const char* file : {"My Documents/My Pictures/sunset.png", "My Documents/My Pictures/sea.png",
             "My Documents/My Pictures/Trip/notes.txt", "My Documents/other.png"})
        root.writeFile(file, "x");
    // A pair whose pattern list is empty, and an empty filter with no pair at all, both offer
    // every file. Answer 2 is sunset.png, after Trip\notes.txt and sea.png, since "T" sorts before
    // "s".
    for (const std::u16string& filter : {u"Tessel Files\0\0"s, u""s}) {
        OpenFileNameEx ofn;
        ofn.filter = filter;
        ofn.initialDir = u"\\My Documents\\My Pictures";
        ui::scriptPickerAnswer(2);
        ASSERT_TRUE(getOpenFileNameEx(&ofn));
        EXPECT_EQ(ofn.file, u"\\My Documents\\My Pictures\\sunset.png");
        EXPECT_EQ(pickerFiles(ofn.initialDir, filterPatterns(filter, 1)),
            (std::vector<std::u16string> {u"\\My Documents\\My Pictures\\Trip\\notes.txt",
                u"\\My Documents\\My Pictures\\sea.png", u"\\My Documents\\My Pictures\\sunset.png"}));
    }
}

// A phone path names a file by its name in UTF-8 with "\" between the
// parts: a name in another encoding, or one holding "\", would be offered
// as a path naming no file, or another one.
TEST(FilePicker, AFileWhoseNameNoPhonePathCanCarryIsNotOffered)
{
    TempDeviceRoot root;
    for (const char* file :
        {"My Pictures/good.jpg", "My Pictures/a/b.jpg", "My Pictures/a\\b.jpg", "My Pictures/f\xE9te.jpg"})
        ASSERT_TRUE(root.writeFile(std::string("My Documents/") + file, "x"));
    // a\b.jpg, a file whose name holds a backslash, would get the same phone path as a/b.jpg, and
    // f\xE9te.jpg is not UTF-8. Neither is offered, so only a/b.jpg and good.jpg remain.
    const std::vector<std::u16string> offered
        = pickerFiles(u"\\My Documents\\My Pictures", filterPatterns(pictureFilter(), 1));
    EXPECT_EQ(offered,
        (std::vector<std::u16string> {
            u"\\My Documents\\My Pictures\\a\\b.jpg", u"\\My Documents\\My Pictures\\good.jpg"}));
    // Each offered path must map back to a regular file on the host, which proves it names the
    // file it was offered for.
    for (const std::u16string& path : offered) {
        std::string host;
        ASSERT_TRUE(kernel::mapPhonePath(kernel::wideToUtf8(path), &host));
        EXPECT_TRUE(std::filesystem::is_regular_file(host)) << "offered " << kernel::wideToUtf8(path);
    }
    // The two refusals are sorted before comparing, so their order in the log does not matter. The
    // Latin-1 byte is logged as U+FFFD (EF BF BD).
    std::vector<std::string> logged = testLines(root.readFile("log/picker.log"));
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged,
        (std::vector<std::string> {
            "not offered, its name is no phone path: \\My Documents\\My Pictures\\a\\b.jpg",
            "not offered, its name is no phone path: \\My Documents\\My Pictures\\f\xEF\xBF\xBDte.jpg"}));
}

TEST(FilePicker, PatternsAndFilterPairs)
{
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool matches;
    } cases[] = {
        {u"a.jpg", u"*.jpg", true},
        {u"A.JPG", u"*.jpg", true},
        {u"a.jpeg", u"*.jpg", false},
        {u"a.jpg.txt", u"*.jpg", false},
        {u"jpg", u"*.jpg", false},
        {u".jpg", u"*.jpg", true},
        {u"IMG_0001.jpg", u"IMG_????.*", true},
        {u"IMG_01.jpg", u"IMG_????.*", false},
        {u"x", u"*", true},
        {u"", u"*", true},
        {u"a*b", u"a*b", true},
        {u"ab", u"*a*b*", true},
        {u"aXbXc", u"*b*c", true},
        {u"\u00C9.jpg", u"\u00E9.jpg", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(matchesPattern(cases[i].name, cases[i].pattern), cases[i].matches) << "case " << i;

    // Blanks after a ';' are trimmed, an index past the last pair falls back to the first, and a
    // description with no pattern list gives no patterns.
    const std::u16string filter = u"Pictures\0*.jpg; *.png\0Videos\0*.3gp\0"s;
    EXPECT_EQ(filterPatterns(filter, 1), (std::vector<std::u16string> {u"*.jpg", u"*.png"}));
    EXPECT_EQ(filterPatterns(filter, 2), (std::vector<std::u16string> {u"*.3gp"}));
    EXPECT_EQ(filterPatterns(filter, 7), (std::vector<std::u16string> {u"*.jpg", u"*.png"}))
        << "past the end: the first";
    EXPECT_TRUE(filterPatterns(u"only a description"s, 1).empty());
}

TEST(ShellFolder, PicturesAndVideosAreFoldersOfMyDocumentsMadeOnRequest)
{
    TempDeviceRoot root;
    struct Case {
        int csidl;
        const char16_t* path;
        const char* host;
    } cases[] = {
        {kCsidlMyPictures, u"\\My Documents\\My Pictures", "My Documents/My Pictures"},
        {kCsidlMyVideo, u"\\My Documents\\My Videos", "My Documents/My Videos"},
    };
    for (const Case& c : cases) {
        std::u16string path;
        EXPECT_TRUE(shellFolderPath(c.csidl, &path, false));
        EXPECT_EQ(path, c.path);
        EXPECT_FALSE(root.exists(c.host)) << "made only when asked";
        EXPECT_TRUE(shellFolderPath(c.csidl, &path, true));
        EXPECT_TRUE(root.exists(c.host));
    }
    // The path starts as "junk" to show that an unknown id clears it as well as returning false.
    std::u16string path = u"junk";
    EXPECT_FALSE(shellFolderPath(5, &path, true));
    EXPECT_TRUE(path.empty());
}
