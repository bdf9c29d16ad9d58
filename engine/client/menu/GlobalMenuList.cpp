/*
 * Builds and runs the entries of the global menu. The add methods create an entry of a class
 * chosen by its type and append it to entries_, which owns it until clear or destruction. runEntry
 * turns an entry's action into a link request on the Client or an activity event posted to the
 * Producer, filled from the entry when its type fits. The result of runAction decides whether the
 * list is emptied afterwards. Events come through take, so a post made while the member event is
 * still busy uses a heap event instead.
 */
#include "engine/client/menu/GlobalMenuList.h"

#include "engine/client/menu/GlobalMenuCoolSiteEntry.h"
#include "engine/client/menu/GlobalMenuFavoriteEntry.h"
#include "engine/client/menu/GlobalMenuMessageEntry.h"
#include "engine/client/menu/GlobalMenuTextEntry.h"
#include "engine/client/menu/GlobalMenuValueEntry.h"
#include "engine/core/base/VXLList.h"

namespace {

// Actions that post the plain activity event with a code.
struct PlainAction {
    std::int32_t action;
    std::int32_t code;
};

// Each row maps an action to the activity code that postPlain posts. Actions missing here go to
// the switch in runAction.
constexpr PlainAction kPlainActions[] = {
    {0, 88},
    {1, 86},
    {2, 87},
    {3, 83},
    {4, 85},
    {5, 84},
    {6, 107},
    {7, 108},
    {8, 71},
    {9, 76},
    {10, 78},
    {11, 72},
    {12, 73},
    {13, 74},
    {14, 77},
    {15, 75},
    {16, 94},
    {18, 97},
    {22, 89},
    {25, 93},
    {29, 103},
};

// Actions handled case by case in runAction, and the activity codes they post below.
constexpr std::int32_t kActionSendToContacts = 17;
constexpr std::int32_t kActionSendSms = 21;
constexpr std::int32_t kActionDeleteMedia = 24;
constexpr std::int32_t kActionBrowseMedia = 26;
constexpr std::int32_t kActionFavorite = 27;
constexpr std::int32_t kActionFavoriteAlbum = 28;

constexpr std::int32_t kActivitySendToContacts = 95;
constexpr std::int32_t kActivitySendSms = 98;
constexpr std::int32_t kActivityDeleteMedia = 79;
constexpr std::int32_t kActivityBrowseMedia = 80;
constexpr std::int32_t kActivityFavorite = 82;
constexpr std::int32_t kActivityFavoriteAlbum = 70;
constexpr std::int32_t kActivityCoolSite = 104;

// Storage kinds (low 16 bits of a favorite's location) whose capture
// location is the store id in the upper 16 bits, and the one that captures
// to store 1.
constexpr std::uint32_t kStorageKindAlbum = 3;
constexpr std::uint32_t kStorageKindFolder = 4;
constexpr std::uint32_t kStorageKindCard = 5;

// The low 16 bits pick the case. For example, 0x00020003 (album) gives 2, 0x00070005 (card) gives
// 1, and any other kind gives 0.
std::uint16_t captureLocationOf(std::uint32_t storageLocation)
{
    switch (storageLocation & 0xFFFFu) {
    case kStorageKindAlbum:
    case kStorageKindFolder:
        return static_cast<std::uint16_t>(storageLocation >> 16);
    case kStorageKindCard:
        return 1;
    default:
        return 0;
    }
}

} // namespace

CGlobalMenuList::CGlobalMenuList(CVXLEventHandler* producer, Services* client)
    : producer_(producer)
    , client_(client)
{
}

CGlobalMenuList::~CGlobalMenuList()
{
    entries_.deleteAll();
}

CGlobalMenuEntry* CGlobalMenuList::entryAt(std::uint32_t index) const
{
    if (index >= entries_.count())
        return nullptr;
    return static_cast<CGlobalMenuEntry*>(entries_.at(static_cast<int>(index)));
}

void CGlobalMenuList::clear()
{
    entries_.deleteAll();
}

