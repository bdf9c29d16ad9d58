/*
 * Handles the Client's menu-side work: it reacts to configuration changes, reads folder counts
 * from the settings' persistent numbers, owns menu links and keeps the cool sites in step with the
 * service. The cool-site path has two halves. requestDestinationList posts one request to the
 * Scenario Manager, and pruneCoolSites compares the stored list against such a reply.
 * buildGlobalMenu then fills the Global Menu List from the static table, the settings and the
 * links.
 */
#include "engine/client/VXLClient.h"

#include "engine/client/VXLConfigItems.h"
#include "engine/client/VXLTextTable.h"
#include "engine/client/VXLUIRequestFifo.h"
#include "engine/client/menu/VXLMenuLink.h"
#include "engine/client/menu/VXLMenuTable.h"
#include "engine/core/base/VXLList.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/elements/VXLMenuItemElement.h"

namespace {

// Folder names compare on their first characters only, so "Inbox (2)" is
// still the inbox.
constexpr const char* kInboxFolder = "Inbox";
// The compare length is the length of "Inbox"; "Inbox (2)" is 9 characters long and its first 5
// match, so it counts as the inbox.
constexpr std::uint32_t kInboxPrefixLength = 5;
constexpr const char* kSentFolder = "Sent Mail";
constexpr std::uint32_t kSentPrefixLength = 9;

// The length check comes first, so a text shorter than the prefix never matches.
bool hasPrefix(const CVXLString& text, const char* prefix, std::uint32_t length)
{
    return text.length() >= length && vxlStrNCmp(text.c_str(), prefix, length) == 0;
}

} // namespace

void CVXLClient::configChanged(int item)
{
    switch (item) {
    case kCfgServerUri:
    case kCfgMobileEmail:
    case kCfgUserIdentity:
    case kCfgLanguage:
        settings_.checkIdentity();
        break;
    // A memory card change only queues a code for the user interface; no setting is touched.
    case kCfgMemCardPresent:
        pendingCodes_.push(kUIRequestMemoryCardChanged);
        break;
    default:
        break;
    }
}

// Premium folders are counted by the premium inbox manager, which is not
// built yet: they read 0.
std::int32_t CVXLClient::getFolderTotalCount(const CVXLString& folder) const
{
    if (hasPrefix(folder, kInboxFolder, kInboxPrefixLength))
        return settings_.getPersistentNumber(kPersInboxTotalCount);
    if (hasPrefix(folder, kSentFolder, kSentPrefixLength))
        return settings_.getPersistentNumber(kPersSentTotalCount);
    return 0;
}

std::int32_t CVXLClient::getFolderNewCount(const CVXLString& folder) const
{
    if (hasPrefix(folder, kInboxFolder, kInboxPrefixLength))
        return settings_.getPersistentNumber(kPersInboxNewCount);
    // Only the inbox has a new count; "Sent Mail" and every other folder read 0.
    return 0;
}

void CVXLClient::addLink(CVXLMenuLink* link)
{
    // The caller has handed the link over, so a failed insert deletes it here instead of leaking
    // it; a null link is ignored.
    if (link && !links_.insertAt(link, -1))
        delete link;
}

// Every destination and category of the tree, asked for when the cool
// sites changed: a cool site may have been ticked inside a category. A
// change while a request is out is asked for once that one is answered: its
// answer may have been read before the change.
void CVXLClient::requestDestinationList()
{
    // Nothing is asked before the Scenario Manager is active or once the shut-down has begun.
    if (!scenarioManager_.isActive() || shutdownBegun_)
        return;
    if (destinationListRequest_.isBusy()) {
        // However many changes arrive while the request is out, they add up to one repeat.
        destinationListAgain_ = true;
        return;
    }
    // The request is a reused member, so each field is set again before it is posted.
    destinationListAgain_ = false;
    destinationListRequest_.setText(CVXLString());
    destinationListRequest_.setEveryLevel(true);
    post(&scenarioManager_, &destinationListRequest_);
}

namespace {

// Holds a copy of one kept cool site's fields while the settings are cleared and rebuilt.
struct CoolSite : public CVXLObject {
    CVXLString id, caption, icon, iconType, button, buttonType;
};

} // namespace

