/*
 * Writes and reads RIFF WAVE files. writeWaveFile builds a 44-byte header and little-endian 16-bit
 * mono samples in memory, writes them to a ".part" file beside the target, syncs it and renames it
 * over the target. parseWave walks the chunks after the 12-byte RIFF header; it needs a PCM "fmt "
 * chunk before "data" and turns the first channel of 8- or 16-bit frames into signed 16-bit
 * samples. readWaveFile reads a file up to a size limit and passes the bytes to parseWave.
 */
#include "platform/media/WaveFile.h"

#include "platform/kernel/PlainFile.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace tessel::media {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint32_t kHeaderBytes = 44;
// A RIFF size is 32 bits; stop well before it.
constexpr std::size_t kMaxSamples = 0x7FFF0000 / 2;
// The byte rate beside the rate (two bytes a frame) is 32 bits too.
constexpr std::uint32_t kMaxSampleRate = 0xFFFFFFFFu / 2;

void put16(std::string* out, std::uint16_t value)
{
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>(value >> 8));
}

void put32(std::string* out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t get16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    return get16(bytes, at) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}

} // namespace

bool writeWaveFile(
    const std::string& hostPath, const std::vector<std::int16_t>& samples, std::uint32_t sampleRate)
{
    if (samples.size() > kMaxSamples || sampleRate == 0 || sampleRate > kMaxSampleRate)
        return false;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string bytes;
    bytes.reserve(kHeaderBytes + dataBytes);
    bytes += "RIFF";
    // The RIFF size counts every byte after its own field: 36 header bytes plus the data.
    put32(&bytes, kHeaderBytes - 8 + dataBytes);
    bytes += "WAVEfmt ";
    // The fmt chunk: 16 bytes, PCM, one channel, the rate, a byte rate of two bytes per frame, a
    // block align of 2 and 16 bits.
    put32(&bytes, 16);
    put16(&bytes, kFormatPcm);
    put16(&bytes, 1);
    put32(&bytes, sampleRate);
    put32(&bytes, sampleRate * 2);
    put16(&bytes, 2);
    put16(&bytes, 16);
    bytes += "data";
    put32(&bytes, dataBytes);
    for (std::int16_t sample : samples)
        put16(&bytes, static_cast<std::uint16_t>(sample));

    const std::string temp = hostPath + ".part";
    const int fd = kernel::createFileAfresh(temp);
    if (fd < 0)
        return false;
    // Synced before the rename, so the renamed file's bytes are on disk. The close runs even after
    // a failed write.
    bool ok = kernel::writeWhole(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // On any failure only the temporary file is removed; an existing target is left as it was.
    if (!ok || ::rename(temp.c_str(), hostPath.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool parseWave(const std::string& bytes, WaveSamples* wave)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = get32(bytes, at + 4);
        const std::size_t body = at + 8;
        // Bytes actually present after the chunk header; these may be fewer than the declared
        // size.
        const std::size_t present = bytes.size() - body;
        if (bytes.compare(at, 4, "fmt ") == 0) {
            // A longer fmt chunk is accepted; its extra bytes are skipped by the size step below.
            if (size < 16 || present < 16)
                return false;
            if (get16(bytes, body) != kFormatPcm)
                return false;
            channels = get16(bytes, body + 2);
            rate = get32(bytes, body + 4);
            // Bits per sample sits at offset 14; the byte rate and block align at 8 and 12 are not
            // used.
            bits = get16(bytes, body + 14);
            if (channels == 0 || rate == 0 || (bits != 8 && bits != 16))
                return false;
            haveFormat = true;
        } else if (bytes.compare(at, 4, "data") == 0) {
            if (!haveFormat)
                return false;
            // Bytes per frame: stereo 16-bit gives 4, and only the first 2 bytes of each frame are
            // read.
            const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
            // A short chunk yields only whole frames: a declared size of 1000 with 999 bytes
            // present, 16-bit mono, gives 499 samples.
            const std::size_t frames = std::min<std::size_t>(size, present) / frameBytes;
            wave->sampleRate = rate;
            wave->samples.clear();
            wave->samples.reserve(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                const std::size_t p = body + i * frameBytes;
                if (bits == 16)
                    wave->samples.push_back(static_cast<std::int16_t>(get16(bytes, p)));
                else
                    wave->samples.push_back(
                        static_cast<std::int16_t>((static_cast<std::uint8_t>(bytes[p]) - 128) * 256));
            }
            return true;
        }
        // Chunks before the data chunk have to be present in full.
        if (size > present)
            return false;
        // Odd-sized chunks are followed by a pad byte.
        at = body + size + (size & 1);
    }
    // Reaching the end without a data chunk is a failure.
    return false;
}

bool readWaveFile(const std::string& hostPath, WaveSamples* wave)
{
    kernel::PlainFileOpen outcome;
    const int fd = kernel::openPlainFile(hostPath, &outcome);
    if (fd < 0)
        return false;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    // The input is a voice memo; a file far larger than any is refused.
    constexpr std::size_t kMaxFileBytes = 256u << 20;
    // Reading stops once the buffer passes the limit; the check below then refuses the file.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= kMaxFileBytes)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // A negative n means the read failed, so the bytes may be incomplete.
    if (n < 0 || bytes.size() > kMaxFileBytes)
        return false;
    return parseWave(bytes, wave);
}

} // namespace tessel::media
