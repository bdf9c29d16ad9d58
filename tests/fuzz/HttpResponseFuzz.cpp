#include "engine/transport/http/VXLHttpBodyFramer.h"
#include "engine/transport/http/VXLHttpResponse.h"
#include "engine/transport/http/VXLHttpResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Feeds fuzzer bytes to the response reader and to the chunked body framer
// whole and split into pieces: both ways must reach the same verdict and,
// for the framer, the same body bytes, all taken from inside the bytes shown.
namespace {

// Limits far below the product's (64 KB head and trailer, 8 KB line), which
// have tests of their own, so that inputs of a few KB reach every limit and
// each input costs little.
constexpr std::uint32_t kHeadLimit = 2048;
constexpr std::uint32_t kLineLimit = 512;
constexpr std::uint32_t kTrailerLimit = 2048;
// Room past the head and trailer limits and the framer's 1 KB size line.
constexpr std::size_t kMaxInput = 4096;
// Inputs up to this long are fed a byte at a time, so that every split point
// is a feed boundary; longer ones in pieces of 1 to kLongestPiece bytes, each
// size drawn from the input's own bytes, so that the fuzzer steers where the
// splits fall.
constexpr std::size_t kEveryPointUpTo = 256;
constexpr std::size_t kLongestPiece = 64;

class Pieces {
public:
    Pieces(const std::uint8_t* data, std::size_t size, bool whole)
        : data_(data)
        , size_(size)
        , whole_(whole)
    {
    }

    // The size of the next piece, with `left` bytes still to feed.
    std::size_t next(std::size_t left)
    {
        std::size_t n = left;
        if (!whole_)
            n = size_ <= kEveryPointUpTo ? 1 : 1 + data_[drawn_++ % size_] % kLongestPiece;
        return n < left ? n : left;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool whole_;
    std::size_t drawn_ = 0;
};

CVXLScanResult readHead(const std::uint8_t* data, std::size_t size, bool whole, std::uint32_t* rest)
{
    CVXLByteBuffer buffer;
    CVXLHttpResponse response;
    CVXLHttpResponseReader reader;
    reader.setBuffer(&buffer);
    reader.setLimits(kHeadLimit, kLineLimit);
    reader.reset();
    reader.bind(&response);
    Pieces pieces(data, size, whole);
    CVXLScanResult result = CVXLScanResult::NeedMore;
    std::size_t fed = 0;
    while (result == CVXLScanResult::NeedMore && fed < size) {
        const std::size_t n = pieces.next(size - fed);
        buffer.append(data + fed, static_cast<std::uint32_t>(n));
        fed += n;
        result = reader.feed();
    }
    *rest = buffer.length() + static_cast<std::uint32_t>(size - fed);
    return result;
}

// Shows the framer each piece together with what it left.
CVXLScanResult frameChunks(const std::uint8_t* data, std::size_t size, bool whole, std::string* body)
{
    CVXLHttpBodyFramer framer;
    framer.setMaxTrailerLength(kTrailerLimit);
    framer.frameByChunks();
    Pieces pieces(data, size, whole);
    std::string pending;
    CVXLScanResult result = CVXLScanResult::NeedMore;
    for (std::size_t fed = 0; fed < size && result == CVXLScanResult::NeedMore;) {
        const std::size_t n = pieces.next(size - fed);
        pending.append(reinterpret_cast<const char*>(data + fed), n);
        fed += n;
        while (result == CVXLScanResult::NeedMore && !pending.empty()) {
            CVXLHttpBodyFramer::Taken taken;
            result = framer.take(reinterpret_cast<const std::uint8_t*>(pending.data()),
                static_cast<std::uint32_t>(pending.size()), &taken);
            const std::size_t used = static_cast<std::size_t>(taken.framing) + taken.body;
            if (used > pending.size() || (used == 0 && result == CVXLScanResult::NeedMore))
                __builtin_trap();
            body->append(pending, taken.framing, taken.body);
            pending.erase(0, used);
        }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput)
        return 0;
    std::uint32_t restWhole = 0;
    std::uint32_t restSplit = 0;
    const CVXLScanResult whole = readHead(data, size, true, &restWhole);
    const CVXLScanResult split = readHead(data, size, false, &restSplit);
    if (whole != split)
        __builtin_trap();
    if (whole == CVXLScanResult::Done && restWhole != restSplit)
        __builtin_trap();

    std::string bodyWhole;
    std::string bodySplit;
    if (frameChunks(data, size, true, &bodyWhole) != frameChunks(data, size, false, &bodySplit)
        || bodyWhole != bodySplit)
        __builtin_trap();
    return 0;
}
