#include "tools/scenarioc/ReadFile.h"

#include <fstream>

namespace scenarioc {

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Read in blocks: a read error sets the bad bit, where copying the
    // stream buffer would swallow it.
    char buffer[4096];
    out.clear();
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        out.append(buffer, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

} // namespace scenarioc
