#include "platform/media/Image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <sys/stat.h>

#include <algorithm>

namespace tessel::media {

// A picture's bytes as a decoder reads them: a buffer, or an open file read
// only as far as the decoder asks. `size` is the file's size when it was
// opened: a file that shrinks since reads short, as a cut one does.
struct ImageInput {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::FILE* file = nullptr;
    std::uint64_t offset = 0;

    // From the start again; false when a file cannot go there.
    bool rewind()
    {
        offset = 0;
        return !file || std::fseek(file, 0, SEEK_SET) == 0;
    }
    std::size_t read(void* out, std::size_t count)
    {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining()));
        if (file)
            n = std::fread(out, 1, n, file);
        else if (n > 0)
            std::memcpy(out, data + offset, n);
        offset += n;
        return n;
    }
    std::uint64_t remaining() const { return offset < size ? size - offset : 0; }
};

namespace {

bool tooLarge(std::uint64_t width, std::uint64_t height);

} // namespace

// Where decoded rows go: a whole bitmap, made when the first row has
// arrived (a header announcing a huge picture with nothing behind it costs
// nothing), or a thumbnail's accumulator, which never holds the picture.
// Rows may come in any order; a row that never comes stays transparent.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The decoded size, before any row; false refuses it.
    virtual bool begin(int width, int height) = 0;
    virtual void row(int y, const std::uint32_t* pixels) = 0;
    virtual bool any() const = 0;
};

class WholeSink : public RowSink {
public:
    bool begin(int width, int height) override
    {
        width_ = width;
        height_ = height;
        return !tooLarge(width, height);
    }
    void row(int y, const std::uint32_t* pixels) override
    {
        if (y < 0 || y >= height_)
            return;
        if (bitmap_.empty())
            bitmap_ = ui::Bitmap(width_, height_, 0);
        std::memcpy(bitmap_.row(y), pixels, static_cast<std::size_t>(width_) * 4);
    }
    bool any() const override { return !bitmap_.empty(); }
    // The bitmap to decode into in place (an interlaced PNG needs its rows
    // between passes); made on the first call.
    std::uint32_t* rowFor(int y)
    {
        if (bitmap_.empty())
            bitmap_ = ui::Bitmap(width_, height_, 0);
        return bitmap_.row(y);
    }
    ui::Bitmap take() { return std::move(bitmap_); }

private:
    int width_ = 0;
    int height_ = 0;
    ui::Bitmap bitmap_;
};

// Area average to the thumbnail's size, one source row at a time.
class ThumbnailSink : public RowSink {
public:
    ThumbnailSink(int width, int height)
        : width_(width)
        , height_(height)
    {
    }
    bool begin(int width, int height) override
    {
        sourceWidth_ = width;
        sourceHeight_ = height;
        if (width <= 0 || height <= 0)
            return false;
        sums_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0.0);
        across_.assign(static_cast<std::size_t>(width_) * 4, 0.0);
        // Each thumbnail column covers a run of source pixels; the weights
        // are worked out per row, so the cost stays with the thumbnail's
        // width however wide the source row is.
        columns_.resize(static_cast<std::size_t>(width_));
        for (int x = 0; x < width_; ++x)
            columns_[x]
                = {static_cast<double>(x) * width / width_, static_cast<double>(x + 1) * width / width_};
        return true;
    }
    void row(int y, const std::uint32_t* pixels) override
    {
        if (y < 0 || y >= sourceHeight_)
            return;
        beginRow();
        run(0, sourceWidth_, pixels);
        endRow(y);
    }
    // A row in runs from the left, for a decoder that holds the row only in
    // its own buffer: beginRow, run for each part in order, endRow. Each sum
    // adds the same terms in the same order as a whole row does.
    void beginRow()
    {
        std::fill(across_.begin(), across_.end(), 0.0);
        column_ = 0;
    }
    void run(int from, int count, const std::uint32_t* pixels)
    {
        const int to = std::min(from + count, sourceWidth_);
        while (column_ < width_ && columns_[column_].end <= from)
            ++column_;
        for (int x = column_; x < width_ && columns_[x].start < to; ++x) {
            double* acc = &across_[static_cast<std::size_t>(x) * 4];
            const double start = columns_[x].start;
            const double end = columns_[x].end;
            for (int s = std::max(static_cast<int>(start), from); s < to && s < end; ++s) {
                const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
                if (covered <= 0)
                    continue;
                const double weight = covered / (end - start);
                const ui::Color c = pixels[s - from];
                acc[0] += ui::red(c) * weight;
                acc[1] += ui::green(c) * weight;
                acc[2] += ui::blue(c) * weight;
                acc[3] += ui::alpha(c) * weight;
            }
        }
    }
    void endRow(int y)
    {
        any_ = true;
        // The thumbnail rows this source row overlaps, by how much of each.
        const double scale = static_cast<double>(height_) / sourceHeight_;
        const int first = static_cast<int>(y * scale);
        for (int t = first; t < height_; ++t) {
            const double top = std::max<double>(y, t / scale);
            const double bottom = std::min<double>(y + 1, (t + 1) / scale);
            // y * scale may round just below a whole row, so the first row
            // tried can end where this one starts; the next one still counts.
            if (bottom <= top && t == first)
                continue;
            if (bottom <= top)
                break;
            const double w = (bottom - top) * scale;
            double* out = &sums_[static_cast<std::size_t>(t) * width_ * 4];
            for (int i = 0; i < width_ * 4; ++i)
                out[i] += across_[static_cast<std::size_t>(i)] * w;
        }
    }
    bool any() const override { return any_; }
    ui::Bitmap take() const
    {
        ui::Bitmap out(width_, height_, 0);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const double* v = &sums_[(static_cast<std::size_t>(y) * width_ + x) * 4];
                unsigned c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] = static_cast<unsigned>(std::clamp(v[k] + 0.5, 0.0, 255.0));
                out.setPixel(x, y, c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24);
            }
        }
        return out;
    }

