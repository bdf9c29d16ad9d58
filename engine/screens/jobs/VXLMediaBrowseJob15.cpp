/*
 * Starts job 15 as an album summary job, then makes it a message picker.
 */
#include "engine/screens/jobs/VXLMediaBrowseJob15.h"

void CVXLMediaBrowseJob15::init()
{
    CVXLAlbumSummaryJob::init();
    startAsPicker();
}
