// Pictures from outside that would freeze the user-interface thread or
// exhaust memory: each is refused or decoded within a memory budget measured
// here, in the process that decodes it, and a picture made to cost time is
// refused at the limit that bounds its work. How long they take is measured
// by bench_Imaging.

#include "platform/media/Image.h"
#include "platform/ui/PngFile.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace tessel::media {
namespace {

namespace fs = std::filesystem;

constexpr long kMemoryBudgetKilobytes = 32 * 1024;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Cost {
    long peakKilobytes; // above what was resident before
};

Cost measure(const std::function<void()>& work)
{
    // What earlier work freed may still be resident in the heap, and reusing
    // it would not raise the high-water mark.
    ::malloc_trim(0);
    EXPECT_TRUE(testResetHighWater()) << "cannot reset the high-water mark";
    const long before = testResidentKilobytes();
    work();
    return Cost {testHighWaterKilobytes() - before};
}

std::string be32(std::uint32_t v)
{
    return std::string {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
        static_cast<char>(v)};
}

// A PNG chunk: its length, type, data and CRC.
std::string pngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

std::string deflated(const std::string& raw)
{
    uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    ::compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
        reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    return packed;
}

// A 1x1 PNG whose header is followed by `texts` compressed texts of
// 7,000,000 bytes each (about 7 kB each in the file).
std::string pngWithCompressedTexts(int texts)
{
    const std::string text
        = pngChunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(7'000'000, 'a')));
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8)
        + pngChunk("IHDR", be32(1) + be32(1) + std::string("\x08\x02\x00\x00\x00", 5));
    for (int i = 0; i < texts; ++i)
        png += text;
    return png + pngChunk("IDAT", deflated(std::string("\0\xc8\x64\x32", 4))) + pngChunk("IEND", "");
}

// A PNG of width x height: its signature, header and the head of an IDAT
// chunk, and no pixel data (47 bytes).
std::string pngAnnouncing(std::uint32_t width, std::uint32_t height)
{
    std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    // The CRC is not looked at by a reader that cannot get further anyway;
    // libpng checks it, so it is the real one.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : ihdr) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc) + be32(1000) + "IDAT"
        + std::string("\x78\x9c\xed\xc1\x01\x0d", 6);
}

