#pragma once

#include <cstdint>
#include <vector>

class CVXLMediaItem;

// The media the subscriber has selected across every open collection, as the
// outbound queue reads them when a composed message is submitted. The Media
// Access Manager is the source; the items stay its own.
class CMediaSelectionSource {
public:
    virtual std::vector<CVXLMediaItem*> selectedMedia() = 0;
    // The packed location of the phone or card list that holds the item; 0
    // when none does. An uploaded local item is located by its uid, so only
    // its list still names its store.
    virtual std::uint32_t listedLocation(const CVXLMediaItem& item) = 0;

protected:
    ~CMediaSelectionSource() = default;
};
