// Parses arbitrary bytes as a message's SMIL part and walks the slides both
// ways in both modes, as the message view would.
#include "engine/screens/smil/VXLSlideNavigator.h"
#include "engine/screens/smil/VXLSlideView.h"
#include "engine/screens/smil/VXLSmilParser.h"
#include "engine/screens/smil/VXLSmilPresentation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Inputs over 65536 bytes are skipped, which keeps each run short.
    if (size > 1 << 16)
        return 0;
    CVXLSmilPresentation presentation;
    CVXLSmilParser parser;
    parser.parse(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), presentation);
    // The presentation's own count and its slide list must agree whatever the parse made of the
    // bytes.
    if (presentation.slideCount() != presentation.slides().count())
        std::abort();
    for (bool all : {true, false}) {
        CVXLSlideNavigator navigator(all);
        navigator.attach(&presentation);
        navigator.first();
        const std::uint32_t count = navigator.count();
        // The loop runs count + 1 times, so the last next() steps past the final slide; each view
        // seen must still exist with a position from 0 to count.
        for (std::uint32_t i = 0; i <= count; ++i) {
            const CVXLSlideView* view = navigator.currentView();
            if (!view || view->position < 0 || static_cast<std::uint32_t>(view->position) > count)
                std::abort();
            // Its answer is not checked; it is called only so that it runs at every position.
            navigator.hasFurther();
            navigator.next();
        }
        // Count + 1 steps back go past the first slide, and the view read afterwards must not
        // break.
        for (std::uint32_t i = 0; i <= count; ++i)
            navigator.previous();
        navigator.currentView();
    }
    return 0;
}
