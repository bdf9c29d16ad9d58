/*
 * Makes JPEG test pictures. testJpeg compresses rows from a callback into memory with libjpeg.
 * testManyScanJpeg writes a flat grey picture with it, has jpegtran make it progressive in a
 * per-process temporary folder, then walks the segments to repeat the final scan.
 */
#include "tests/support/JpegFixture.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

std::string testJpeg(int width, int height, int components, int quality,
    const std::function<void(unsigned y, unsigned char* row)>& fill)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates out and sets size as it writes; it is freed with free after the bytes are
    // copied.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row buffer is reused for every scanline: width 4 with 3 components is 12 bytes.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * components);
    while (info.next_scanline < info.image_height) {
        fill(info.next_scanline, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

std::string testManyScanJpeg(int side, int scans)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tessel-many-scans-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        std::ofstream flat(folder / "flat.jpg", std::ios::binary);
        flat << testJpeg(
            side, side, 3, 80, [side](unsigned, unsigned char* row) { std::fill(row, row + side * 3, 150); });
    }
    const TestCommandResult made
        = testRunCommand(testCheckTool(testToolJpegtran()).path + " -progressive -outfile '"
            + (folder / "prog.jpg").string() + "' '" + (folder / "flat.jpg").string() + "' 2>&1");
    std::string jpeg;
    {
        std::ifstream in(folder / "prog.jpg", std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove_all(folder);
    if (made.status != 0)
        return "";
    // Walk the segments to the last scan and its entropy-coded data.
    std::size_t at = 2;
    std::size_t lastScan = 0;
    std::size_t lastEnd = 0;
    int found = 0;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xD9)
            break;
        const std::size_t length
            = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        std::size_t next = at + 2 + length;
        if (marker == 0xDA) {
            // A start-of-scan header is followed by entropy-coded data with no length, so it runs
            // until an 0xFF that is not stuffed (followed by 0) and not a restart marker (0xD0 to
            // 0xD7).
            while (next + 1 < jpeg.size()) {
                const auto b = static_cast<unsigned char>(jpeg[next + 1]);
                if (static_cast<unsigned char>(jpeg[next]) == 0xFF && b != 0 && !(b >= 0xD0 && b <= 0xD7))
                    break;
                ++next;
            }
            lastScan = at;
            lastEnd = next;
            ++found;
        }
        at = next;
    }
    // Fewer than two scans means the picture is not progressive.
    if (found < 2)
        return "";
    const std::string scan = jpeg.substr(lastScan, lastEnd - lastScan);
    std::string out = jpeg.substr(0, lastEnd);
    // Copies go before the end-of-image marker: with 5 scans written, scans 8 adds 3 copies; scans
    // at or below 5 adds none.
    for (int i = found; i < scans; ++i)
        out += scan;
    return out + jpeg.substr(lastEnd);
}