// A GIF of width x height with a two-colour table and the first bytes of its
// image, no more (35 bytes).
std::string gifAnnouncing(std::uint16_t width, std::uint16_t height)
{
    auto le16 = [](std::uint16_t v) {
        return std::string {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    return "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3)
        + std::string("\x00\x00\x00\xff\xff\xff", 6) + "," + le16(0) + le16(0) + le16(width) + le16(height)
        + std::string("\x00", 1) + std::string("\x02\x02\x44\x01", 4) + std::string("\x00;", 2);
}

// A progressive JPEG of side x side, flat, as jpegtran writes it.
std::string progressiveJpeg(int side)
{
    return testManyScanJpeg(side, 0);
}

std::unique_ptr<Image> imageOf(const std::string& bytes)
{
    return Image::fromBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(HostilePictures, AreRefusedOrDecodedWithinAMemoryBudget)
{
    TESSEL_REQUIRE_TOOL(testToolJpegtran());
    const std::string manyScans = testManyScanJpeg(2048, 2000);
    const std::string fewScans = progressiveJpeg(2048);
    const std::string huge = progressiveJpeg(8000);
    ASSERT_FALSE(manyScans.empty() || fewScans.empty() || huge.empty())
        << "jpegtran wrote progressive pictures";
    struct Case {
        const char* what;
        std::string bytes;
        bool thumbnail; // else the whole bitmap
        bool decodes;
    };
    const Case cases[] = {
        {"a progressive JPEG of 2,000 scans, most of them empty, for a 56x56 thumbnail", manyScans, true,
            false},
        {"the same picture with the scans of a camera", fewScans, true, true},
        {"a progressive JPEG of 8000x8000 in a few kilobytes, its thumbnail", huge, true, false},
        {"the same, its whole bitmap", huge, false, false},
        {"a PNG header announcing 8000x8000 with no data, its bitmap", pngAnnouncing(8000, 8000), false,
            false},
        {"the same, its thumbnail", pngAnnouncing(8000, 8000), true, false},
        {"a PNG header announcing one row of 64,000,000 with no data, its bitmap",
            pngAnnouncing(64'000'000, 1), false, false},
        {"the same, its thumbnail", pngAnnouncing(64'000'000, 1), true, false},
        {"a GIF announcing 8000x8000 with no data, its bitmap", gifAnnouncing(8000, 8000), false, false},
        {"the same, its thumbnail", gifAnnouncing(8000, 8000), true, false},
        {"a 1x1 PNG carrying 16 compressed texts of 7 MB, its bitmap", pngWithCompressedTexts(16), false,
            true},
        {"the same, its thumbnail", pngWithCompressedTexts(16), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool decoded = false;
        const Cost cost = measure([&] {
            const auto image = imageOf(c.bytes);
            if (!image)
                return;
            decoded = c.thumbnail ? image->thumbnail(56, 56).has_value() : image->bitmap().has_value();
        });
        EXPECT_EQ(decoded, c.decodes);
        EXPECT_LT(cost.peakKilobytes, kMemoryBudgetKilobytes);
    }
    EXPECT_EQ(pngAnnouncing(8000, 8000).size(), 47u);
    EXPECT_EQ(gifAnnouncing(8000, 8000).size(), 35u);
}

TEST(HostilePictures, AJpegIsRefusedFromTheFirstScanPastTheLimit)
{
    // Each empty scan walks all the coefficients again; the decoder stops at
    // the first one past the limit, so no count of them costs more than that.
    TESSEL_REQUIRE_TOOL(testToolJpegtran());
    struct Case {
        int scans; // 0: as jpegtran writes it
        bool decodes;
    };
    const Case cases[] = {
        {0, true},
        {kMaxJpegScans, true},
        {kMaxJpegScans + 1, false},
        {20 * kMaxJpegScans, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scans) + " scans");
        const std::string bytes = testManyScanJpeg(256, c.scans);
        ASSERT_FALSE(bytes.empty()) << "jpegtran wrote a progressive picture";
        const auto image = imageOf(bytes);
        ASSERT_NE(image, nullptr) << "the header is the same whatever the scans";
        EXPECT_EQ(image->thumbnail(56, 56).has_value(), c.decodes);
        EXPECT_EQ(image->bitmap().has_value(), c.decodes);
    }
}

// A 56x56 thumbnail of a picture of about 20 MB decoded costs under 4 MB at
// its peak, where the whole bitmap costs more than 16 MB.
void expectAThumbnailFarSmallerThanItsBitmap(const Image& image)
{
    std::optional<ui::Bitmap> thumb;
    const Cost cost = measure([&] { thumb = image.thumbnail(56, 56); });
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->width(), 56);
    EXPECT_LT(cost.peakKilobytes, 4 * 1024);
    const Cost whole = measure([&] { EXPECT_TRUE(image.bitmap().has_value()); });
    EXPECT_GT(whole.peakKilobytes, 16 * 1024) << "the measure sees a whole bitmap";
}

TEST(HostilePictures, AThumbnailNeverHoldsTheWholePicture)
{
    // A 5-megapixel picture: its thumbnail costs a small part of the 20 MB
    // the whole bitmap takes, whether JPEG (decoded at an eighth) or PNG
    // (filtered row by row).
    const std::string jpeg = testJpeg(2592, 1944, 3, 85, [](unsigned y, unsigned char* row) {
        for (int x = 0; x < 2592; ++x) {
            row[x * 3] = static_cast<unsigned char>(x);
            row[x * 3 + 1] = static_cast<unsigned char>(y);
            row[x * 3 + 2] = 90;
        }
    });
    const auto image = imageOf(jpeg);
    ASSERT_NE(image, nullptr);
    expectAThumbnailFarSmallerThanItsBitmap(*image);
}

// One row of width pixels of one colour as an interlaced (Adam7) RGB PNG,
// which no tool at hand writes that wide.
std::string interlacedPngRow(std::uint32_t width, ui::Color colour)
{
    const char pixel[] = {static_cast<char>(ui::red(colour)), static_cast<char>(ui::green(colour)),
        static_cast<char>(ui::blue(colour))};
    std::string raw;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_START_ROW(pass) != 0 || PNG_PASS_COLS(width, pass) == 0)
            continue;
        raw += '\0';
        for (std::uint32_t x = 0; x < PNG_PASS_COLS(width, pass); ++x)
            raw.append(pixel, 3);
    }
    return std::string("\x89PNG\r\n\x1a\n", 8)
        + pngChunk("IHDR", be32(width) + be32(1) + std::string("\x08\x02\x00\x00\x01", 5))
        + pngChunk("IDAT", deflated(raw)) + pngChunk("IEND", "");
}

