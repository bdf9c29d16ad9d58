/*
 * Owns one audio object until takeAudio hands it over; each setAudio counts a change, which commit
 * clears.
 */
#include "engine/screens/elements/VXLAudioElement.h"

CVXLAudioElement::~CVXLAudioElement()
{
    delete audio_;
}

void CVXLAudioElement::commit()
{
    CVXLElement::commit();
    counter_.commit();
}

int CVXLAudioElement::setAudio(CVXLObject* audio)
{
    // Setting the same object again must not delete it.
    if (audio_ != audio)
        delete audio_;
    audio_ = audio;
    counter_.increase();
    return 1;
}

CVXLObject* CVXLAudioElement::takeAudio()
{
    CVXLObject* audio = audio_;
    audio_ = nullptr;
    return audio;
}
