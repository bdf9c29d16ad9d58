#include "platform/media/Image.h"
#include "platform/ui/PngFile.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tessel::media {
namespace {

namespace fs = std::filesystem;

std::string readImageFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<Image> decodedImageOf(const std::string& bytes)
{
    return Image::fromBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

struct Fixture {
    const char* name;
    const char* arguments;
    ImageFormat format;
    int tolerance; // largest channel difference allowed against ImageMagick
};

// JPEG decoders may round differently; lossless formats must agree exactly.
const Fixture kFixtures[] = {
    {"baseline.jpg", "-size 64x48 gradient:red-blue -quality 92", ImageFormat::Jpeg, 12},
    {"progressive.jpg", "-size 64x48 gradient:yellow-navy -interlace Plane -quality 92", ImageFormat::Jpeg,
        12},
    {"grey.jpg", "-size 50x30 gradient:white-black -colorspace Gray", ImageFormat::Jpeg, 12},
    {"cmyk.jpg", "-size 40x40 gradient:orange-teal -colorspace CMYK", ImageFormat::Jpeg, 24},
    {"palette.png", "-size 40x30 gradient:red-blue -colors 16 PNG8:", ImageFormat::Png, 0},
    {"deep.png", "-size 33x17 gradient:green-white -depth 16 PNG48:", ImageFormat::Png, 1},
    {"interlaced.png", "-size 37x23 gradient:red-yellow -interlace PNG PNG24:", ImageFormat::Png, 0},
    {"alpha.png", "-size 30x20 gradient:'rgba(255,0,0,1)'-'rgba(0,0,255,0.2)' PNG32:", ImageFormat::Png, 1},
    {"transparent.gif",
        "-size 40x30 xc:red -fill blue -draw 'rectangle 0,0,9,9' -fill green -draw 'rectangle 20,10,29,19' "
        "-transparent blue",
        ImageFormat::Gif, 0},
};

// A folder of pictures made by ImageMagick for this test program.
class ImageFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESSEL_REQUIRE_TOOL(testToolConvert());
        TESSEL_REQUIRE_TOOL(testToolIdentify());
        folder_ = fs::temp_directory_path() / ("tessel-images-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Runs convert with arguments, writing name; its path.
    fs::path make(const std::string& name, const std::string& arguments, const std::string& prefix = "")
    {
        const fs::path out = folder_ / name;
        const TestCommandResult run
            = testRunCommand("convert " + arguments + " '" + prefix + out.string() + "' 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        return out;
    }
    // A fixture of the table; a format prefix ending the arguments ("PNG8:")
    // goes in front of the output path.
    fs::path makeFixture(const Fixture& x)
    {
        std::string arguments = x.arguments;
        std::string prefix;
        if (arguments.back() == ':') {
            const auto space = arguments.rfind(' ');
            prefix = arguments.substr(space + 1);
            arguments.resize(space);
        }
        return make(x.name, arguments, prefix);
    }
    // What identify reports: "W H".
    static std::string identified(const fs::path& file)
    {
        return testRunCommand("identify -format '%w %h' '" + file.string() + "[0]'").output;
    }
    // ImageMagick's own decoding, RGBA bytes.
    static std::string reference(const fs::path& file)
    {
        return testRunCommand("convert '" + file.string() + "[0]' -depth 8 rgba:-").output;
    }

    fs::path folder_;
};

TEST_F(ImageFixtures, DecodedPicturesMatchImageMagick)
{
    for (const Fixture& x : kFixtures) {
        SCOPED_TRACE(x.name);
        const fs::path file = makeFixture(x);
        const auto image = decodedImageOf(readImageFile(file));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->format(), x.format);
        EXPECT_EQ(std::to_string(image->width()) + " " + std::to_string(image->height()), identified(file));
        const auto bitmap = image->bitmap();
        ASSERT_TRUE(bitmap.has_value());
        const std::string expected = reference(file);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(bitmap->width()) * bitmap->height() * 4);
        int worst = 0;
        for (int y = 0; y < bitmap->height(); ++y) {
            for (int x2 = 0; x2 < bitmap->width(); ++x2) {
                const ui::Color c = bitmap->pixel(x2, y);
                const auto* e = reinterpret_cast<const unsigned char*>(expected.data())
                    + (static_cast<std::size_t>(y) * bitmap->width() + x2) * 4;
                const int a = std::abs(static_cast<int>(ui::alpha(c)) - e[3]);
                worst = std::max(worst, a);
                if (e[3] == 0)
                    continue; // a transparent pixel's colour is nobody's
                worst = std::max({worst, std::abs(static_cast<int>(ui::red(c)) - e[0]),
                    std::abs(static_cast<int>(ui::green(c)) - e[1]),
                    std::abs(static_cast<int>(ui::blue(c)) - e[2])});
            }
        }
        EXPECT_LE(worst, x.tolerance);
    }
}

TEST_F(ImageFixtures, EveryPrefixGivesNoImageOrAPartOne)
{
    for (const Fixture& x : kFixtures) {
        SCOPED_TRACE(x.name);
        const fs::path file = makeFixture(x);
        const std::string whole = readImageFile(file);
        int partial = 0;
        for (std::size_t n = 0; n < whole.size(); ++n) {
            // Copied to a buffer of exactly n bytes, so a read past it shows under ASan.
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            const auto image = Image::fromBuffer(cut.data(), cut.size());
            if (!image)
                continue;
            const auto bitmap = image->bitmap();
            if (bitmap) {
                EXPECT_EQ(bitmap->width(), image->width());
                EXPECT_EQ(bitmap->height(), image->height());
                ++partial;
            }
            const auto small = image->thumbnail(8, 8);
            if (small) {
                EXPECT_EQ(small->width(), 8);
            }
        }
        // Some cut of every fixture still shows its first rows.
        EXPECT_GT(partial, 0);
    }
}

// A picture read from its file, whole, cut or with bytes after its end,
// gives what its bytes in a buffer give: the decoder reads the file only as
// far as it needs, and stops where the picture ends.
TEST_F(ImageFixtures, APictureFileDecodesAsItsBytesDo)
{
    for (const Fixture& x : kFixtures) {
        const std::string whole = readImageFile(makeFixture(x));
        struct Case {
            const char* what;
            std::string bytes;
            std::string onlyPicture; // what a buffer holding only the picture is
        };
        const Case cases[] = {
            {"whole", whole, whole},
            {"followed by 1 MB", whole + std::string(1 << 20, '\x5a'), whole},
            {"cut in half", whole.substr(0, whole.size() / 2), whole.substr(0, whole.size() / 2)},
            {"its first 7 bytes", whole.substr(0, 7), whole.substr(0, 7)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(x.name) + " " + c.what);
            const fs::path file = folder_ / "read.file";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
            const auto fromFile = Image::fromFile(file.string());
            const auto fromBytes = decodedImageOf(c.onlyPicture);
            ASSERT_EQ(fromFile != nullptr, fromBytes != nullptr);
            if (!fromFile)
                continue;
            EXPECT_EQ(fromFile->format(), fromBytes->format());
            EXPECT_EQ(fromFile->width(), fromBytes->width());
            EXPECT_EQ(fromFile->height(), fromBytes->height());
            EXPECT_EQ(fromFile->bitmap(), fromBytes->bitmap());
            // Twice: each decoding reads the file from its start.
            EXPECT_EQ(fromFile->thumbnail(8, 8), fromBytes->thumbnail(8, 8));
            EXPECT_EQ(fromFile->thumbnail(8, 8), fromBytes->thumbnail(8, 8));
        }
    }
    EXPECT_EQ(Image::fromFile((folder_ / "none.png").string()), nullptr);
    EXPECT_EQ(Image::fromFile(folder_.string()), nullptr);
}

TEST_F(ImageFixtures, ThumbnailsHaveExactlyTheSizeAsked)
{
    const fs::path file = make("camera.jpg", "-size 2592x1944 gradient:red-blue -quality 85");
    EXPECT_EQ(identified(file), "2592 1944");
    const auto image = decodedImageOf(readImageFile(file));
    ASSERT_NE(image, nullptr);
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case {56, 56}, Case {16, 16}, Case {240, 180}, Case {1, 1}}) {
        const auto thumb = image->thumbnail(c.width, c.height);
        ASSERT_TRUE(thumb.has_value());
        EXPECT_EQ(thumb->width(), c.width);
        EXPECT_EQ(thumb->height(), c.height);
    }
    // The gradient runs red at the top to blue at the bottom, also in small.
    const auto thumb = image->thumbnail(16, 16);
    EXPECT_GT(ui::red(thumb->pixel(8, 0)), 200u);
    EXPECT_GT(ui::blue(thumb->pixel(8, 15)), 200u);
    EXPECT_FALSE(image->thumbnail(0, 5).has_value());

    // PNG and GIF thumbnails are filtered from the whole picture.
    const fs::path png = make("wide.png", "-size 300x100 xc:green");
    const auto wide = decodedImageOf(readImageFile(png))->thumbnail(30, 20);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->pixel(29, 19), ui::rgb(0, 128, 0));
}

