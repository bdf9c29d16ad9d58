#include "ui/WinTSPicture.h"
#include "platform/ui/PngFile.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <string>

namespace {

using tessel::ui::rgb;

// A picture of one colour, width by height.
std::string redPicture(int width, int height)
{
    return testJpeg(width, height, 3, 95, [width](unsigned, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = 255;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = 0;
        }
    });
}

TEST(WinTSPicture, ScalesIntoTheBoxOrGivesNone)
{
    const std::string wide = redPicture(200, 100);
    const std::string tall = redPicture(100, 200);
    const std::string large = redPicture(2400, 2100);
    const std::string strip = redPicture(400, 2);
    const std::string post = redPicture(2, 400);
    struct Case {
        const std::string* picture;
        int width, height, margin;
        bool fill;
        int expectWidth, expectHeight; // 0: no bitmap
    };
    const Case cases[] = {
        {&wide, 100, 100, 0, false, 100, 50}, {&tall, 100, 100, 0, false, 50, 100},
        {&wide, 100, 100, 10, false, 80, 30}, {&wide, 100, 100, 0, true, 100, 100},
        {&tall, 100, 100, 10, true, 100, 100}, // centred on the background
        {&wide, 0, 100, 0, false, 0, 0}, {&wide, 100, 0, 0, true, 0, 0}, {&wide, -4, 100, 0, false, 0, 0},
        {&wide, 100, 100, 50, false, 0, 0}, // the margins leave nothing
        {&wide, 100, 100, 26, false, 0, 0}, // the proportional height would be below 1
        {&large, 20, 20, 0, false, 20, 17}, {&large, 20, 20, 0, true, 20, 20}, // over 100 times the box
        // A side that scales below one pixel keeps one.
        {&strip, 100, 100, 0, false, 100, 1}, {&post, 100, 100, 0, false, 1, 100},
        {&strip, 100, 100, 2, false, 0, 0}, // the margins take that pixel
    };
    for (const Case& c : cases) {
        auto bitmap = LoadPictureScaled(reinterpret_cast<const std::uint8_t*>(c.picture->data()),
            c.picture->size(), c.width, c.height, c.fill, rgb(0, 0, 255), c.margin);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " margin "
            + std::to_string(c.margin) + (c.fill ? " fill" : "");
        if (c.expectWidth == 0) {
            EXPECT_FALSE(bitmap) << what;
            continue;
        }
        ASSERT_TRUE(bitmap) << what;
        EXPECT_EQ(bitmap->width(), c.expectWidth) << what;
        EXPECT_EQ(bitmap->height(), c.expectHeight) << what;
    }
    auto boxed = LoadPictureScaled(
        reinterpret_cast<const std::uint8_t*>(tall.data()), tall.size(), 100, 100, true, rgb(0, 0, 255), 10);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(tessel::ui::colorRef(boxed->pixel(2, 50)), tessel::ui::colorRef(rgb(0, 0, 255)));
    EXPECT_GT(tessel::ui::red(boxed->pixel(50, 50)), 200u);
}

TEST(WinTSPicture, FilesThatAreEmptyMissingOrNoPictureGiveNone)
{
    TempDeviceRoot root;
    root.writeFile("My Documents/empty.jpg", "");
    root.writeFile("My Documents/text.jpg", "not a picture");
    root.writeFile("My Documents/red.jpg", redPicture(40, 20));
    EXPECT_FALSE(LoadPictureFile(u"\\My Documents\\empty.jpg", 50, 50, false, 0, 0));
    EXPECT_FALSE(LoadPictureFile(u"\\My Documents\\text.jpg", 50, 50, false, 0, 0));
    EXPECT_FALSE(LoadPictureFile(u"\\My Documents\\none.jpg", 50, 50, false, 0, 0));
    EXPECT_FALSE(LoadPictureFile(u"\\..\\outside.jpg", 50, 50, false, 0, 0));
    // A folder, and an empty path (the root), are no picture either; reading one threw.
    EXPECT_FALSE(LoadPictureFile(u"\\My Documents", 50, 50, false, 0, 0));
    EXPECT_FALSE(LoadPictureFile(u"", 50, 50, false, 0, 0));
    auto red = LoadPictureFile(u"\\my documents\\RED.JPG", 50, 50, false, 0, 0);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->width(), 50);
    EXPECT_EQ(red->height(), 25);
}

// A picture file of the composer or the media browser followed by a long
// tail (a sparse one, as a file of a gigabyte would be): a file over the
// limit (the configuration's image limit when set) is not read and shows
// none, the placeholder; below it the picture is read as far as its decoder
// needs, never the tail, and never copied whole into memory.
TEST(WinTSPicture, AFileIsReadOnlyAsFarAsItsPictureAndNotAtAllPastTheLimit)
{
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    constexpr long kBudgetKilobytes = 4 * 1024;
    TempDeviceRoot root;
    root.writeFile("My Pictures/red.jpg", redPicture(40, 20));
    ASSERT_TRUE(tessel::ui::writePng(
        root.hostPath("My Pictures/red.png"), tessel::ui::Bitmap(40, 20, rgb(255, 0, 0))));
    // One red pixel.
    root.writeFile("My Pictures/red.gif",
        std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00"
                    "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
            35));
    struct Case {
        const char* picture;
        std::uint64_t tail; // bytes appended
        std::uint32_t limit; // the configuration's image limit; 0: not set
        bool shown;
    };
    const std::uint64_t underDefault = kDefaultMaxPictureFileBytes - kMegabyte;
    const Case cases[] = {
        {"red.jpg", 0, 0, true},
        {"red.jpg", underDefault, 0, true},
        {"red.png", underDefault, 0, true},
        {"red.gif", underDefault, 0, true},
        {"red.jpg", 3 * kDefaultMaxPictureFileBytes, 0, false},
        {"red.jpg", 1024 * kMegabyte, 0, false},
        {"red.jpg", 40'000, 100'000, true},
        {"red.jpg", 100'000, 100'000, false},
        {"red.jpg", 3 * kDefaultMaxPictureFileBytes, 64 * 1024 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " and " + std::to_string(c.tail) + " bytes, limit "
            + std::to_string(c.limit));
        const std::string copy = root.hostPath("My Pictures/tailed");
        std::filesystem::copy_file(root.hostPath(std::string("My Pictures/") + c.picture), copy,
            std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(copy, std::filesystem::file_size(copy) + c.tail);
        registryWriteDword(u"ClientConfig", u"VXLCFG_UPLOADALL_MAX_IMAGE_SIZE", c.limit);
        ::malloc_trim(0);
        ASSERT_TRUE(testResetHighWater());
        const long before = testResidentKilobytes();
        const auto thumbnail = LoadPictureFile(u"\\My Pictures\\tailed", 20, 20, true, rgb(0, 0, 255), 0);
        testExpectRiseBelow(before, testHighWaterKilobytes(), kBudgetKilobytes);
        ASSERT_EQ(thumbnail.has_value(), c.shown);
        if (c.shown) {
            EXPECT_GT(tessel::ui::red(thumbnail->pixel(10, 10)), 200u);
        }
    }
    EXPECT_EQ(MaxPictureFileBytes(), 64u * 1024 * 1024);
    registryWriteDword(u"ClientConfig", u"VXLCFG_UPLOADALL_MAX_IMAGE_SIZE", 0);
    EXPECT_EQ(MaxPictureFileBytes(), kDefaultMaxPictureFileBytes);
}

} // namespace
