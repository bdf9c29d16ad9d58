/*
 * Turns a stored message read into the summary's display fields. SummaryValues finds the first
 * value of each X-QV name in one walk of the summary map. fill reads counts, texts and times from
 * those values, falls back to MMS fields of the message or summary map, and parses numbers with
 * leadingNumber. Addressees are cleared and rebuilt by addList and addEntry, which keep the to and
 * cc arrays and their comma-joined texts in step. expiryOf applies the X-QV-Expires-first rule to
 * a bare summary map, without fill's content condition.
 */
#include "engine/messaging/store/VXLMessageSummary.h"

#include "engine/media/VXLMediaRef.h"
#include "engine/messaging/store/VXLStoredMessageRead.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLWspTables.h"

#include <string_view>

namespace {

// Value 0 of a name, "" when absent.
const CVXLString& headerOf(const CVXLHeaderMap& map, const char* name)
{
    return map.value(CVXLString(name));
}

// The names looked up outside the summary's walk, made once: making the
// text of a name cost more than finding it. The MMS fields are kept under
// their codes in decimal.
struct LookupNames {
    CVXLString totalMediaParts {"X-QV-Total-Media-Parts"};
    CVXLString subject {"Subject"};
    CVXLString contentType {"Content-Type"};
    CVXLString imageWidth {"X-QV-Image-Width"};
    CVXLString imageHeight {"X-QV-Image-Height"};
    CVXLString priority {kMmsFieldPriority};
    CVXLString mmsSubject {kMmsFieldSubject};
    CVXLString date {kMmsFieldDate};
    CVXLString expiry {kMmsFieldExpiry};
    CVXLString token {kMmsParamToken};
};

const LookupNames& names()
{
    static const LookupNames made;
    return made;
}

// Leading digits of the radix, saturating at the 32-bit range; none gives 0.
std::uint32_t leadingNumber(const CVXLString& text, std::uint32_t radix)
{
    // 64 bits hold one digit past the 32-bit range, so overflow is seen before it can wrap.
    // Examples: "12ab" gives 12 in radix 10 and 0x12AB in radix 16; "4294967296" gives 0xFFFFFFFF;
    // " 5" gives 0.
    std::uint64_t value = 0;
    const char* bytes = text.c_str();
    for (std::uint32_t i = 0, n = text.length(); i < n; ++i) {
        const char c = bytes[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            break;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

// The summary's names that the fill reads.
enum SummaryName : std::uint32_t {
    // The order must match kSummaryNameTexts, which is indexed by these values; kSummaryNames is
    // their count.
    kPriorityName,
    kImageCountName,
    kVideoCountName,
    kTextCountName,
    kAudioCountName,
    kVoiceMemoCountName,
    kTextMemoCountName,
    kAlertStatusName,
    kMessageTypeName,
    kTextSummaryName,
    kToListName,
    kCcListName,
    kBccListName,
    kFromName,
    kReceivedTimeName,
    kSentTimeName,
    kExpiresName,
    kForwardLockedName,
    kSaveLockedName,
    kChargeTextName,
    kSummaryNames
};

constexpr std::string_view kSummaryNameTexts[kSummaryNames] = {
    "X-QV-Message-Priority",
    "X-QV-Image-Count",
    "X-QV-Video-Count",
    "X-QV-Text-Count",
    "X-QV-Audio-Count",
    "X-QV-Voicememo-Count",
    "X-QV-Textmemo-Count",
    "X-QV-Alert-Status",
    "X-QV-Message-Type",
    "X-QV-MessageText-Summary",
    "X-QV-To-Address-List",
    "X-QV-CC-Address-List",
    "X-QV-BCC-Address-List",
    "X-QV-From-Address",
    "X-QV-Received-Time",
    "X-QV-Message-Sent-Time",
    "X-QV-Expires",
    "X-QV-Forward-Locked-Count",
    "X-QV-Save-Locked-Count",
    "X-QV-Message-Charge-Text",
};

// The first value of each name the fill reads, found in one walk of the
// summary's names: a name the summary lacks costs no search.
class SummaryValues {
public:
    explicit SummaryValues(const CVXLHeaderMap& summary)
    {
        // Each summary name is compared with at most the 20 texts, so the cost follows the
        // summary's size, not the number of lookups.
        for (std::uint32_t i = 0, n = summary.nameCount(); i < n; ++i) {
            const CVXLHeaderMap::NameAndValue entry = summary.entryAt(static_cast<int>(i));
            if (!entry.name)
                continue;
            const std::string_view text(entry.name->c_str());
            for (std::uint32_t k = 0; k < kSummaryNames; ++k) {
                // When the summary repeats a name, the first entry wins; the texts all differ, so
                // one match ends the inner loop.
                if (!values_[k] && text == kSummaryNameTexts[k]) {
                    values_[k] = entry.firstValue;
                    break;
                }
            }
        }
    }
    const CVXLString& operator[](SummaryName name) const { return values_[name] ? *values_[name] : none_; }
    std::int32_t count(SummaryName name) const { return (*this)[name].toInt(); }

private:
    const CVXLString* values_[kSummaryNames] = {};
    CVXLString none_;
};

bool equalsIgnoringCase(const CVXLString& text, const char* word)
{
    return text.compare(CVXLString(word), false) == 0;
}

// A sent time of more than 11 characters is in milliseconds.
std::uint32_t sentSeconds(const CVXLString& text)
{
    // Example: "1234567890123" has 13 characters, loses its last 3 and gives 1234567890; an
    // 11-character text is taken whole.
    if (text.length() > 11)
        return leadingNumber(text.substr(0, text.length() - 3), 10);
    return leadingNumber(text, 10);
}

std::int32_t priorityOf(const CVXLString& text, const CVXLHeaderMap& message)
{
    // A given text picks Low or High by word, and anything else is Normal. Only an empty text
    // falls back to the MMS priority field, where 1 is low, 3 is high and anything else, absent
    // included, is normal.
    if (text.length()) {
        if (equalsIgnoringCase(text, "Low"))
            return CVXLMessageSummary::kLow;
        return equalsIgnoringCase(text, "High") ? CVXLMessageSummary::kHigh : CVXLMessageSummary::kNormal;
    }
    switch (message.value(names().priority).toInt()) {
    case 1:
        return CVXLMessageSummary::kLow;
    case 3:
        return CVXLMessageSummary::kHigh;
    default:
        return CVXLMessageSummary::kNormal;
    }
}

// X-Mms-Expiry of the summary map: absolute seconds, or with its token
// saying relative, seconds after the message was received. 0 is none.
std::uint32_t mmsExpiry(const CVXLHeaderMap& summary, std::uint32_t receivedTime)
{
    const std::uint32_t value = leadingNumber(summary.value(names().expiry), 10);
    // An absent or non-numeric expiry gives 0, and so no expiry at all.
    if (value == 0)
        return 0;
    const CVXLHeaderMap* parameters = summary.valueObject(names().expiry, 0);
    // The expiry is relative only when its value carries a parameter map whose token is exactly
    // "1".
    const bool relative = parameters && parameters->value(names().token) == "1";
    if (!relative)
        return value;
    // Added in 64 bits and saturated: received 0xFFFFFF00 plus 0x200 gives 0xFFFFFFFF.
    const std::uint64_t at = static_cast<std::uint64_t>(receivedTime) + value;
    return at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(at);
}

} // namespace

std::uint32_t CVXLMessageSummary::expiryOf(const CVXLHeaderMap& summary)
{
    // A non-zero X-QV-Expires wins over the MMS expiry.
    const std::uint32_t expires = leadingNumber(summary.value(CVXLString("X-QV-Expires"), 0, true), 10);
    if (expires != 0)
        return expires;
    // The received time is read as hex, as fill reads it.
    return mmsExpiry(summary, leadingNumber(headerOf(summary, "X-QV-Received-Time"), 16));
}

CVXLMessageSummary::~CVXLMessageSummary()
{
    to_.deleteAll();
    cc_.deleteAll();
}

void CVXLMessageSummary::fill(const CVXLStoredMessageRead& read, std::uint32_t nowSeconds)
{
    const CVXLHeaderMap& summary = read.summary;
    const SummaryValues values(summary);
    // Only with a body locator does X-QV-Expires override the MMS expiry and a media reference get
    // built.
    const bool hasContent = read.bodyLocator.length() != 0;

    priority_ = priorityOf(values[kPriorityName], read.message);

    imageCount_ = values.count(kImageCountName);
    videoCount_ = values.count(kVideoCountName);
    textCount_ = values.count(kTextCountName);
    audioCount_ = values.count(kAudioCountName);
    voiceMemoCount_ = values.count(kVoiceMemoCountName);
    const std::int32_t textMemoCount = values.count(kTextMemoCountName);
    // A missing total is made up from the counts plus 3: 2 images and 1 text give 6.
    totalMediaParts_ = leadingNumber(read.totals.value(names().totalMediaParts), 10);
    if (totalMediaParts_ == 0) {
        const std::int64_t sum = static_cast<std::int64_t>(imageCount_) + videoCount_ + textCount_
            + audioCount_ + voiceMemoCount_ + textMemoCount + 3;
        totalMediaParts_ = static_cast<std::uint32_t>(sum);
    }

    const CVXLString& alert = values[kAlertStatusName];
    // An empty alert becomes null, and so kAlertNotGiven.
    setAlertStatus(alert.length() ? alert.c_str() : nullptr);
    // Anything but "Sent", including no type at all, counts as received.
    boxType_ = equalsIgnoringCase(values[kMessageTypeName], "Sent") ? kSent : kReceived;

    textSummary_ = values[kTextSummaryName];
    setHasText(textMemoCount, textSummary_);

    // Cleared first so that a second fill replaces the addressees instead of adding to them.
    clearAddressees();
    addList(values[kToListName], false);
    addList(values[kCcListName], true);
    // BCC entries go into the cc list and its text alongside the CC entries.
    addList(values[kBccListName], true);
    setFromAddress(values[kFromName]);

    // The MMS subject field comes first; "Subject" is read only when it is empty.
    subject_ = summary.value(names().mmsSubject);
    if (!subject_.length())
        subject_ = summary.value(names().subject, 0, true);

    // The received time is hex; the sent time is decimal, from X-QV-Message-Sent-Time or else the
    // message's MMS date field.
    receivedTime_ = leadingNumber(values[kReceivedTimeName], 16);
    const CVXLString& sent = values[kSentTimeName];
    sentTime_ = sent.length() ? sentSeconds(sent) : leadingNumber(read.message.value(names().date), 10);

    read_ = read.read ? 1 : 0;

    expiryTime_ = mmsExpiry(summary, receivedTime_);
    const std::uint32_t expires = leadingNumber(values[kExpiresName], 10);
    if (hasContent && expires != 0)
        expiryTime_ = expires;
    // The >= test comes first, so the subtraction never underflows; an expiry already past also
    // counts as soon, and 0 means no expiry.
    expiresSoon_
        = expiryTime_ != 0 && (nowSeconds >= expiryTime_ || expiryTime_ - nowSeconds <= kExpiresSoonSeconds)
        ? 1
        : 0;

    // Reset on each fill so that a message without content keeps no earlier reference.
    mediaRef_ = CVXLMediaRefHandle();
    if (hasContent) {
        const CVXLString& type = read.content.value(names().contentType, 0, true);
        CVXLMediaRefHandle handle;
        handle.setMimeType(type.c_str());
        handle.addEntry(read.bodyLocator, type, read.bodySource,
            read.content.value(names().imageWidth).toInt(), read.content.value(names().imageHeight).toInt(),
            static_cast<std::int32_t>(read.bodyLength), false);
        mediaRef_ = handle;
    }

    forwardLockedCount_ = values.count(kForwardLockedName);
    saveLockedCount_ = values.count(kSaveLockedName);
    // Save-locked content counts as forward-locked too.
    saveLocked_ = saveLockedCount_ > 0 ? 1 : 0;
    forwardLocked_ = saveLockedCount_ > 0 || forwardLockedCount_ > 0 ? 1 : 0;

    messageId_ = read.messageId;

    const CVXLString& charge = values[kChargeTextName];
    // Without charge text, the earlier chargeText_ and hasChargeText_ are left as they were.
    if (charge.length())
        setChargeText(charge);

    origin_ = kOriginStored;
    outboundValue_ = 0;
}

void CVXLMessageSummary::addList(const CVXLString& value, bool cc)
{
    // Example: the email entry "\"Box\" <x@y>" gets the display name Box; an entry without a
    // closing quote, or one that is not an email, keeps itself as display name.
    CVXLAddressee::forEachEntry(value, [this, cc](const CVXLString& entry) {
        const std::int32_t kind = CVXLAddressee::kindOf(entry);
        CVXLString displayName = entry;
        const int open = kind == CVXLAddressee::kEmail ? entry.findChar('"') : -1;
        const int close = open >= 0 ? entry.findChar('"', open + 1) : -1;
        // When no quote is found both values are -1, and a lone quote gives close -1, so neither
        // case passes this test.
        if (close > open)
            displayName = entry.substr(open + 1, static_cast<std::uint32_t>(close - open - 1));
        if (cc)
            addCc(kind, entry, displayName);
        else
            addTo(kind, entry, displayName);
    });
}

void CVXLMessageSummary::addEntry(CVXLPtrArray& list, CVXLString& text, std::int32_t kind,
    const CVXLString& address, const CVXLString& displayName)
{
    auto* entry = new CVXLAddressee(kind, address, displayName);
    // On a failed insert the entry is freed and the text is left unchanged.
    if (!list.insertAt(entry, -1)) {
        delete entry;
        return;
    }
    // A comma goes before every address but the list's first, giving "a,b,c".
    if (list.count() > 1)
        text += ",";
    // Both lists are counted, so one to address and one cc address already make it several.
    if (to_.count() + cc_.count() >= 2)
        severalAddressees_ = 1;
    text += address;
}

void CVXLMessageSummary::addTo(std::int32_t kind, const CVXLString& address, const CVXLString& displayName)
{
    addEntry(to_, toText_, kind, address, displayName);
}

void CVXLMessageSummary::addCc(std::int32_t kind, const CVXLString& address, const CVXLString& displayName)
{
    addEntry(cc_, ccText_, kind, address, displayName);
}

void CVXLMessageSummary::clearAddressees()
{
    severalAddressees_ = 0;
    toText_.clear();
    ccText_.clear();
    to_.deleteAll();
    cc_.deleteAll();
}

CVXLString CVXLMessageSummary::getDisplayAddress() const
{
    // Received messages show the sender; others show the first to address, up to the first comma
    // of toText_.
    if (boxType_ == kReceived)
        return fromAddress_;
    const int comma = toText_.findChar(',');
    return comma < 0 ? toText_ : toText_.substr(0, static_cast<std::uint32_t>(comma));
}

void CVXLMessageSummary::setAlertStatus(const char* text)
{
    const CVXLString status(text ? text : "");
    // Any other text, empty included, gives kAlertNotGiven.
    if (status == "none")
        alertStatus_ = kAlertNone;
    else if (status == "audible")
        alertStatus_ = kAlertAudible;
    else if (status == "visible")
        alertStatus_ = kAlertVisible;
    else
        alertStatus_ = kAlertNotGiven;
}

void CVXLMessageSummary::setFromAddress(const CVXLString& address)
{
    fromAddress_ = address;
    // A new address drops the name shown for the old one.
    fromName_.clear();
}

void CVXLMessageSummary::setHasText(std::int32_t textMemoCount, const CVXLString& textSummary)
{
    // A non-zero text memo count is kept as the value itself; otherwise the value is 1 or 0 by
    // whether a text summary exists.
    if (textMemoCount != 0)
        hasText_ = textMemoCount;
    else
        hasText_ = textSummary.length() ? 1 : 0;
}

void CVXLMessageSummary::setChargeText(const CVXLString& text)
{
    chargeText_ = text;
    hasChargeText_ = 1;
}
