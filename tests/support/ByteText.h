#pragma once

#include "engine/core/base/VXLByteBuffer.h"

#include <cstdint>
#include <string>

// A byte buffer holding a string's bytes.
inline CVXLByteBuffer bytesOf(const std::string& text)
{
    CVXLByteBuffer buffer;
    buffer.append(text.data(), static_cast<std::uint32_t>(text.size()));
    return buffer;
}