// A real row of a million pixels: its thumbnail costs the rows libpng keeps
// (the previous row for its filters and the row it expands: 1.75 times a
// bitmap's row of it as this build measures one, about 2.7 when interlaced),
// not a copy of the decoded row besides (one more) nor a weight per source
// pixel (6.5 more).
TEST(HostilePictures, AWideRowsThumbnailCostsAboutTheRowItself)
{
    const int width = 1'000'000;
    const ui::Color colour = ui::rgb(200, 100, 50);
    const fs::path file
        = fs::temp_directory_path() / ("tessel-wide-row-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(ui::writePng(file.string(), ui::Bitmap(width, 1, colour)));
    const std::string plain = readAll(file);
    fs::remove(file);
    ui::Bitmap held;
    const Cost bitmapRow = measure([&] { held = ui::Bitmap(width, 1, colour); });
    held = ui::Bitmap();
    struct Case {
        const char* what;
        std::string bytes;
        long quarterRows; // the bound, in quarters of a bitmap's row
    };
#if !defined(TESSEL_ASAN)
    const Case cases[] = {{"plain", plain, 9}, {"interlaced", interlacedPngRow(width, colour), 13}};
#else
    // The sanitizer's allocator pads libpng's blocks too: the two rows it keeps
    // come to about 9.2 and 13 quarters there, a copy besides to 13.5 and 17.5.
    const Case cases[] = {{"plain", plain, 11}, {"interlaced", interlacedPngRow(width, colour), 15}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = imageOf(c.bytes);
        ASSERT_NE(image, nullptr);
        std::optional<ui::Bitmap> thumb;
        const Cost cost = measure([&] { thumb = image->thumbnail(56, 1); });
        ASSERT_TRUE(thumb.has_value());
        EXPECT_EQ(thumb->pixel(55, 0), colour);
        EXPECT_LT(cost.peakKilobytes, bitmapRow.peakKilobytes * c.quarterRows / 4)
            << "a bitmap row: " << bitmapRow.peakKilobytes << " kB";
    }
}

TEST(HostilePictures, ResamplingATallPictureCostsAFewRowsNotItsHeight)
{
    // The 16 MB picture is made before measuring; the filter's own cost
    // should be a few of its rows, whatever the height.
    const ui::Bitmap tall(1, 4'000'000, ui::rgb(200, 100, 50));
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case {1, 1}, Case {4, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ui::Bitmap out;
        const Cost cost = measure([&] { out = resample(tall, c.width, c.height); });
        ASSERT_EQ(out.width(), c.width);
        ASSERT_EQ(out.height(), c.height);
        EXPECT_EQ(out.pixel(c.width - 1, c.height - 1), ui::rgb(200, 100, 50));
        EXPECT_LT(cost.peakKilobytes, 4 * 1024);
    }
}

TEST(HostilePictures, AnInterlacedPngThumbnailNeverHoldsTheWholePicture)
{
    // Its rows come in seven passes, yet the thumbnail is still filtered as
    // they come: a small part of the 20 MB the whole bitmap takes.
    TESSEL_REQUIRE_TOOL(testToolConvert());
    const fs::path file = fs::temp_directory_path() / ("tessel-adam7-" + std::to_string(::getpid()) + ".png");
    const TestCommandResult made = testRunCommand(testCheckTool(testToolConvert()).path
        + " -size 2592x1944 gradient:red-blue -interlace PNG PNG24:'" + file.string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const auto image = imageOf(readAll(file));
    fs::remove(file);
    ASSERT_NE(image, nullptr);
    expectAThumbnailFarSmallerThanItsBitmap(*image);
}

} // namespace
} // namespace tessel::media