private:
    // The source columns a thumbnail column covers, [start, end). Sums are
    // in double: millions of source pixels may go into one, each adding a
    // share a float sum of a few hundred would round away.
    struct Column {
        double start;
        double end;
    };
    int width_;
    int height_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int column_ = 0; // the first column the next run may reach
    bool any_ = false;
    std::vector<Column> columns_;
    std::vector<double> across_;
    std::vector<double> sums_;
};

namespace {

// libjpeg's working memory (a progressive picture keeps all its
// coefficients: 15 MB for five megapixels); beyond it the decoder fails
// instead of allocating.
constexpr long kJpegMemoryLimit = 96L * 1024 * 1024;
// The largest ancillary PNG chunk read into memory.
constexpr std::size_t kPngChunkLimit = 8 * 1024 * 1024;
// Ancillary chunks a picture is shown without, as libpng lists chunk names.
constexpr png_byte kPngUnreadChunks[] = "tEXt\0zTXt\0iTXt\0sPLT";
// Deflate packs at most this many bytes into one (258 in two bits).
constexpr std::size_t kDeflateMaxRatio = 1032;
// Pixels of a PNG row taken from libpng's buffer at a time.
constexpr png_uint_32 kPngRunPixels = 4096;

bool tooLarge(std::uint64_t width, std::uint64_t height)
{
    return width == 0 || height == 0 || width * height > kMaxDecodedPixels;
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool dataRanOut = false; // libjpeg put an end marker after the last byte
    bool endOfData = false; // and needed bits past it (it goes on with grey)
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr info, int level)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    // Running out is not yet the end: the Huffman decoder reads ahead, so
    // the last blocks of a picture without its end marker run out too, and
    // it says when it needs bits past the end. The arithmetic one does not.
    if (level < 0 && error->manager.msg_code == JWRN_JPEG_EOF) {
        error->dataRanOut = true;
        if (reinterpret_cast<j_decompress_ptr>(info)->arith_code)
            error->endOfData = true;
    }
    if (level < 0 && error->manager.msg_code == JWRN_HIT_MARKER && error->dataRanOut)
        error->endOfData = true;
}

void jpegNoOutput(j_common_ptr)
{
}

// Stops a picture with more scans than any camera writes.
void jpegScanLimit(j_common_ptr info)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxJpegScans)
        jpegFail(info);
}

struct JpegDecoder {
    jpeg_decompress_struct info {};
    JpegError error {};
    jpeg_progress_mgr progress {};
    bool ready = true; // false: a file that cannot go back to its start
    // Outside the decoding function's frame, which an error longjmps to.
    std::vector<std::uint32_t> pixels;

