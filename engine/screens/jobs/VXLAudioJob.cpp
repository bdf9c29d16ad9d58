/*
 * Shows the audio item given in "audio_ref" and ends with the result of the key pressed: Back,
 * Exit or Ok; any other event leaves the screen up.
 */
#include "engine/screens/jobs/VXLAudioJob.h"

#include "engine/media/VXLMediaRef.h"

void CVXLAudioJob::onStart()
{
    // A reference that is not a media item gives a handle to nothing.
    auto* item = dynamic_cast<CVXLMediaRef*>(static_cast<CVXLObject*>(property(kPropertyAudio).reference()));
    layout_.setMedia(CVXLMediaRefHandle(item));
    layout_.setState(0);
    present(&layout_);
}

void CVXLAudioJob::onScreenAction(std::uint32_t eventId)
{
    switch (eventId) {
    case CVXLLayoutAudio::kEventBack:
        endWith(kEvBack);
        break;
    case CVXLLayoutAudio::kEventExit:
        endWith(kEvExit);
        break;
    case CVXLLayoutAudio::kEventOk:
        endWith(kEvDone);
        break;
    default:
        break;
    }
}
