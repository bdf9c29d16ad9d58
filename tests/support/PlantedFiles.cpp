/*
 * Names and creates the entries a test places where plain files are expected: symbolic links, a
 * FIFO or a folder, each made with one POSIX call that reports success.
 */
#include "tests/support/PlantedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

const char* plantedName(Planted what)
{
    switch (what) {
    case Planted::LinkToFile:
        return "a link to another file";
    case Planted::LinkToDevice:
        return "a link to a device";
    case Planted::Pipe:
        return "a pipe";
    case Planted::Folder:
        return "a folder";
    case Planted::LinkToUnreadable:
        return "a link to a file that fails to read";
    }
    return "";
}

bool plant(Planted what, const std::string& at, const std::string& linkTarget)
{
    switch (what) {
    case Planted::LinkToFile:
        // An empty target is refused before symlink is called, so LinkToFile needs a target from
        // the caller.
        return !linkTarget.empty() && ::symlink(linkTarget.c_str(), at.c_str()) == 0;
    case Planted::LinkToDevice:
        return ::symlink("/dev/null", at.c_str()) == 0;
    case Planted::Pipe:
        return ::mkfifo(at.c_str(), 0644) == 0;
    case Planted::Folder:
        return ::mkdir(at.c_str(), 0755) == 0;
    case Planted::LinkToUnreadable:
        return ::symlink("/proc/self/mem", at.c_str()) == 0;
    }
    return false;
}
