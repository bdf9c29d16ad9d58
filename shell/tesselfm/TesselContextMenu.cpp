/*
 * Implements a shell context-menu object in five variants chosen at construction. queryContextMenu
 * inserts the variant's entries at offsets from the host's first command id, getCommandString maps
 * an id back to a verb string, and invokeCommand dispatches on that verb string alone. Each verb
 * reads the selection through the site given to setSite by asking it for a data object every time,
 * so without a site every selection read fails. Depending on the verb, the selection is read as a
 * file path, a message, a contact or a call-log entry, and the verb ends in a launch request for
 * the program or a compose call. References are counted atomically, and the site face forwards
 * every reference call to the owning object.
 */
#include "shell/tesselfm/TesselContextMenu.h"

#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/mapi/MailCompose.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/MapiSession.h"
#include "platform/mapi/PropValue.h"
#include "platform/phone/CallLog.h"
#include "platform/pim/ContactStore.h"
#include "platform/ui/Menu.h"
#include "shell/LaunchHandoff.h"
#include "shell/tesselfm/FmModule.h"
#include "ui/LaunchRequest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tessel::fm {

namespace {

// Only the low 12 bits of a call-log item's value are used as the position to seek to; e.g. a
// value of 0x2005 seeks entry 5.
constexpr std::uint32_t kCallLogIndexMask = 0xFFF;
// Size in bytes of the buffer the media filter is read into: 130 UTF-16 units, terminator
// included.
constexpr std::size_t kFilterBytes = 260;

// Pairs a command offset (a menu id minus the first id given) with the verb string that
// getCommandString reports and invokeCommand matches.
struct Verb {
    std::uint32_t offset;
    const char* text;
};

// Offsets 3 to 5 and 7 belong to no verb, so getCommandString answers "Unknown" for an id there.
constexpr std::uint32_t kOffsetUploadInbox = 0;
constexpr std::uint32_t kOffsetUploadAlbum = 1;
constexpr std::uint32_t kOffsetSendIn = 2;
constexpr std::uint32_t kOffsetPost = 6;
constexpr std::uint32_t kOffsetContact = 8;
constexpr std::uint32_t kOffsetConfigure = 9;
constexpr std::uint32_t kOffsetSendVia = 10;
constexpr std::uint32_t kOffsetReplyVia = 11;
constexpr std::uint32_t kOffsetCallLog = 12;
// Every variant reports the whole range up to the last offset (or up to the
// last id given, when fewer), so a host gives the next extension ids none of
// these can take.
constexpr std::uint32_t kMenuIdsUsed = kOffsetCallLog + 1;

// invokeCommand matches these strings, not ids, so a verb here is reached whenever a host invokes
// it by string, including the upload verbs at offsets 0 and 1, which no variant inserts.
constexpr Verb kVerbs[] = {
    {kOffsetUploadInbox, "Upload To Tessel Inbox"},
    {kOffsetUploadAlbum, "Upload to Tessel Album"},
    {kOffsetSendIn, "Send In Tessel"},
    {kOffsetPost, "Post To Service"},
    {kOffsetContact, "Compose Tessel to contact"},
    {kOffsetConfigure, "Configure a Service"},
    {kOffsetSendVia, "Send via Tessel"},
    {kOffsetReplyVia, "Reply via Tessel"},
    {kOffsetCallLog, "Send to Call Log"},
};
// A verb with no offset: getCommandString never reports it, and only invokeCommand recognizes it.
constexpr const char* kVerbCompose = "Compose Tessel";

// Linear lookup that returns nullptr for an offset without a verb; getCommandString turns that
// into "Unknown".
const char* verbText(std::uint32_t offset)
{
    for (const Verb& verb : kVerbs) {
        if (verb.offset == offset)
            return verb.text;
    }
    return nullptr;
}

std::u16string wide(const std::string& utf8)
{
    return kernel::utf8ToWide(utf8);
}

// Only A to Z are lowered; every other unit, accented letters included, stays as it is.
std::u16string asciiLowered(std::u16string text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// Whether a pattern of the filter ("*.jpg;*.png") ends in the whole
// extension: ".jp" or "." alone is only part of one.
bool filterNamesExtension(const std::u16string& filter, const std::u16string& extension)
{
    if (extension.size() < 2)
        return false;
    // Each occurrence is tried in turn. For ".jp" in "*.jpg;*.jp", the hit at 1 ends at 4 where
    // 'g' follows, so it is rejected; the hit at 7 ends at the filter's end, so it is accepted.
    for (std::size_t at = filter.find(extension); at != std::u16string::npos;
         at = filter.find(extension, at + 1)) {
        const std::size_t end = at + extension.size();
        if (end == filter.size() || filter[end] == u';')
            return true;
    }
    return false;
}

// A launch request's result: the program got it, or (dropped while another
// launch runs, or the program never came) it got nothing.
com::HResult handedOver(int posted)
{
    if (posted)
        return com::kSOk;
    fmLog("Context the launch was not handed over");
    return com::kEFail;
}

} // namespace

// Counted in the module until the destructor runs. The object starts with zero references, so its
// creator must take one through addRef or queryInterface, or else call discard.
CTesselContextMenu::CTesselContextMenu(int variant)
    : variant_(variant)
{
    moduleObjectCreated();
}

CTesselContextMenu::~CTesselContextMenu()
{
    // Drops the reference that setSite took on the site.
    if (site_)
        site_->release();
    moduleObjectDestroyed();
}

void CTesselContextMenu::discard()
{
    // Deletes only an object nobody referenced; once addRef has run, only release frees it.
    if (refs_.load() == 0)
        delete this;
}

com::HResult CTesselContextMenu::queryInterface(const com::Guid& iid, void** object)
{
    if (!object)
        return com::kEPointer;
    // IUnknown is answered with the context-menu face, so queries through either face give the
    // same identity pointer.
    if (iid == com::kIidIUnknown || iid == shell::kIidContextMenu) {
        *object = static_cast<shell::IContextMenu*>(this);
    } else if (iid == shell::kIidObjectWithSite) {
        *object = static_cast<shell::IObjectWithSite*>(&siteFace_);
    } else {
        *object = nullptr;
        return com::kENoInterface;
    }
    // Each successful query adds one reference, which the caller must release.
    addRef();
    return com::kSOk;
}

std::uint32_t CTesselContextMenu::addRef()
{
    return refs_.fetch_add(1) + 1;
}

std::uint32_t CTesselContextMenu::release()
{
    // fetch_sub returns the old count, so a count of 1 becomes 0 and the object deletes itself.
    // count is a local, so returning it after the delete reads no member.
    const std::uint32_t count = refs_.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

com::HResult CTesselContextMenu::SiteFace::queryInterface(const com::Guid& iid, void** object)
{
    return owner_->queryInterface(iid, object);
}

std::uint32_t CTesselContextMenu::SiteFace::addRef()
{
    return owner_->addRef();
}

std::uint32_t CTesselContextMenu::SiteFace::release()
{
    return owner_->release();
}

com::HResult CTesselContextMenu::SiteFace::setSite(com::IUnknown* site)
{
    return owner_->setSite(site);
}

com::HResult CTesselContextMenu::SiteFace::getSite(const com::Guid& iid, void** site)
{
    return owner_->getSite(iid, site);
}

com::HResult CTesselContextMenu::setSite(com::IUnknown* site)
{
    // The new site is referenced before the old one is released, so setting the same site again
    // never frees it in between.
    if (site)
        site->addRef();
    if (site_)
        site_->release();
    // A null site clears the site, after which getSite and every selection read fail.
    site_ = site;
    return com::kSOk;
}

com::HResult CTesselContextMenu::getSite(const com::Guid& iid, void** site)
{
    if (!site)
        return com::kEPointer;
    if (!site_) {
        *site = nullptr;
        return com::kEFail;
    }
    return site_->queryInterface(iid, site);
}

com::HResult CTesselContextMenu::queryContextMenu(
    ui::Menu* menu, std::uint32_t index, std::uint32_t first, std::uint32_t last, std::uint32_t flags)
{
    // A host asking only for the default entry gets none, and firstCommand_ keeps the value from
    // the previous call.
    if (flags & shell::kCmfDefaultOnly)
        return com::kSOk;
    // Recorded before the menu check, so getCommandString maps ids against this range even when no
    // menu was given.
    firstCommand_ = first;
    if (!menu)
        return com::kEInvalidArg;
    const int at = static_cast<int>(index);
    // Only first to last are ours: an id past last may be another
    // extension's, so an entry that would take one is left out.
    const std::uint64_t idsGiven = last >= first ? std::uint64_t {last} - first + 1 : 0;
    // Inserts at id first + offset only when the offset lies inside the ids given: with first 100
    // and last 105 (6 ids), offset 2 gets id 102 and offset 6 is skipped.
    auto add = [&](int position, std::uint32_t offset, const char16_t* text, bool grayed = false) {
        if (offset < idsGiven)
            menu->insert(position, first + offset, text, grayed);
    };
    // Variants 0, 2 and 3 insert at fixed positions 0, 1 and 2; variants 1 and 4 insert at the
    // index the host gave.
    switch (variant_) {
    case 0: {
        // Checking the file reads the selection, the registry and the file's size on every menu
        // build. A file that fails the check leaves both entries grayed, not absent.
        const bool grayed = !checkSelectedMedia();
        add(0, kOffsetSendIn, u"Send Tessel", grayed);
        add(1, kOffsetPost, u"Post To Service", grayed);
        break;
    }
    case 1: {
        // The entry appears only when the selected contact has an e-mail or mobile value.
        std::uint32_t oid = 0;
        if (getSelectedContact(&oid))
            add(at, kOffsetContact, u"Send Tessel");
        break;
    }
    case 2:
        add(2, kOffsetSendVia, u"Send via Tessel");
        break;
    case 3:
        add(2, kOffsetReplyVia, u"Reply via Tessel");
        break;
    case 4:
        add(at, kOffsetCallLog, u"Send Tessel");
        break;
    // Any other variant inserts nothing but still reports its id range.
    default:
        break;
    }
    // Reports kMenuIdsUsed (13) capped by the ids given: first 100 and last 105 report 6, and last
    // below first reports 0.
    return static_cast<com::HResult>(std::min<std::uint64_t>(kMenuIdsUsed, idsGiven));
}

com::HResult CTesselContextMenu::getCommandString(
    std::uint64_t command, std::uint32_t kind, std::uint32_t*, char* buffer, std::uint32_t size)
{
    // The range start recorded by the last queryContextMenu; it stays 0 until one has run.
    const std::uint32_t first = firstCommand_;
    switch (kind) {
    case shell::kGcsVerb: {
        // With first 100, id 106 gives offset 6 and "Post To Service"; an id below first, or at an
        // offset without a verb, gives "Unknown".
        const char* verb = command >= first ? verbText(static_cast<std::uint32_t>(command - first)) : nullptr;
        if (!verb)
            verb = "Unknown";
        if (buffer && size > 0) {
            // Copies at most size - 1 bytes and always terminates, so a short buffer gets a cut
            // verb; e.g. size 5 gives "Post".
            const std::size_t count = std::min<std::size_t>(std::strlen(verb), size - 1);
            std::memcpy(buffer, verb, count);
            buffer[count] = '\0';
        }
        return com::kSOk;
    }
    case shell::kGcsHelpText:
        // There is no help text: a given buffer receives an empty string.
        if (buffer && size > 0)
            buffer[0] = '\0';
        return com::kSOk;
    case shell::kGcsValidate:
        // Only the first id of the range validates, and only once a range with a nonzero first id
        // was recorded.
        return command == first && first != 0 ? com::kSOk : com::kSFalse;
    default:
        return com::kENotImpl;
    }
}

com::HResult CTesselContextMenu::invokeCommand(const shell::CommandInvocation* invocation)
{
    // A missing invocation or verb becomes an empty string, which matches no verb and ends at
    // "Unknown VERB" with S_OK.
    const std::string verb = invocation && invocation->verb ? invocation->verb : "";
    std::u16string path;
    if (verb == verbText(kOffsetUploadInbox) || verb == verbText(kOffsetUploadAlbum)) {
        fmLog(verb == verbText(kOffsetUploadInbox) ? "Context Menu IDS_THIS_UPLOAD_INBOX"
                                                   : "Context Menu IDM_THIS_UPLOAD_ALBUM");
        // The upload verbs only check that a path can be read, answering S_FALSE when it cannot.
        return getSelectedPath(&path) ? com::kSOk : com::kSFalse;
    }
    if (verb == verbText(kOffsetSendIn) || verb == verbText(kOffsetPost)) {
        const bool send = verb == verbText(kOffsetSendIn);
        fmLog(send ? "Context Menu IDM_THIS_SHARE_SENDTO" : "Context Menu IDM_THIS_POST2SERVICE");
        if (!getSelectedPath(&path))
            return com::kSFalse;
        // Send goes to the program's class and Post to the post class; the selected path travels
        // as the media argument.
        return handedOver(PostComposeRequest(
            send ? kLaunchClassTessel : kLaunchClassPost, nullptr, nullptr, path.c_str(), nullptr));
    }
    if (verb == verbText(kOffsetConfigure)) {
        fmLog("Context Menu IDM_THIS_CONFIGSERVICE");
        // The path is read only as a check; the configure request carries none of it.
        if (!getSelectedPath(&path))
            return com::kSFalse;
        return handedOver(PostComposeRequest(kLaunchClassPost, kLaunchConfigure, nullptr, nullptr, nullptr));
    }
    if (verb == verbText(kOffsetContact)) {
        fmLog("Context Menu IDS_THIS_SHARE_CONTACT");
        std::uint32_t oid = 0;
        // A contact without an address means no compose, yet the result is still S_OK.
        if (getSelectedContact(&oid))
            composeNew(oid);
        return com::kSOk;
    }
    if (verb == kVerbCompose) {
        fmLog("Context Menu IDS_THIS_SHARE_COMPOSE");
        return com::kSOk;
    }
    if (verb == verbText(kOffsetSendVia) || verb == verbText(kOffsetReplyVia)) {
        const bool sendVia = verb == verbText(kOffsetSendVia);
        fmLog(sendVia ? "Context Menu IDS_THIS_CVT_TO_TS\n" : "Context Menu IDS_THIS_REPLY_WITH_TS\n");
        std::u16string addresses;
        std::u16string text;
        // A message that cannot be read ends quietly with S_OK.
        if (!readSelectedMessage(&addresses, &text))
            return com::kSOk;
        if (sendVia) {
            // Send via needs at least one address, and the message text goes as the body.
            if (!addresses.empty())
                return handedOver(PostComposeRequest(
                    kLaunchClassTessel, addresses.c_str(), nullptr, nullptr, text.c_str()));
            return com::kSOk;
        }
        // The reply's subject is "RE:" plus the original text, bounded again because the prefix
        // adds three units to text that may already be at the limit.
        const std::u16string subject = bounded(u"RE:" + text);
        return handedOver(
            PostComposeRequest(kLaunchClassTessel, addresses.c_str(), subject.c_str(), nullptr, nullptr));
    }
    if (verb == verbText(kOffsetCallLog)) {
        fmLog("Context Menu IDS_THIS_SHARE_CALL_LOG\n");
        std::u16string number;
        // The number comes back with a trailing ";", the same list form that appendAddress builds.
        if (composeToSelection(&number))
            return handedOver(
                PostComposeRequest(kLaunchClassTessel, number.c_str(), nullptr, nullptr, nullptr));
        return com::kSOk;
    }
    fmLog("Context Menu Unknown VERB");
    return com::kSOk;
}

bool CTesselContextMenu::getData(const shell::FormatEtc& format, shell::StgMedium* medium)
{
    shell::IDataObject* data = nullptr;
    // getSite adds a reference to the data object, which is released right after getData whatever
    // its result.
    if (com::failed(getSite(shell::kIidDataObject, reinterpret_cast<void**>(&data))) || !data) {
        fmLog("Context getsite Failure");
        return false;
    }
    const com::HResult result = data->getData(format, medium);
    data->release();
    if (com::failed(result)) {
        fmLog("Context getdata Failure");
        return false;
    }
    return true;
}

bool CTesselContextMenu::getSelectedPath(std::u16string* path)
{
    shell::StgMedium medium;
    shell::FormatEtc format;
    format.format = shell::kCfHDrop;
    if (!getData(format, &medium))
        return false;
    // Only the first file of the selection is used; an empty name, or one of kMaxPathChars (260)
    // units or more, fails.
    if (medium.files.empty() || medium.files.front().empty()
        || medium.files.front().size() >= kMaxPathChars) {
        fmLog("Context path error");
        return false;
    }
    *path = medium.files.front();
    return true;
}

bool CTesselContextMenu::checkSelectedMedia()
{
    std::u16string path;
    // A path of 3 units or fewer is refused before the registry or the file system is read.
    if (!getSelectedPath(&path) || path.size() <= 3)
        return false;
    std::uint32_t maxKb = kDefaultMediaMaxKb;
    // maxKb starts at kDefaultMediaMaxKb (2048), and the same value is passed to the read as its
    // default.
    RegReadDword(u"UIConfig", u"MediaMaxSize", &maxKb, kDefaultMediaMaxKb);
    std::string host;
    struct stat info { };
    // The phone path is mapped to a host path and must name a regular file; a folder fails here.
    if (!kernel::mapPhonePath(kernel::wideToUtf8(path), &host) || ::stat(host.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return false;
    // Zero-filled, so if the read stores nothing the filter stays empty and no extension matches.
    char16_t filter[kFilterBytes / sizeof(char16_t)] = {};
    RegReadString(u"UIConfig", u"MediaFilter", filter, sizeof filter);
    // The path is lowered, the filter is not: a filter names extensions in small letters.
    const std::u16string lowered = asciiLowered(path);
    // The extension runs from the last dot, so "a.b.JPG" is checked as ".jpg".
    const std::size_t dot = lowered.rfind(u'.');
    if (dot == std::u16string::npos || !filterNamesExtension(filter, lowered.substr(dot)))
        return false;
    // The size is rounded down to whole kilobytes: with the 2048 limit, a file of 2,098,175 bytes
    // (2048 KB plus 1023 bytes) still passes.
    return static_cast<std::uint64_t>(info.st_size) / 1024 <= maxKb;
}

std::u16string CTesselContextMenu::bounded(std::u16string text)
{
    // A character of two units goes whole, not as a lone first half.
    if (text.size() >= kSelectionBufferChars)
        text.resize(kernel::wideCharacterBoundary(text, kSelectionBufferChars - 1));
    // Text of up to 1023 units comes back whole; 1500 units come back as 1023, or as 1022 when the
    // cut would leave a lone first half.
    return text;
}

void CTesselContextMenu::appendAddress(std::u16string* addresses, const std::u16string& address)
{
    // The +1 counts the ";". With 1000 units held, a 22-unit address is appended (1023 units)
    // while a 23-unit one is skipped, and a shorter address after it can still fit.
    if (addresses->size() + address.size() + 1 < kSelectionBufferChars)
        *addresses += address + u";";
}

bool CTesselContextMenu::getSelectedItems(std::vector<shell::ItemRef>* items)
{
    shell::StgMedium medium;
    shell::FormatEtc format;
    // The format id is looked up by registering its name on each call.
    format.format = shell::registerClipboardFormat(shell::kItemRefArrayFormat);
    if (!getData(format, &medium))
        return false;
    *items = std::move(medium.items);
    return true;
}

bool CTesselContextMenu::readSelectedMessage(std::u16string* addresses, std::u16string* text)
{
    std::vector<shell::ItemRef> items;
    if (!getSelectedItems(&items))
        return false;
    // A session is opened per read, and it and the message are released by their unique_ptrs on
    // every return.
    std::unique_ptr<mapi::MapiSession> session = mapi::MapiSession::logon();
    if (!session) {
        fmLog("MAPILogonEx Failure %x\n", static_cast<unsigned>(mapi::kMapiFailed));
        return false;
    }
    std::unique_ptr<mapi::MapiMessage> message;
    // Only the first selected item is opened.
    if (items.empty() || session->openMessage(items.front().entryId, &message) != mapi::kMapiOk) {
        fmLog("Unable to get the message!\n");
        return false;
    }
    const mapi::PropRow props
        = message->getProps({mapi::kPropMessageFlags, mapi::kPropSubject, mapi::kPropSenderEmail});
    *text = bounded(props[1].isMissing() ? u"" : wide(props[1].text));
    fmLog("My Message Subject: %s\n", kernel::wideToUtf8(*text).c_str());
    addresses->clear();
    // A sender address wins outright; the recipients are read only when the message has none.
    if (!props[2].isMissing() && !props[2].text.empty()) {
        fmLog("My Message PR_SENDER_EMAIL_ADDRESS: %s\n", props[2].text.c_str());
        appendAddress(addresses, wide(props[2].text));
        return true;
    }
    for (const mapi::PropRow& row :
        message->recipientTable({mapi::kPropDisplayName, mapi::kPropEntryId, mapi::kPropEmailAddress})) {
        // Recipients without an e-mail address are skipped, and each other one is appended while
        // it fits.
        if (row[2].isMissing())
            continue;
        fmLog("My Message PR_EMAIL_ADDRESS: %s\n", row[2].text.c_str());
        appendAddress(addresses, wide(row[2].text));
    }
    return true;
}

bool CTesselContextMenu::getSelectedContact(std::uint32_t* oid)
{
    std::vector<shell::ItemRef> items;
    // Only a first item of the contact type counts, and its value is taken as the contact's oid.
    if (!getSelectedItems(&items) || items.empty() || items.front().type != kItemTypeContact)
        return false;
    *oid = items.front().value;
    pim::ContactStore contacts;
    if (!contacts.logon()) {
        fmLog("Context Logon Failure");
        return false;
    }
    const pim::Contact* contact = contacts.itemFromOid(*oid);
    bool hasAddress = false;
    if (!contact) {
        fmLog("Context GetItemFromOid Failure");
    } else {
        // Any of the three e-mail fields or the mobile number is enough.
        for (std::uint32_t tag : {pim::kPropEmail1, pim::kPropEmail2, pim::kPropEmail3, pim::kPropMobile})
            hasAddress = hasAddress || !contact->property(tag).empty();
    }
    // After a successful logon, logoff runs whether or not the contact was found.
    contacts.logoff();
    return hasAddress;
}

void CTesselContextMenu::composeNew(std::uint32_t oid)
{
    char to[32];
    // The recipient is the fixed prefix followed by the oid in decimal, e.g. oid 42 ends in "42";
    // 32 bytes hold any 32-bit value with the prefix.
    std::snprintf(to, sizeof to, "Outlook:%u", oid);
    mapi::ComposeFields fields;
    fields.to = to;
    // The composer is opened on the SMS account with the program's message class.
    fields.account = "SMS";
    fields.messageClass = kernel::wideToUtf8(kLaunchClassTessel);
    const std::uint32_t result = mapi::mailComposeMessage(fields);
    if (result != mapi::kMapiOk)
        fmLog("MailComposeMessage Failure %x\n", result);
}

bool CTesselContextMenu::composeToSelection(std::u16string* number)
{
    std::vector<shell::ItemRef> items;
    if (!getSelectedItems(&items) || items.empty() || items.front().type != kItemTypeCallLog)
        return false;
    phone::CallLog log;
    phone::CallLogEntry entry;
    // open, seek and next must each succeed in that order, and an entry without a number also
    // counts as a failure.
    if (!log.open() || !log.seek(items.front().value & kCallLogIndexMask) || !log.next(&entry)
        || entry.number.empty())
        return false;
    *number = wide(entry.number) + u";";
    return true;
}

} // namespace tessel::fm