    explicit JpegDecoder(ImageInput input)
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jpegFail;
        error.manager.emit_message = jpegQuiet;
        error.manager.output_message = jpegNoOutput;
        jpeg_create_decompress(&info);
        info.mem->max_memory_to_use = kJpegMemoryLimit;
        progress.progress_monitor = jpegScanLimit;
        info.progress = &progress;
        if (!input.rewind())
            ready = false;
        else if (input.file)
            jpeg_stdio_src(&info, input.file);
        else
            jpeg_mem_src(&info, input.data, static_cast<unsigned long>(input.size));
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&info); }
};

// Header facts; false for a damaged header.
bool jpegHeader(JpegDecoder& d, int* width, int* height, bool* progressive)
{
    if (!d.ready)
        return false;
    if (setjmp(d.error.jump))
        return false;
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return false;
    *width = static_cast<int>(d.info.image_width);
    *height = static_cast<int>(d.info.image_height);
    *progressive = d.info.progressive_mode != 0;
    return true;
}

void cmykRow(const JSAMPLE* src, std::uint32_t* dst, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x) {
        unsigned c = src[4 * x];
        unsigned m = src[4 * x + 1];
        unsigned y = src[4 * x + 2];
        unsigned k = src[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        dst[x] = ui::rgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Decodes at n/8 into sink; false on an error, a size it refuses or no
// row. Rows from where the data ran out are not given (they would be grey).
bool jpegDecode(JpegDecoder& d, int scaleEighths, RowSink& sink)
{
    if (!d.ready)
        return false;
    if (setjmp(d.error.jump))
        return sink.any();
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return false;
    d.info.scale_num = static_cast<unsigned>(scaleEighths);
    d.info.scale_denom = 8;
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&d.info);
    if (!sink.begin(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height)))
        return false;
    // Adobe's CMYK pictures store the inks inverted.
    const bool inverted = d.info.saw_Adobe_marker != 0;
    jpeg_start_decompress(&d.info);
    // A progressive picture has read all its scans by now: a cut one shows
    // what they hold. A sequential one reads as it goes.
    d.error.endOfData = false;
    const unsigned width = d.info.output_width;
    std::vector<std::uint32_t>& pixels = d.pixels;
    pixels.assign(width, 0);
    JSAMPARRAY line = cmyk
        ? (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE, width * 4, 1)
        : nullptr;
    while (d.info.output_scanline < d.info.output_height) {
        const int y = static_cast<int>(d.info.output_scanline);
        if (cmyk) {
            jpeg_read_scanlines(&d.info, line, 1);
            cmykRow(line[0], pixels.data(), width, inverted);
        } else {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data());
            jpeg_read_scanlines(&d.info, &row, 1);
        }
        // The row read as the data ran out is already part grey.
        if (d.error.endOfData)
            return sink.any();
        sink.row(y, pixels.data());
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// ---- PNG ----

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<ImageInput*>(png_get_io_ptr(png));
    if (count > source->remaining() || source->read(out, count) != count)
        png_error(png, "truncated");
}

void pngQuiet(png_structp, png_const_charp)
{
}

void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

struct PngDecoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ImageInput source;
    // Outside the decoding function's frame, which an error longjmps to.
    std::vector<std::uint32_t> pixels;

    explicit PngDecoder(ImageInput input)
        : source(input)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
        if (png && source.rewind())
            info = png_create_info_struct(png);
        if (info) {
            png_set_read_fn(png, &source, pngRead);
            png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
            png_set_chunk_malloc_max(png, kPngChunkLimit);
            // Nothing shows texts or suggested palettes, and libpng would keep
            // up to a thousand of them, each compressed one inflated to 8 MB
            // from 8 kB: they are passed over unread.
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPngUnreadChunks, 4);
        }
    }
    ~PngDecoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    bool ready() const { return info != nullptr; }
};

// The size from IHDR; what follows it may be cut or damaged (the decode
// then gives what it can).
bool pngHeader(PngDecoder& d, int* width, int* height)
{
    if (!d.ready())
        return false;
    if (!setjmp(png_jmpbuf(d.png)))
        png_read_info(d.png, d.info);
    // libpng keeps the size of an IHDR whose other fields it then refuses;
    // its own check of them tells a damaged header from damage behind it.
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
    png_get_IHDR(d.png, d.info, &w, &h, &depth, &colourType, &interlace, &compression, &filter);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return *width > 0 && *height > 0;
}

