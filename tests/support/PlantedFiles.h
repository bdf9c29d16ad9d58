#pragma once

#include <string>

// What a test puts under a file's name in place of the plain file the code
// expects, to see that it is neither read or written through nor waited on.
enum class Planted {
    LinkToFile, // a link to another file, whose bytes must stay its own
    LinkToDevice, // a link to /dev/null
    Pipe,
};

// The row's name for SCOPED_TRACE.
const char* plantedName(Planted what);

// Puts what at host path at (a link to linkTarget for LinkToFile); true
// when it is there.
bool plant(Planted what, const std::string& at, const std::string& linkTarget = {});
