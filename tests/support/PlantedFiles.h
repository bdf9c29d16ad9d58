#pragma once

#include <string>

// What a test puts under a file's name in place of the plain file the code
// expects, to see that it is neither read or written through nor waited on.
enum class Planted {
    LinkToFile, // a link to another file, whose bytes must stay its own
    LinkToDevice, // a link to /dev/null
    Pipe,
    Folder,
    LinkToUnreadable, // a link to a plain file whose first read fails (EIO)
};

// A reader of plain files only reads through a link to a file, never a
// device (read without end) or a pipe (held until something writes).
struct PlantedRead {
    Planted what;
    bool read;
};
inline constexpr PlantedRead kPlantedReads[] = {
    {Planted::LinkToFile, true},
    {Planted::LinkToDevice, false},
    {Planted::Pipe, false},
};

// The row's name for SCOPED_TRACE.
const char* plantedName(Planted what);

// Puts what at host path at (a link to linkTarget for LinkToFile); true
// when it is there.
bool plant(Planted what, const std::string& at, const std::string& linkTarget = {});