// A PNG's row goes to a thumbnail straight from libpng's buffer, after its
// transformations, a run at a time: a copy of a row as wide as the picture
// would cost as much as libpng's own two rows. An interlaced pass's row holds
// only the pass's columns; the others go as transparent, as in the bitmap
// before the later passes fill them.
struct PngRowFeed {
    ThumbnailSink* sink;
    png_uint_32 width;
    bool interlaced;
    int y;
};

void pngRowToThumbnail(png_structp png, png_row_infop info, png_bytep data)
{
    auto* feed = static_cast<PngRowFeed*>(png_get_user_transform_ptr(png));
    const int pass = feed->interlaced ? png_get_current_pass_number(png) : 0;
    const png_uint_32 start = feed->interlaced ? PNG_PASS_START_COL(pass) : 0;
    const int shift = feed->interlaced ? PNG_PASS_COL_SHIFT(pass) : 0;
    const png_uint_32 step = 1u << shift;
    std::uint32_t pixels[kPngRunPixels];
    feed->sink->beginRow();
    for (png_uint_32 x = 0; x < feed->width; x += kPngRunPixels) {
        const png_uint_32 count = std::min(kPngRunPixels, feed->width - x);
        if (step == 1) {
            std::memcpy(pixels, data + static_cast<std::size_t>(x) * 4, static_cast<std::size_t>(count) * 4);
        } else {
            std::fill(pixels, pixels + count, 0u);
            png_uint_32 column = start >= x ? start : start + (x - start + step - 1) / step * step;
            for (; column < x + count && (column - start) >> shift < info->width; column += step)
                std::memcpy(
                    &pixels[column - x], data + static_cast<std::size_t>((column - start) >> shift) * 4, 4);
        }
        feed->sink->run(static_cast<int>(x), static_cast<int>(count), pixels);
    }
    feed->sink->endRow(feed->y);
}

// Rows that arrived before an error stay; false when none did. An
// interlaced picture goes whole into its bitmap in place (each pass adds to
// the rows); to a thumbnail each pass's row goes as a row of its own, the
// other passes' pixels transparent, since the area average adds them up.
bool pngDecode(PngDecoder& d, RowSink& sink, WholeSink* whole)
{
    if (!d.ready())
        return false;
    if (setjmp(png_jmpbuf(d.png)))
        return sink.any();
    png_read_info(d.png, d.info);
    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    if (tooLarge(width, height))
        return false;
    // The row buffers are made before any row is read: a row wider than the
    // bytes behind the header could hold (an interlaced picture's first row
    // is an eighth) is refused before it costs its width several times over.
    const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
    const png_size_t firstRowBytes = png_get_rowbytes(d.png, d.info) / (interlaced ? 8 : 1);
    if (firstRowBytes / kDeflateMaxRatio > d.source.remaining())
        return false;
    png_set_expand(d.png);
    png_set_strip_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(d.png);
    auto* small = whole ? nullptr : dynamic_cast<ThumbnailSink*>(&sink);
    PngRowFeed feed {small, width, passes > 1, 0};
    if (small) {
        png_set_read_user_transform_fn(d.png, pngRowToThumbnail);
        png_set_user_transform_info(d.png, &feed, 0, 0);
    }
    png_read_update_info(d.png, d.info);
    if (png_get_rowbytes(d.png, d.info) != static_cast<png_size_t>(width) * 4)
        return false;
    if (!sink.begin(static_cast<int>(width), static_cast<int>(height)))
        return false;
    if (small) {
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                feed.y = static_cast<int>(y);
                png_read_row(d.png, nullptr, nullptr);
            }
        }
        png_read_end(d.png, nullptr);
        return true;
    }
    std::vector<std::uint32_t>& pixels = d.pixels;
    pixels.assign(width, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (passes > 1 && whole && whole->any()) {
                png_read_row(d.png, reinterpret_cast<png_bytep>(whole->rowFor(static_cast<int>(y))), nullptr);
                continue;
            }
            png_read_row(d.png, reinterpret_cast<png_bytep>(pixels.data()), nullptr);
            sink.row(static_cast<int>(y), pixels.data());
        }
    }
    png_read_end(d.png, nullptr);
    return true;
}

// ---- GIF ----

int gifRead(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<ImageInput*>(gif->UserData);
    return static_cast<int>(source->read(out, count < 0 ? 0 : static_cast<std::size_t>(count)));
}

