/*
 * Test doubles for the platform layer's listener and sink interfaces. Each override appends its
 * arguments to public vectors in call order, so a test can compare the whole history of calls at
 * once. RecordingSource is the one that supplies bytes, advancing through them as they are
 * consumed.
 */
#pragma once

#include "engine/core/base/VXLCallback.h"
#include "engine/core/platform/VXLAlbumListener.h"
#include "engine/core/platform/VXLDataSink.h"
#include "engine/core/platform/VXLItemDetailsSink.h"
#include "engine/core/platform/VXLNameListener.h"
#include "engine/core/platform/VXLSinkInterface.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Sinks that write down every call the platform layer makes on them.

struct RecordingCallback : CVXLCallback {
    void call(std::uint32_t value) override { values.push_back(value); }
    std::vector<std::uint32_t> values;
};

struct RecordingNames : CVXLNameListener {
    void setName(const char* name) override { names.emplace_back(name); }
    void done(std::uint32_t status) override { statuses.push_back(status); }
    std::vector<std::string> names;
    std::vector<std::uint32_t> statuses;
};

struct RecordingData : CVXLDataSink {
    void dataArrived(const std::uint8_t* bytes, std::uint32_t count) override
    {
        // Each chunk is kept with its explicit count, so zero bytes inside the data survive.
        chunks.emplace_back(reinterpret_cast<const char*>(bytes), count);
    }
    void complete(std::uint32_t status) override { statuses.push_back(status); }
    // Joins the chunks in arrival order, for tests that don't care how the data was split.
    std::string bytes() const
    {
        std::string all;
        for (const std::string& chunk : chunks)
            all += chunk;
        return all;
    }
    std::vector<std::string> chunks;
    std::vector<std::uint32_t> statuses;
};

// Offers its bytes from where the last consume left off.
struct RecordingSource : CVXLSinkInterface {
    explicit RecordingSource(std::string bytes)
        : data(std::move(bytes))
    {
    }
    const std::uint8_t* getData() override
    {
        // Points past whatever has been consumed: a 35-byte source after consume(35) gives a
        // length of 0.
        return reinterpret_cast<const std::uint8_t*>(data.data()) + offset;
    }
    std::uint32_t getLength() override { return static_cast<std::uint32_t>(data.size() - offset); }
    void consume(std::uint32_t count, std::uint32_t error) override
    {
        // count is expected to be at most getLength(), or the next getLength would wrap.
        offset += count;
        consumed.emplace_back(count, error);
    }
    std::string data;
    std::size_t offset = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> consumed;
};

struct RecordingAlbums : CVXLAlbumListener {
    void albumFound(const char* name, std::uint32_t a, std::uint32_t b, std::uint32_t c) override
    {
        // One line per album: the name, then the three numbers, separated by spaces.
        albums.push_back(
            std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void summary(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e) override
    {
        // Keeps the five values of each call together as one entry.
        summaries.push_back({a, b, c, d, e});
    }
    void done(std::uint32_t status) override { statuses.push_back(status); }
    std::vector<std::string> albums;
    std::vector<std::vector<std::uint32_t>> summaries;
    std::vector<std::uint32_t> statuses;
};

struct RecordingDetails : CVXLItemDetailsSink {
    void setName(const char* name) override { names.emplace_back(name); }
    void setSize(std::uint32_t value) override { sizes.push_back(value); }
    void setMimeType(const char* type) override { types.emplace_back(type); }
    void done(std::uint32_t status) override { statuses.push_back(status); }
    std::vector<std::string> names;
    std::vector<std::uint32_t> sizes;
    std::vector<std::string> types;
    std::vector<std::uint32_t> statuses;
};