// Keeps, in their order, the cool sites the service still lists, at any level.
void CVXLClient::pruneCoolSites(const CScenarioRequestEvent& reply)
{
    const std::int32_t count = settings_.getCoolSiteCount();
    CVXLPtrArray kept;
    for (std::int32_t n = 0; n < count; ++n) {
        CVXLString id;
        settings_.getCoolSiteId(n, &id);
        bool listed = false;
        // A linear search of the reply for each stored site; it stops at the first match and
        // passes over null entries.
        for (std::uint32_t i = 0; i < reply.entryCount() && !listed; ++i) {
            const auto* entry
                = static_cast<const CVXLMenuItemElement*>(reply.entries()->at(static_cast<int>(i)));
            listed = entry && entry->id() == id;
        }
        if (!listed)
            continue;
        auto* site = new CoolSite;
        if (!site || !kept.insertAt(site, -1)) {
            // Without room to keep them all, keep every one.
            delete site;
            // The copies made so far are freed, and returning before removeAllCoolSites leaves the
            // stored list as it was.
            kept.deleteAll();
            return;
        }
        site->id = id;
        settings_.getCoolSiteCaption(n, &site->caption);
        settings_.getCoolSiteIcon(n, &site->icon);
        settings_.getCoolSiteIconType(n, &site->iconType);
        settings_.getCoolSiteButton(n, &site->button);
        settings_.getCoolSiteButtonType(n, &site->buttonType);
    }
    // The list is rewritten only when something was dropped. For example, with 3 stored and 2
    // listed, kept holds 2, so all 3 are removed and the 2 are added back in their old order.
    if (kept.count() != static_cast<std::uint32_t>(count)) {
        settings_.removeAllCoolSites();
        for (std::uint32_t i = 0; i < kept.count(); ++i) {
            const auto* site = static_cast<const CoolSite*>(kept.at(static_cast<int>(i)));
            settings_.addCoolSite(
                site->id, site->caption, site->icon, site->iconType, site->button, site->buttonType);
        }
    }
    // kept owns the copies, and they are freed on both paths.
    kept.deleteAll();
}

CGlobalMenuList& CVXLClient::buildGlobalMenu(std::int32_t menuId)
{
    CGlobalMenuList& list = globalMenuList_;
    // Each call replaces the previous menu's entries.
    list.clear();
    // Static rows come first, in table order, before any stored entry.
    for (const VXLMenuRow& row : kVxlMenuTable) {
        if (row.menuId == menuId)
            list.addEntry(getEngineText(row.textId), row.entryType, row.origin, row.action);
    }
    switch (menuId) {
    case kMenuFun:
        for (std::int32_t n = 0; n < settings_.getCoolSiteCount(); ++n) {
            CVXLString caption, id, button, buttonType;
            settings_.getCoolSiteCaption(n, &caption);
            settings_.getCoolSiteId(n, &id);
            settings_.getCoolSiteButton(n, &button);
            settings_.getCoolSiteButtonType(n, &buttonType);
            list.addCoolSiteEntry(caption, id, button, buttonType);
        }
        break;
    case kMenuFavorites:
        // Every slot is scanned and an empty one is skipped. The slot index goes with each entry,
        // so a later clearFavorite can name that same slot.
        for (int n = 0; n < CVXLClientSettings::kFavoriteSlots; ++n) {
            CVXLString id, caption;
            settings_.getFavoriteId(n, &id);
            if (id.length() == 0)
                continue;
            settings_.getFavoriteCaption(n, &caption);
            list.addFavoriteEntry(
                caption, n, static_cast<std::uint32_t>(settings_.getFavoriteLocation(n)), id);
        }
        break;
    case kMenuPictures:
        // At most kMenuLinkActionCount links are shown. Link n gets action kMenuFirstLinkAction +
        // n, so the third link (n = 2) gets kMenuFirstLinkAction + 2.
        for (std::uint32_t n = 0; n < links_.count() && n < kMenuLinkActionCount; ++n) {
            const auto* link = static_cast<const CVXLMenuLink*>(links_.at(static_cast<int>(n)));
            list.addEntry(link->caption(), kMenuEntryPlain, CGlobalMenuEntry::kOriginStored,
                kMenuFirstLinkAction + static_cast<std::int32_t>(n));
        }
        break;
    default:
        break;
    }
    // Recorded even for a menu with no stored entries, so menuId reports the last menu built.
    menuId_ = menuId;
    return list;
}
