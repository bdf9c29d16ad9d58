#pragma once

#include <string>

namespace scenarioc {

// The whole file; false when it cannot be opened or read. A file that opens
// but fails to read (a directory) is an error, not an empty file.
bool readFile(const std::string& path, std::string& out);

} // namespace scenarioc