struct GifDecoder {
    ImageInput source;
    GifFileType* gif = nullptr;

    explicit GifDecoder(ImageInput input)
        : source(input)
    {
        int error = 0;
        if (source.rewind())
            gif = DGifOpen(&source, gifRead, &error);
    }
    ~GifDecoder()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

// The first frame over a transparent screen; rows that arrived stay.
bool gifDecode(GifDecoder& d, RowSink& sink)
{
    GifFileType* gif = d.gif;
    if (!gif || tooLarge(gif->SWidth, gif->SHeight))
        return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return false;
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!map || frame.Width <= 0 || frame.Height <= 0 || tooLarge(frame.Width, frame.Height))
            return false;
        if (!sink.begin(gif->SWidth, gif->SHeight))
            return false;
        std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(gif->SWidth), 0);
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = frame.Interlace ? kStart[pass] : 0;
            const int step = frame.Interlace ? kStep[pass] : 1;
            for (int y = start; y < frame.Height; y += step) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                    return sink.any();
                std::fill(pixels.begin(), pixels.end(), 0u);
                for (int x = 0; x < frame.Width; ++x) {
                    const int index = line[static_cast<std::size_t>(x)];
                    const int at = frame.Left + x;
                    if (index == transparent || index >= map->ColorCount || at < 0 || at >= gif->SWidth)
                        continue;
                    const GifColorType& c = map->Colors[index];
                    pixels[static_cast<std::size_t>(at)] = ui::rgb(c.Red, c.Green, c.Blue);
                }
                sink.row(frame.Top + y, pixels.data());
            }
        }
        return true;
    }
}

} // namespace

int jpegScaleFor(int width, int height, int targetWidth, int targetHeight)
{
    for (int n = 1; n < 8; ++n) {
        const long long w = (static_cast<long long>(width) * n + 7) / 8;
        const long long h = (static_cast<long long>(height) * n + 7) / 8;
        if (w >= targetWidth && h >= targetHeight)
            return n;
    }
    return 8;
}

std::unique_ptr<Image> Image::fromBuffer(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return nullptr;
    std::unique_ptr<Image> image(new Image);
    if (!image->readHeader(ImageInput {data, size}))
        return nullptr;
    image->data_.assign(data, data + size);
    return image;
}

std::unique_ptr<Image> Image::fromFile(const std::string& hostPath)
{
    std::shared_ptr<std::FILE> file(std::fopen(hostPath.c_str(), "rbe"), [](std::FILE* f) {
        if (f)
            std::fclose(f);
    });
    struct stat facts { };
    if (!file || ::fstat(::fileno(file.get()), &facts) != 0 || !S_ISREG(facts.st_mode))
        return nullptr;
    std::unique_ptr<Image> image(new Image);
    image->file_ = file;
    image->fileSize_ = static_cast<std::uint64_t>(facts.st_size);
    if (!image->readHeader(image->input()))
        return nullptr;
    return image;
}