TEST_F(ImageFixtures, AnInterlacedPngThumbnailIsTheAreaAverageOfItsPicture)
{
    // Filtered as its passes come, it gives what filtering the whole picture
    // gives, to a rounding.
    const fs::path file = make("adam7.png",
        "-size 333x217 -seed 7 plasma:fractal -alpha set -channel A -fx 'i/w' -interlace PNG", "PNG32:");
    const auto image = decodedImageOf(readImageFile(file));
    ASSERT_NE(image, nullptr);
    const auto whole = image->bitmap();
    ASSERT_TRUE(whole.has_value());
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case {56, 56}, Case {100, 30}, Case {7, 200}, Case {333, 217}, Case {500, 400}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto thumb = image->thumbnail(c.width, c.height);
        ASSERT_TRUE(thumb.has_value());
        const ui::Bitmap expected = resample(*whole, c.width, c.height);
        ASSERT_EQ(thumb->width(), c.width);
        ASSERT_EQ(thumb->height(), c.height);
        int worst = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const ui::Color a = thumb->pixel(x, y);
                const ui::Color b = expected.pixel(x, y);
                worst
                    = std::max({worst, std::abs(static_cast<int>(ui::red(a)) - static_cast<int>(ui::red(b))),
                        std::abs(static_cast<int>(ui::green(a)) - static_cast<int>(ui::green(b))),
                        std::abs(static_cast<int>(ui::blue(a)) - static_cast<int>(ui::blue(b))),
                        std::abs(static_cast<int>(ui::alpha(a)) - static_cast<int>(ui::alpha(b)))});
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(ImageThumbnailTest, EverySourceRowReachesTheThumbnailRowsItCovers)
{
    // Sizes where a source row starts exactly on a thumbnail row, which the
    // product y * scale can miss by a rounding.
    struct Case {
        int sourceHeight;
        int height;
    };
    const Case cases[] = {{44, 30}, {46, 26}, {78, 62}, {22, 30}, {28, 68}};
    const fs::path file = fs::temp_directory_path() / ("tessel-rows-" + std::to_string(::getpid()) + ".png");
    const ui::Color green = ui::rgb(0, 128, 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(ui::writePng(file.string(), ui::Bitmap(3, c.sourceHeight, green)));
        const auto image = decodedImageOf(readImageFile(file));
        ASSERT_NE(image, nullptr);
        const auto thumb = image->thumbnail(3, c.height);
        ASSERT_TRUE(thumb.has_value());
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(thumb->pixel(1, y), green)
                << c.sourceHeight << " rows to " << c.height << ", row " << y;
    }
    fs::remove(file);
}

TEST(ImageThumbnailTest, APlainPngRowTakenInRunsIsTheAreaAverageOfItsPicture)
{
    // A row goes to the filter from libpng's buffer a few thousand pixels at
    // a time; thumbnail columns that straddle two runs still average all
    // their pixels, whether many source columns go into one or one into many.
    const int sourceWidth = 10'000;
    ui::Bitmap picture(sourceWidth, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < sourceWidth; ++x)
            picture.setPixel(x, y, ui::rgb(x * 7 & 0xFF, (x * 13 + y * 50) & 0xFF, x / 40 & 0xFF));
    const fs::path file = fs::temp_directory_path() / ("tessel-runs-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(ui::writePng(file.string(), picture));
    const auto image = decodedImageOf(readImageFile(file));
    fs::remove(file);
    ASSERT_NE(image, nullptr);
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case {56, 2}, Case {3, 1}, Case {7, 3}, Case {sourceWidth, 3}, Case {12'289, 5}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto thumb = image->thumbnail(c.width, c.height);
        ASSERT_TRUE(thumb.has_value());
        const ui::Bitmap expected = resample(picture, c.width, c.height);
        int worst = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const ui::Color a = thumb->pixel(x, y);
                const ui::Color b = expected.pixel(x, y);
                for (unsigned shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst,
                        std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(ImageThumbnailTest, AOneColourPictureFarLargerThanItsThumbnailKeepsItsColour)
{
    // Millions of source pixels to one thumbnail pixel: each adds a tiny
    // share, which a sum that has grown must not lose.
    struct Case {
        int sourceWidth;
        int sourceHeight;
        int width;
        int height;
    };
    const Case cases[] = {{1, 1'000'000, 1, 1}, {1'000'000, 1, 1, 1}, {3, 1'000'000, 2, 3}};
    const ui::Color colour = ui::rgb(200, 100, 50);
    const fs::path file = fs::temp_directory_path() / ("tessel-far-" + std::to_string(::getpid()) + ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight));
        ASSERT_TRUE(ui::writePng(file.string(), ui::Bitmap(c.sourceWidth, c.sourceHeight, colour)));
        const auto image = decodedImageOf(readImageFile(file));
        ASSERT_NE(image, nullptr);
        const auto thumb = image->thumbnail(c.width, c.height);
        ASSERT_TRUE(thumb.has_value());
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(thumb->pixel(x, y), colour) << x << ", " << y;
        }
    }
    fs::remove(file);
}

TEST(ImageTruncationTest, ACutSequentialJpegGivesOnlyTheRowsItsDataHolds)
{
    // Red with a little texture: the grey that libjpeg makes up once the
    // data has run out cannot pass for it.
    const std::string jpeg = testJpeg(64, 64, 3, 90, [](unsigned y, unsigned char* row) {
        for (unsigned x = 0; x < 64; ++x) {
            row[x * 3] = static_cast<unsigned char>(200 + (x * 7 + y * 13) % 56);
            row[x * 3 + 1] = static_cast<unsigned char>((x * 5 + y * 3) % 20);
            row[x * 3 + 2] = static_cast<unsigned char>((x * 3 + y * 11) % 20);
        }
    });
    const std::size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const std::size_t scanData = scan + 2 + (static_cast<unsigned char>(jpeg[scan + 2]) << 8)
        + static_cast<unsigned char>(jpeg[scan + 3]);
    const auto headerOnly = decodedImageOf(jpeg.substr(0, scanData));
    ASSERT_NE(headerOnly, nullptr);
    EXPECT_FALSE(headerOnly->bitmap().has_value()) << "no scan data, no rows";
    EXPECT_FALSE(headerOnly->thumbnail(8, 8).has_value());

    int partial = 0;
    for (std::size_t n = scanData + 1; n < jpeg.size(); ++n) {
        const auto bitmap = decodedImageOf(jpeg.substr(0, n))->bitmap();
        if (!bitmap)
            continue;
        ++partial;
        int madeUp = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const ui::Color c = bitmap->pixel(x, y);
                if (ui::alpha(c) != 0 && (ui::red(c) < 150 || ui::green(c) > 90))
                    ++madeUp;
            }
        }
        EXPECT_EQ(madeUp, 0) << "cut at " << n << " of " << jpeg.size();
    }
    EXPECT_GT(partial, 0);

    // Without its end marker every block is there: every row is given.
    const auto noEnd = decodedImageOf(jpeg.substr(0, jpeg.size() - 2))->bitmap();
    ASSERT_TRUE(noEnd.has_value());
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(ui::alpha(noEnd->pixel(63, y)), 255u) << "row " << y;
}

