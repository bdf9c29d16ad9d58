#include "engine/screens/VXLAudioJob.h"

#include "engine/media/VXLMediaRef.h"

void CVXLAudioJob::onStart()
{
    auto* item = dynamic_cast<CVXLMediaRef*>(static_cast<CVXLObject*>(property(kPropertyAudio).reference()));
    layout_.setMedia(CVXLMediaRefHandle(item));
    layout_.setState(0);
    present(&layout_);
}

void CVXLAudioJob::onLayoutAction(std::uint32_t eventId)
{
    if (awaitingResume())
        return;
    switch (eventId) {
    case CVXLLayoutAudio::kEventBack:
        endWith(kEndBack);
        break;
    case CVXLLayoutAudio::kEventExit:
        endWith(kEndExit);
        break;
    case CVXLLayoutAudio::kEventOk:
        endWith(kEndDone);
        break;
    default:
        break;
    }
}

// A screen the user interface releases while shown (the phone builds no
// window for this one) is the user leaving; the base looks for Back by the
// layout type's ids, which this screen's do not carry, and the program
// would wait for ever.
void CVXLAudioJob::onLayoutReleased(CVXLLayout* layout)
{
    const bool shown = isLayoutShown();
    CVXLUiJob::onLayoutReleased(layout);
    if (shown && !isLayoutShown() && layout == &layout_ && !stopRequested())
        onLayoutAction(CVXLLayoutAudio::kEventBack);
}
