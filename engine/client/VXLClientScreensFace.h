/*
 * Declares the adapter that gives layouts and UI jobs their view of the Client. Each override
 * reaches into the CVXLClient passed at construction, held as a raw pointer the face never
 * deletes, so the Client must outlive it. Two pairs share Client state: setOneShotFilter with
 * takeOneShotFilter, and armNoAutoSelect with takeNoAutoSelect. In each pair the first call leaves
 * a value for one later reader.
 */
#pragma once

#include "engine/screens/services/VXLScreenServices.h"

#include <cstdint>

class CVXLClient;

// The Client's services to layouts and UI jobs.
class CVXLClientScreensFace : public CVXLScreenServices {
public:
    explicit CVXLClientScreensFace(CVXLClient* client)
        : client_(client)
    {
    }
    const char* engineText(std::uint32_t id) const override;
    CVXLHandlerRegistry* resultHandlers() override;
    // Maps each layout request kind onto the Client's matching UI request code and queues a
    // notification for the layout.
    void queueLayoutRequest(CVXLLayout* layout, CVXLLayoutRequest kind) override;
    void beginActivity() override;
    void endActivity() override;
    bool persistentString(const char* key, CVXLString& value) const override;
    void setPersistentNumber(const char* key, std::uint32_t value) override;
    void setEngineError(std::int32_t code) override;
    CVXLContactListElement* globalContacts() override;
    void queueUrlRequest(const CVXLString& url) override;
    bool configOption53() const override;
    // Fills link and mimeType from the first cool site whose id equals id.
    bool coolSiteIcon(const CVXLString& id, CVXLString* link, CVXLString* mimeType) const override;
    CVXLEventHandler* scenarioManager() override;
    COutboundQueueManager* outboundQueue() override;
    CVXLEventHandler* vraxJob() override;
    CMediaAccessManager* mediaAccess() override;
    CVXLList* capturedMedia() override;
    std::uint16_t captureLocation() const override;
    void setOneShotFilter(std::int32_t filter) override;
    std::int32_t takeOneShotFilter() override;
    void armNoAutoSelect() override;
    bool takeNoAutoSelect() override;
    bool configString(std::int32_t item, CVXLString& value) const override;
    CVXLEventHandler* inboundManager() override;
    CPremiumInboxManager* premiumInbox() override;
    CVXLThreadDB* threadDB() override;
    // Sets the store, inbound manager, thread database, online media, services face and outbound
    // queue on the job. All of these stay owned by the Client.
    void wireMessageService(CMessageServiceJob& job) override;
    CVXLString eventText(const CVXLEvent& event) const override;
    void pushUIRequestCode(std::int32_t code) override;
    CVXLEventHandler* localMediaManager() override;
    CVXLEventHandler* onlineMediaManager() override;
    CVXLEventHandler* backgroundUpload() override;
    void setPersistentString(const char* key, const CVXLString& value) override;
    void setFavorite(int n, const CVXLString& id, const CVXLString& caption, std::int32_t location) override;
    void removeFavorites(const CVXLString& id, std::int32_t location) override;
    // Returns false for an empty slot, but still writes *location.
    bool favorite(int n, CVXLString* id, std::int32_t* location) const override;
    std::int32_t coolSiteCount() const override;
    bool coolSiteAt(std::int32_t n, CVXLCoolSite* out) const override;
    // Replaces the whole cool-site list with count entries from sites.
    void replaceCoolSites(const CVXLCoolSite* sites, std::int32_t count) override;
    // True while a new scenario is pending or its configuration pass is running.
    bool scenarioReloading() const override;

private:
    CVXLClient* client_;
};
