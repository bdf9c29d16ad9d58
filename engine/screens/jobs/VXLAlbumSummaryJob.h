#pragma once

#include "engine/access/MediaAccessRequests.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/screens/jobs/VXLMediaBrowseJob.h"

#include <cstdint>

// UI job 13: browses one album of the phone or the memory card given in
// "album_summary". Its summary (the image and video counts) comes from the
// Local Media Manager, the album opens as a location of the Media Access
// Manager, and a delete shows its progress and loads the album again. A card
// album with no card present shows the no-card notice and ends with Exit.
class CVXLAlbumSummaryJob : public CVXLMediaBrowseJob {
public:
    static constexpr int kTypeId = kAlbumSummaryJobType;
    // The summary asks for images, videos and sounds.
    static constexpr std::uint32_t kSummaryMask = 7;

    CVXLAlbumSummaryJob() = default;
    ~CVXLAlbumSummaryJob() override = default;

    int typeId() const override { return kTypeId; }
    CVXLUiJob* newInstance() const override { return new CVXLAlbumSummaryJob; }
    void onUiRequest(std::int32_t code) override;

protected:
    CVXLStateHandler reloadState() override;
    CVXLStateHandler deleteState() override;
    void openAlbum() override;
    void refreshAlbum() override;
    // Empties the manager's lists as well.
    CVXLHsmState resetAlbum() override;
    std::uint32_t startState() const override;
    // The album given is on the memory card.
    bool onCard() const;

    CVXLHsmState RefreshSummary(const CVXLEvent* e);
    CVXLHsmState DeleteWithProgress(const CVXLEvent* e);
    // The user's leave through the delete's progress bar.
    CVXLHsmState leaveDelete(std::int32_t leave);
    // The failed delete's error is up; its answer reads the album again,
    // its Exit leaves.
    CVXLHsmState DeleteFailed(const CVXLEvent* e);
    CVXLHsmState deleteFailureSeen(std::int32_t leave);

    CVXLLocalMediaRequest summaryRequest_ {kEventLocalAlbumBySelector, kReplySummary};
    CMediaLocationRequest openLocalRequest_ {kReplyOpenLocal};
};

// UI job 14: deleting media of the phone or the card.
class CVXLMediaBrowseJob14 : public CVXLAlbumSummaryJob {
public:
    int typeId() const override { return kMediaDeleteJobType; }
    CVXLUiJob* newInstance() const override { return new CVXLMediaBrowseJob14; }

protected:
    std::uint32_t startState() const override { return onCard() ? 7 : 6; }
};

// UI job 12: assigning media as a favourite.
class CVXLMediaBrowseJob12 : public CVXLAlbumSummaryJob {
public:
    int typeId() const override { return kMediaAssignJobType; }
    CVXLUiJob* newInstance() const override { return new CVXLMediaBrowseJob12; }

protected:
    std::uint32_t startState() const override { return onCard() ? 13 : 12; }
};
