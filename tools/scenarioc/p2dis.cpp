// p2dis: prints any scenario program container. Exit status 0 when the container
// reads and checks clean, 1 when it has problems (listed), 2 when it cannot be read.

#include "tools/scenarioc/Container.h"
#include "tools/scenarioc/Disassembler.h"
#include "tools/scenarioc/Verifier.h"

#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: p2dis PROGRAM.p2\n";
        return 2;
    }
    // Read in blocks: a file that opens but fails to read (a directory) sets the
    // bad bit here, where a stream buffer iterator would throw.
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0))
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (!in.is_open() || in.bad()) {
        std::cerr << argv[1] << ": cannot read\n";
        return 2;
    }
    scenarioc::Container program;
    std::string error;
    if (!scenarioc::Container::parse(bytes, program, error)) {
        std::cerr << argv[1] << ": not a valid container: " << error << "\n";
        return 2;
    }
    std::cout << scenarioc::Disassembler::listing(program);
    return scenarioc::Verifier::verify(program).empty() ? 0 : 1;
}
