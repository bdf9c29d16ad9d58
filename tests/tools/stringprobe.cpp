// A process of its own for the engine string's shared empty text. The test
// programs hold static strings of the engine for their whole run, so the text
// is never freed there. Prints a line per step: its name, the live strings
// and whether the shared empty text is there (1) or not (0).
//
//   start      before any string
//   two        an empty string and a filled one
//   none       after both
//   held       after an empty string whose buffer is still held
//   heldtext   the held buffer: its length and first byte
//   again      two new empty strings
//   shares     whether they share one block, whether it is the held one,
//              and the length of their text

#include "engine/core/base/VXLString.h"

#include <cstdio>
#include <cstring>

namespace {

void printStringStep(const char* step)
{
    std::printf("%s %zu %d\n", step, CVXLString::liveCount(), CVXLString::hasSharedEmptyText() ? 1 : 0);
}

} // namespace

int main()
{
    printStringStep("start");
    {
        CVXLString empty;
        CVXLString kept("kept");
        printStringStep("two");
    }
    printStringStep("none");

    CVXLByteBuffer holder;
    {
        CVXLString empty;
        holder = empty.buffer();
    }
    printStringStep("held");
    std::printf("heldtext %u %d\n", holder.length(), holder.length() ? *holder.data() : -1);

    CVXLString again;
    CVXLString other;
    printStringStep("again");
    std::printf("shares %d %d %zu\n", again.buffer().sharesWith(other.buffer()) ? 1 : 0,
        again.buffer().sharesWith(holder) ? 1 : 0, std::strlen(again.c_str()));
    return 0;
}