CGlobalMenuEntry* CGlobalMenuList::addEntry(
    const CVXLString& caption, std::int32_t type, std::int32_t origin, std::int32_t action)
{
    CGlobalMenuEntry* entry = nullptr;
    // Favorite and cool-site types fall to default here and add nothing; they have their own add
    // methods.
    switch (type) {
    case kMenuEntryPlain:
    case kMenuEntrySelectedMedia:
        entry = new CGlobalMenuEntry(type, caption, origin, action);
        break;
    case kMenuEntryContacts:
    case kMenuEntrySms:
        entry = new CGlobalMenuMessageEntry(type, caption, origin, action);
        break;
    case kMenuEntryFolder:
        entry = new CGlobalMenuTextEntry(caption, origin, action);
        break;
    case kMenuEntryFavoriteSlot:
    case kMenuEntryStorageArea:
        entry = new CGlobalMenuValueEntry(type, caption, origin, action);
        break;
    default:
        return nullptr;
    }
    // An entry the array refuses is deleted and null is returned, so the caller never holds an
    // entry the list does not own.
    if (entry && !entries_.insertAt(entry, -1)) {
        delete entry;
        entry = nullptr;
    }
    return entry;
}

CGlobalMenuEntry* CGlobalMenuList::addFavoriteEntry(
    const CVXLString& caption, std::int32_t position, std::uint32_t storageLocation, const CVXLString& id)
{
    auto* entry = new CGlobalMenuFavoriteEntry(caption, position, storageLocation, id);
    if (entry && !entries_.insertAt(entry, -1)) {
        delete entry;
        entry = nullptr;
    }
    return entry;
}

CGlobalMenuEntry* CGlobalMenuList::addCoolSiteEntry(
    const CVXLString& caption, const CVXLString& id, const CVXLString& button, const CVXLString& buttonType)
{
    // Only the first entry with the same caption and id is removed, so adding a cool site again
    // moves it to the end instead of listing it twice.
    for (std::uint32_t i = 0; i < entries_.count(); ++i) {
        auto* entry = static_cast<CGlobalMenuEntry*>(entries_.at(static_cast<int>(i)));
        if (entry->getMenuEntryType() != kMenuEntryCoolSite || entry->caption() != caption)
            continue;
        if (static_cast<CGlobalMenuCoolSiteEntry*>(entry)->id() != id)
            continue;
        entries_.removeAt(static_cast<int>(i));
        delete entry;
        break;
    }
    auto* entry = new CGlobalMenuCoolSiteEntry(caption, id, button, buttonType);
    // On refusal, null is returned before any icon work.
    if (entry && !entries_.insertAt(entry, -1)) {
        delete entry;
        return nullptr;
    }
    CVXLEventHandler* loader = client_ ? client_->iconLoader() : nullptr;
    // The icon is set up only when there is a loader and a non-empty button, with the entry's
    // button type as its MIME type.
    if (entry && loader && button.length() > 0) {
        CVXLMediaRefHandle icon;
        icon.setMimeType(entry->buttonType().c_str());
        icon.addEntry(button, entry->buttonType(), loader, -1, -1, -1, true);
        entry->setIconMedia(icon);
    }
    return entry;
}

void CGlobalMenuList::setSelectedMedia(const CVXLString& path, std::uint16_t location)
{
    if (!client_)
        return;
    CVXLList& selected = client_->selectedObjects();
    // Every selected object is removed and deleted first, so afterwards the list holds only this
    // path, or nothing if the append fails.
    while (CVXLList::Node* node = selected.head()) {
        CVXLObject* object = node->object;
        selected.remove(object);
        delete object;
    }
    client_->setCaptureLocation(location);
    auto* text = new CVXLString(path);
    if (text && !selected.append(text))
        delete text;
}

template <class Event> Event* CGlobalMenuList::take(Event& member, std::int32_t code)
{
    // The member event is used unless it is busy, otherwise a new one. Either way its request and
    // reply codes are both set to code.
    Event* event = member.isBusy() ? new Event(code) : &member;
    if (!event)
        return nullptr;
    event->setRequestCode(code);
    event->setReplyCode(code);
    return event;
}

void CGlobalMenuList::postToProducer(CVXLEvent* event)
{
    if (!event)
        return;
    if (!producer_) {
        // Nobody to run it: a heap event would be lost.
        if (event->heapAllocated())
            delete event;
        return;
    }
    post(producer_, event);
}

bool CGlobalMenuList::postPlain(std::int32_t code)
{
    postToProducer(take(plain_, code));
    return true;
}

