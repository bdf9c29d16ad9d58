#pragma once

#include "engine/core/base/VXLString.h"
#include "engine/transport/mms/VXLWspTables.h"

#include <cstdint>

// Texts the decoder meets again and again (names from the tables), made once
// each and shared by every value that holds them for the life of the
// process. A name past the shared ones is made into the caller's string.
class CVXLWspSharedNames {
public:
    // The shared name, or the one made into made (empty when it cannot be
    // made).
    static const CVXLString& headerName(std::uint8_t wire, CVXLString& made);
    static const CVXLString& contentTypeName(std::uint64_t number, CVXLString& made);
    static const CVXLString& parameterName(const VXLWspParameterRow& row, CVXLString& made);
    // The shared name of a charset number, or null past the shared ones.
    static const CVXLString* sharedCharsetName(std::uint64_t number);
    // A charset's name, shared or made; false when it cannot be made.
    static bool charsetName(std::uint64_t number, CVXLString& name);
};