TEST(ImageScaleTest, SmallestDctScaleNotBelowTheTarget)
{
    struct Case {
        int width, height, targetWidth, targetHeight, eighths;
    };
    const Case cases[] = {
        {2592, 1944, 56, 56, 1},
        {2592, 1944, 16, 16, 1},
        {2592, 1944, 400, 300, 2},
        {2592, 1944, 648, 486, 2},
        {2592, 1944, 649, 486, 3},
        {100, 100, 200, 200, 8},
        {64, 48, 64, 48, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpegScaleFor(c.width, c.height, c.targetWidth, c.targetHeight), c.eighths)
            << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight;
}

// The PNG signature and an IHDR chunk announcing width by height (CRC right);
// its other fields are depth, colour type, compression, filter and interlace.
std::string pngHeader(std::uint32_t width, std::uint32_t height, const std::string& fields = {8, 6, 0, 0, 0})
{
    auto be = [](std::uint32_t v) {
        return std::string {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string chunk = "IHDR" + be(width) + be(height) + fields;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : chunk) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + chunk + be(~crc);
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ImageLimitTest, HugePicturesAreRefusedFromTheirHeader)
{
    const long before = peakKilobytes();
    for (const std::string& bytes :
        {pngHeader(70000, 70000), pngHeader(70000, 70000) + std::string(100, '\0'), pngHeader(8001, 8000)}) {
        EXPECT_EQ(decodedImageOf(bytes), nullptr);
    }
    // Within the limit the header is read, and the missing data gives no image.
    const auto fits = decodedImageOf(pngHeader(8000, 8000));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->width(), 8000);
    EXPECT_FALSE(fits->bitmap().has_value());
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);

    // A GIF screen of 65535 x 65535.
    const std::string gif = std::string("GIF89a\xff\xff\xff\xff\x00\x00\x00", 13) + "\x3b";
    EXPECT_EQ(decodedImageOf(gif), nullptr);
    // Not a picture at all.
    EXPECT_EQ(decodedImageOf("BM not a picture I know"), nullptr);
    EXPECT_EQ(Image::fromBuffer(nullptr, 0), nullptr);
}

