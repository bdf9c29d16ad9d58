#include "ui/WinTSPicture.h"

#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/media/Image.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The picture's thumbnail in the box; its image from a buffer or a file.
std::optional<tessel::ui::Bitmap> scaled(const tessel::media::Image* image, int width, int height, bool fill,
    tessel::ui::Color background, int margin)
{
    if (!image)
        return std::nullopt;
    const std::int64_t w = image->width();
    const std::int64_t h = image->height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const std::int64_t boxW = width;
    const std::int64_t boxH = height;
    const std::int64_t usableW = boxW - 2 * margin;
    const std::int64_t usableH = boxH - 2 * margin;
    // The scale is the fraction side / picture side: in whole percent, a
    // picture over a hundred times the box would scale to nothing.
    std::int64_t targetW;
    std::int64_t targetH;
    if (!fill) {
        const bool byWidth = boxW * h <= boxH * w;
        const std::int64_t side = byWidth ? boxW : boxH;
        const std::int64_t of = byWidth ? w : h;
        // A thin picture keeps a side of one pixel rather than none.
        targetW = std::max<std::int64_t>(w * side / of, 1) - 2 * margin;
        targetH = std::max<std::int64_t>(h * side / of, 1) - 2 * margin;
    } else if (h < w) {
        targetW = w * boxH / h - 2 * margin;
        targetH = boxH - 2 * margin;
    } else {
        targetW = boxW - 2 * margin;
        targetH = h * boxW / w - 2 * margin;
    }
    targetW = std::min(targetW, usableW);
    targetH = std::min(targetH, usableH);
    if (targetW <= 0 || targetH <= 0)
        return std::nullopt;
    auto thumb = image->thumbnail(static_cast<int>(targetW), static_cast<int>(targetH));
    if (!thumb)
        return std::nullopt;
    if (!fill || (thumb->width() == width && thumb->height() == height))
        return thumb;
    tessel::ui::Bitmap boxed(width, height, tessel::ui::opaque(background));
    const int left = (width - thumb->width()) / 2;
    const int top = (height - thumb->height()) / 2;
    for (int y = 0; y < thumb->height(); ++y) {
        for (int x = 0; x < thumb->width(); ++x)
            boxed.setPixel(left + x, top + y, thumb->pixel(x, y));
    }
    return boxed;
}

} // namespace

std::optional<tessel::ui::Bitmap> LoadPictureScaled(const std::uint8_t* data, std::size_t size, int width,
    int height, bool fill, tessel::ui::Color background, int margin)
{
    if (!data || size == 0 || width <= 0 || height <= 0 || margin < 0)
        return std::nullopt;
    const auto image = tessel::media::Image::fromBuffer(data, size);
    return scaled(image.get(), width, height, fill, background, margin);
}

std::uint64_t MaxPictureFileBytes()
{
    std::uint32_t limit = 0;
    registryReadDword(u"ClientConfig", u"VXLCFG_UPLOADALL_MAX_IMAGE_SIZE", &limit, 0);
    return limit != 0 ? limit : kDefaultMaxPictureFileBytes;
}

std::optional<tessel::ui::Bitmap> LoadPictureFile(
    const std::u16string& path, int width, int height, bool fill, tessel::ui::Color background, int margin)
{
    if (width <= 0 || height <= 0 || margin < 0)
        return std::nullopt;
    std::string host;
    if (!tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), &host))
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(host, error))
        return std::nullopt;
    const std::uint64_t size = std::filesystem::file_size(host, error);
    if (error || size == 0)
        return std::nullopt;
    // Read on the user-interface thread: a file larger than any picture the
    // phone sends is not opened, and a picture is read only as far as its
    // decoder asks.
    if (size > MaxPictureFileBytes()) {
        winTSLog(kLogWarning,
            "Not showing " + tessel::kernel::wideToUtf8(path) + ": " + std::to_string(size)
                + " bytes is more than a picture may be");
        return std::nullopt;
    }
    const auto image = tessel::media::Image::fromFile(host);
    return scaled(image.get(), width, height, fill, background, margin);
}
