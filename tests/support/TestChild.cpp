#include "tests/support/TestChild.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

const char kFlag[] = "--tessel-child=";

std::map<std::string, TestChildEntry>& entries()
{
    static std::map<std::string, TestChildEntry> all;
    return all;
}

} // namespace

bool registerTestChild(const char* name, TestChildEntry entry)
{
    return entries().emplace(name, entry).second;
}

bool runTestChildIfAsked(int argc, char** argv, int* status)
{
    if (argc < 2 || std::strncmp(argv[1], kFlag, sizeof kFlag - 1) != 0)
        return false;
    const auto found = entries().find(argv[1] + sizeof kFlag - 1);
    if (found == entries().end()) {
        std::fprintf(stderr, "no test child named %s\n", argv[1] + sizeof kFlag - 1);
        *status = 2;
        return true;
    }
    *status = found->second(argc - 2, argv + 2);
    return true;
}

// The link itself, not the path it names: a build that relinks the program
// while its tests run leaves that path to the new file (or none), while the
// link still reaches the program that is running.
std::string testChildProgram()
{
    return "/proc/self/exe";
}

std::string testChildFlag(const char* name)
{
    return std::string(kFlag) + name;
}