int CGlobalMenuList::runEntry(CGlobalMenuEntry* entry)
{
    // A null entry just empties the list; otherwise the list is emptied only when runAction
    // answers true.
    if (!entry || runAction(*entry))
        clear();
    return 1;
}

bool CGlobalMenuList::runAction(CGlobalMenuEntry& entry)
{
    const std::int32_t action = entry.action();
    // Link actions map to link numbers from 0: action 33 queues link 2. The entries stay.
    if (action >= kActionFirstLink && action <= kActionLastLink) {
        if (client_)
            client_->queueLinkRequest(action - kActionFirstLink);
        return false;
    }
    for (const PlainAction& row : kPlainActions) {
        if (row.action == action) {
            // The premium inbox item of action 5 is made current by the
            // premium inbox manager, which is not built yet.
            postPlain(row.code);
            // Each plain action empties the list except kActionRefreshCoolSites.
            return action != kActionRefreshCoolSites;
        }
    }
    switch (action) {
    case kActionSendToContacts:
    case kActionSendSms:
        if (auto* event
            = take(message_, action == kActionSendSms ? kActivitySendSms : kActivitySendToContacts)) {
            // Subject and body are copied only for a send-SMS action on an SMS-type entry.
            if (action == kActionSendSms && entry.getMenuEntryType() == kMenuEntrySms) {
                auto& message = static_cast<CGlobalMenuMessageEntry&>(entry);
                event->setSubject(message.subject());
                event->setBody(message.body());
            }
            postToProducer(event);
        }
        return true;
    case kActionDeleteMedia:
    case kActionBrowseMedia:
        if (auto* event = take(
                mediaAccess_, action == kActionDeleteMedia ? kActivityDeleteMedia : kActivityBrowseMedia)) {
            // Only a storage-area entry supplies a value, cut to 16 bits.
            if (entry.getMenuEntryType() == kMenuEntryStorageArea)
                event->setValue(
                    static_cast<std::uint16_t>(static_cast<CGlobalMenuValueEntry&>(entry).value()));
            postToProducer(event);
        }
        return true;
    case kActionFavorite:
        return runFavorite(entry);
    case kActionFavoriteAlbum:
        if (auto* event = take(favorite_, kActivityFavoriteAlbum)) {
            // The member event still carries the favorite last run with it.
            event->setText(CVXLString());
            event->setStorageLocation(0);
            if (entry.getMenuEntryType() == kMenuEntryFavoriteSlot)
                event->setPosition(static_cast<CGlobalMenuValueEntry&>(entry).value());
            postToProducer(event);
        }
        return true;
    case kActionCoolSite:
        if (auto* event = take(text_, kActivityCoolSite)) {
            if (entry.getMenuEntryType() == kMenuEntryCoolSite)
                event->setText(static_cast<CGlobalMenuCoolSiteEntry&>(entry).id());
            postToProducer(event);
        }
        // A cool-site run keeps the entries.
        return false;
    // Unknown actions post nothing, but the list is still emptied.
    default:
        return true;
    }
}

bool CGlobalMenuList::runFavorite(CGlobalMenuEntry& entry)
{
    // A favorite action on an entry of another type posts nothing and empties the list.
    if (entry.getMenuEntryType() != kMenuEntryFavorite)
        return true;
    auto& favorite = static_cast<CGlobalMenuFavoriteEntry&>(entry);
    // A favorite marked for deletion empties its slot and queues a return to the menu instead of
    // posting, and the entries stay.
    if (favorite.deleteFlag()) {
        if (client_) {
            client_->clearFavorite(favorite.position());
            client_->queueReturnToMenu(0);
        }
        return false;
    }
    // The capture location is set from the favorite's storage location before the activity is
    // posted.
    if (client_)
        client_->setCaptureLocation(captureLocationOf(favorite.storageLocation()));
    if (auto* event = take(favorite_, kActivityFavorite)) {
        event->setPosition(static_cast<std::uint32_t>(favorite.position()));
        event->setText(favorite.id());
        event->setStorageLocation(favorite.storageLocation());
        postToProducer(event);
    }
    return true;
}

void CGlobalMenuList::onEvent(CVXLEvent* event)
{
    // Every event that comes back is finished here and nothing else is done with it.
    finishEvent(event);
}

std::int32_t CGlobalMenuList::onFinished()
{
    // The entries are emptied before the base class finishes.
    clear();
    return CVXLEventHandler::onFinished();
}