bool Image::readHeader(const ImageInput& input)
{
    std::uint8_t signature[8];
    ImageInput start = input;
    if (!start.rewind() || start.read(signature, sizeof signature) != sizeof signature)
        return false;
    int width = 0;
    int height = 0;
    if (signature[0] == 0xFF && signature[1] == 0xD8) {
        format_ = ImageFormat::Jpeg;
        JpegDecoder d(input);
        if (!jpegHeader(d, &width, &height, &progressive_))
            return false;
        // Its smallest decoding is an eighth on each side.
        if (tooLarge(
                (static_cast<std::uint64_t>(width) + 7) / 8, (static_cast<std::uint64_t>(height) + 7) / 8))
            return false;
    } else if (png_sig_cmp(signature, 0, 8) == 0) {
        format_ = ImageFormat::Png;
        PngDecoder d(input);
        if (!pngHeader(d, &width, &height) || tooLarge(width, height))
            return false;
    } else if (std::memcmp(signature, "GIF87a", 6) == 0 || std::memcmp(signature, "GIF89a", 6) == 0) {
        format_ = ImageFormat::Gif;
        GifDecoder d(input);
        if (!d.gif || tooLarge(d.gif->SWidth, d.gif->SHeight))
            return false;
        width = d.gif->SWidth;
        height = d.gif->SHeight;
    } else {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

ImageInput Image::input() const
{
    if (file_)
        return ImageInput {nullptr, fileSize_, file_.get()};
    return ImageInput {data_.data(), data_.size()};
}

bool Image::decodeInto(int scaleEighths, RowSink& rows, WholeSink* whole) const
{
    switch (format_) {
    case ImageFormat::Jpeg: {
        JpegDecoder d(input());
        return jpegDecode(d, scaleEighths, rows);
    }
    case ImageFormat::Png: {
        PngDecoder d(input());
        return pngDecode(d, rows, whole);
    }
    case ImageFormat::Gif: {
        GifDecoder d(input());
        return gifDecode(d, rows);
    }
    }
    return false;
}

std::optional<ui::Bitmap> Image::decode(int scaleEighths) const
{
    WholeSink whole;
    if (!decodeInto(scaleEighths, whole, &whole) || !whole.any())
        return std::nullopt;
    return whole.take();
}

std::optional<ui::Bitmap> Image::bitmap() const
{
    if (tooLarge(width_, height_))
        return std::nullopt;
    return decode(8);
}

std::optional<ui::Bitmap> Image::thumbnail(int width, int height) const
{
    if (width < 1 || height < 1 || tooLarge(width, height))
        return std::nullopt;
    const int scale = format_ == ImageFormat::Jpeg ? jpegScaleFor(width_, height_, width, height) : 8;
    ThumbnailSink small(width, height);
    if (!decodeInto(scale, small, nullptr) || !small.any())
        return std::nullopt;
    return small.take();
}

ui::Bitmap resample(const ui::Bitmap& source, int width, int height)
{
    ui::Bitmap out(width, height, 0);
    if (source.empty() || out.empty())
        return out;
    const int sw = source.width();
    const int sh = source.height();
    // Horizontal pass into sums per channel, then vertical. Output rows go
    // in order and each source row is filtered across when the first of
    // them reaches it, so only one such row and one output row of sums are
    // held, whatever the height; each sum adds the same terms in the same
    // order as when every filtered row was kept.
    std::vector<float> across(static_cast<std::size_t>(width) * 4, 0.0f);
    std::vector<double> down(static_cast<std::size_t>(width) * 4, 0.0);
    int acrossRow = -1;
    auto spread = [](int from, int to, int index, auto&& add) {
        const double start = static_cast<double>(index) * from / to;
        const double end = static_cast<double>(index + 1) * from / to;
        const int first = static_cast<int>(start);
        const int last = std::min(from - 1, static_cast<int>(end - 1e-9));
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double w = std::min<double>(s + 1, end) - std::max<double>(s, start);
            if (w > 0) {
                add(s, w);
                total += w;
            }
        }
        return total;
    };
    auto filterAcross = [&](int y) {
        const auto* row = source.row(y);
        for (int x = 0; x < width; ++x) {
            float* sum = &across[static_cast<std::size_t>(x) * 4];
            double acc[4] = {0, 0, 0, 0};
            const double total = spread(sw, width, x, [&](int s, double w) {
                const ui::Color c = row[s];
                acc[0] += ui::red(c) * w;
                acc[1] += ui::green(c) * w;
                acc[2] += ui::blue(c) * w;
                acc[3] += ui::alpha(c) * w;
            });
            for (int k = 0; k < 4; ++k)
                sum[k] = static_cast<float>(total > 0 ? acc[k] / total : 0);
        }
    };
    for (int y = 0; y < height; ++y) {
        std::fill(down.begin(), down.end(), 0.0);
        const double total = spread(sh, height, y, [&](int s, double w) {
            if (s != acrossRow) {
                filterAcross(s);
                acrossRow = s;
            }
            for (int x = 0; x < width; ++x) {
                const float* v = &across[static_cast<std::size_t>(x) * 4];
                double* acc = &down[static_cast<std::size_t>(x) * 4];
                for (int k = 0; k < 4; ++k)
                    acc[k] += v[k] * w;
            }
        });
        for (int x = 0; x < width; ++x) {
            const double* acc = &down[static_cast<std::size_t>(x) * 4];
            unsigned channel[4];
            for (int k = 0; k < 4; ++k)
                channel[k]
                    = static_cast<unsigned>(std::clamp(total > 0 ? acc[k] / total + 0.5 : 0.0, 0.0, 255.0));
            out.setPixel(x, y, channel[0] | channel[1] << 8 | channel[2] << 16 | channel[3] << 24);
        }
    }
    return out;
}

} // namespace tessel::media
