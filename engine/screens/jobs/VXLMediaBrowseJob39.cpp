/*
 * Starts job 39 as an online album browse, then makes it a message picker.
 */
#include "engine/screens/jobs/VXLMediaBrowseJob39.h"

void CVXLMediaBrowseJob39::init()
{
    CVXLMediaBrowseJob38::init();
    startAsPicker();
}