TEST(ImageHeaderTest, APngHeaderWithFieldsLibpngRefusesIsNoPicture)
{
    struct Case {
        const char* name;
        std::string fields;
    } cases[] = {
        {"depth 7", {7, 6, 0, 0, 0}},
        {"depth 16 with a palette", {16, 3, 0, 0, 0}},
        {"colour type 5", {8, 5, 0, 0, 0}},
        {"compression 1", {8, 6, 1, 0, 0}},
        {"filter 1", {8, 6, 0, 1, 0}},
        {"interlace 2", {8, 6, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodedImageOf(pngHeader(40, 30, c.fields) + std::string(64, '\0'));
        EXPECT_EQ(image, nullptr) << image->width() << " x " << image->height();
    }
    // A sound header with damage behind it still gives its size.
    const auto cut = decodedImageOf(pngHeader(40, 30) + std::string(64, '\0'));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->width(), 40);
    EXPECT_FALSE(cut->bitmap().has_value());
}

TEST(ImageLimitTest, AWideRowPackedNearlyAsTightlyAsDeflateCanStillDecodes)
{
    // One solid row of 1,000,000 packs to about a thousandth of its bytes,
    // near what deflate can do at best: the data behind the header holds it.
    const int width = 1'000'000;
    const ui::Color blue = ui::rgb(0, 0, 200);
    const fs::path file = fs::temp_directory_path() / ("tessel-wide-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(ui::writePng(file.string(), ui::Bitmap(width, 1, blue)));
    const std::string bytes = readImageFile(file);
    fs::remove(file);
    EXPECT_LT(bytes.size() * 500, static_cast<std::size_t>(width) * 4);
    const auto image = decodedImageOf(bytes);
    ASSERT_NE(image, nullptr);
    const auto bitmap = image->bitmap();
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->pixel(width - 1, 0), blue);
    const auto thumb = image->thumbnail(4, 1);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->pixel(3, 0), blue);
}

TEST(ImageLimitTest, AJpegAboveTheLimitStillGivesItsThumbnail)
{
    // 67.2 megapixels in one grey, written with libjpeg: ImageMagick's resource
    // policy will not make one this large.
    const auto image = decodedImageOf(
        testJpeg(8200, 8200, 1, 30, [](unsigned, unsigned char* row) { std::fill(row, row + 8200, 160); }));
    ASSERT_NE(image, nullptr);
    EXPECT_GT(static_cast<std::uint64_t>(image->width()) * image->height(), kMaxDecodedPixels);
    EXPECT_FALSE(image->bitmap().has_value());
    const auto thumb = image->thumbnail(56, 56);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_EQ(thumb->width(), 56);
    EXPECT_NEAR(static_cast<int>(ui::red(thumb->pixel(20, 20))), 160, 3);
}

} // namespace
} // namespace tessel::media
