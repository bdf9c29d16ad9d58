/*
 * Serves a phone-path file to the engine as an outbound voice memo. The path is mapped to a host
 * path on each open and on each size query. The file is read with stdio in chunks of the size the
 * engine asks for, each read reporting its data and then a status that says whether more may
 * follow. The temporary file is held from construction to destruction.
 */
#include "ui/WinTSFileSource.h"

#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/tesselres/TesselRes.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSStorage.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <vector>

namespace {

bool hostPathOf(const std::u16string& path, std::string* host)
{
    return tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), host);
}

} // namespace

CWinTSFileSource::CWinTSFileSource(const std::u16string& path)
    : path_(path)
{
    // The buffer is zeroed and one longer than kMaxMimeType, so a type left unwritten reads as
    // empty.
    char16_t type[kMaxMimeType + 1] = {};
    WinTS_getMimeType(path_.c_str(), type, kMaxMimeType + 1);
    mimeType_ = type;
    HoldTempFile(path_);
}

CWinTSFileSource::~CWinTSFileSource()
{
    close();
    ReleaseTempFile(path_);
}

void CWinTSFileSource::open(CVXLCallback* callback)
{
    // Opening again first closes any file already open, so at most one handle is held.
    close();
    std::string host;
    // A path that does not map to a host path leaves file_ null, which is reported as kNotOpen.
    if (hostPathOf(path_, &host))
        file_ = std::fopen(host.c_str(), "rb");
    vxlReport(callback, file_ ? 0u : static_cast<std::uint32_t>(kNotOpen));
}

void CWinTSFileSource::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

void CWinTSFileSource::read(CVXLOemXferReader* reader, std::int32_t size)
{
    if (!reader)
        return;
    if (!file_) {
        reader->status(kNotOpen);
        return;
    }
    std::vector<std::uint8_t> buffer;
    try {
        // A size of zero or below reads nothing: data is still reported, with a count of 0.
        buffer.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    } catch (const std::bad_alloc&) {
        reader->status(kReadOutOfMemory);
        return;
    }
    const std::size_t count = buffer.empty() ? 0 : std::fread(buffer.data(), 1, buffer.size(), file_);
    reader->data(buffer.data(), static_cast<std::uint32_t>(count));
    // An empty read at end of file or on error ends the transfer. A short read that still got data
    // reports kReadMore, so the end comes on the next call.
    reader->status(count == 0 && (std::feof(file_) || std::ferror(file_)) ? kReadEnd : kReadMore);
}

void CWinTSFileSource::rewind(CVXLCallback* callback)
{
    vxlReport(callback, 0);
}

std::int32_t CWinTSFileSource::getSize()
{
    std::string host;
    struct stat info { };
    if (!hostPathOf(path_, &host) || ::stat(host.c_str(), &info) != 0)
        return 0;
    // Sizes above INT32_MAX are clamped. An unmappable or missing file reports 0.
    return static_cast<std::int32_t>(std::min<off_t>(info.st_size, INT32_MAX));
}

CVXLString CWinTSFileSource::memoName() const
{
    // Both slash kinds count as folder separators, and a path without either is returned whole.
    const std::size_t slash = path_.find_last_of(u"\\/");
    return tessel::kernel::wideToUtf8(slash == std::u16string::npos ? path_ : path_.substr(slash + 1))
        .c_str();
}

void CWinTSFileSource::submitFailed(std::int32_t step)
{
    winTSLog(kLogFailure,
        "the voice memo " + tessel::kernel::wideToUtf8(path_) + " was not taken (step " + std::to_string(step)
            + ")");
}
