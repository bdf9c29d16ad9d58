/*
 * Turns the XML reader's start-tag, attribute, text and end-tag callbacks into one of three passes
 * over the scenario file, and holds the configuration pass's handlers. A start tag is only
 * recorded; its attributes collect until the next element or text event, when flushTag pushes a
 * parse state for the new depth and hands the tag and its attributes to the pass's handlers. Each
 * end tag calls the pass's end handler and pops the parent's state back. Each begin method resets
 * through begin and dropWork, and end drops half-read work. Configuration values are only
 * buffered, and applyConfiguration hands them to the client once the config element has closed.
 */
#include "engine/client/scenario/ScenarioFileParser.h"

#include "engine/client/scenario/ScenarioClientFace.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/core/scenario/VXLTextPair.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/elements/VXLMenuItemElement.h"

namespace {

// Pairs an attribute name read inside the configuration's attributes element with the persistent
// setting key its text is stored under.
struct UploadLimit {
    const char* attribute;
    const char* setting;
};

// Index i here is also the index into limits_ and hasLimit_, so the order of rows must stay in
// step with those arrays.
constexpr UploadLimit kUploadLimits[] = {
    {"MAX_PHOTO_UPLOAD_SIZE", "vrax.max_image_upload_size"},
    {"MAX_VIDEO_UPLOAD_SIZE", "vrax.max_video_upload_size"},
    {"MAX_AUDIO_UPLOAD_SIZE", "vrax.max_audio_upload_size"},
};

// Keeps the table's length equal to the size of limits_ and hasLimit_, so the loops in
// configurationText and applyConfiguration stay in bounds.
static_assert(sizeof kUploadLimits / sizeof kUploadLimits[0] == CScenarioFileParser::kConfigItems);

// The number of distinct values attributeRank returns; flushTag makes one sweep over a tag's
// attributes for each rank.
constexpr int kAttributeRanks = 4;

// Attributes that others depend on are applied first: the id names the
// entry or scenario, the level creates the entry, a media link comes before
// its MIME type.
int attributeRank(const CVXLString& name)
{
    if (name == "id")
        return 0;
    if (name == "lev")
        return 1;
    if (name == "medialinkmenu" || name == "medialinkbutton")
        return 2;
    // Everything else, such as a MIME type, comes last; within one rank the file's own order is
    // kept.
    return 3;
}

} // namespace

CScenarioFileParser::CScenarioFileParser() = default;

// Entries are freed here as well, since the parser owns them after a destinations pass until the
// next one begins.
CScenarioFileParser::~CScenarioFileParser()
{
    deleteEntries();
    dropWork();
}

// The reset shared by all passes: work left by an earlier pass is freed, the element stack returns
// to depth zero and the failure and stop flags are cleared. Entries and the release text are left
// to the pass-specific begin methods.
void CScenarioFileParser::begin(std::int32_t pass)
{
    dropWork();
    pass_ = pass;
    failed_ = false;
    stopWanted_ = false;
    depth_ = 0;
    parseState_ = kStateNone;
    tagPending_ = false;
    tagAttributeNames_.clear();
    tagAttributeValues_.clear();
    currentId_.clear();
    attributeName_.clear();
    matched_ = false;
    definition_ = nullptr;
}

void CScenarioFileParser::beginConfiguration()
{
    begin(kPassConfiguration);
    // A file without a release must not inherit the one read before.
    releaseText_.clear();
}

void CScenarioFileParser::beginDestinations(const CVXLString& categoryId, bool everyLevel)
{
    begin(kPassDestinations);
    // The previous pass's entries are freed only now, so they stay readable through entries()
    // between passes.
    deleteEntries();
    categoryId_ = categoryId;
    everyLevel_ = everyLevel;
    collectState_ = kCollectSearching;
    level_ = 0;
}

void CScenarioFileParser::beginScenario(const CVXLString& scenarioId, CScenarioLayout* definition)
{
    begin(kPassScenario);
    scenarioId_ = scenarioId;
    definition_ = definition;
    // A full reset: a definition used before must not keep the destination
    // or configuration of another scenario.
    if (definition_)
        definition_->clear();
    else
        fail();
}

// Clearing pass_ makes takesInput false, so later reader callbacks are dropped. Entries stay, and
// the definition is forgotten without being cleared.
void CScenarioFileParser::end()
{
    dropWork();
    pass_ = kPassNone;
    definition_ = nullptr;
    collectState_ = kCollectSearching;
}

// Frees links that were read but never applied. After applyConfiguration links_ is already empty,
// so links handed to the client are not deleted here.
void CScenarioFileParser::dropWork()
{
    delete currentEntry_;
    currentEntry_ = nullptr;
    delete currentLink_;
    currentLink_ = nullptr;
    for (std::uint32_t i = 0; i < links_.count(); ++i)
        delete static_cast<CVXLTextPair*>(links_.at(static_cast<int>(i)));
    links_.clear();
    droppedLinks_ = 0;
    configEnded_ = false;
    hasLanguage_ = false;
    for (bool& has : hasLimit_)
        has = false;
}

bool CScenarioFileParser::applyConfiguration()
{
    // configEnded_ is set only when the config element's end tag was handled, so a file cut inside
    // that element is rejected here.
    if (pass_ != kPassConfiguration || failed_ || !configEnded_) {
        VXL_LOG_FAILURE("vxlcfg.xml: configuration cut short or malformed; nothing applied");
        return false;
    }
    // With no client there is nowhere to apply the values, yet the call reports success; the
    // buffered links are freed later by dropWork.
    if (!client_)
        return true;
    if (hasLanguage_)
        client_->setPersistentString(kPersVraxDataLang, language_);
    for (std::uint32_t i = 0; i < kConfigItems; ++i) {
        if (hasLimit_[i])
            client_->setPersistentString(kUploadLimits[i].setting, limits_[i]);
    }
    // The release is written even when the file had no rel attribute, because beginConfiguration
    // cleared it.
    client_->setPersistentString(kPersVraxVerId, releaseText_);
    client_->clearMenuLinks();
    for (std::uint32_t i = 0; i < links_.count(); ++i)
        client_->addMenuLink(static_cast<CVXLTextPair*>(links_.at(static_cast<int>(i))));
    // The client now owns these links, so the array is emptied without deleting them.
    links_.clear();
    if (droppedLinks_ > 0)
        VXL_LOG_INFO("vxlcfg.xml: %u menu links beyond %u dropped", droppedLinks_, kMaxMenuLinks);
    return true;
}

void CScenarioFileParser::deleteEntries()
{
    for (std::uint32_t i = 0; i < entries_.count(); ++i)
        delete static_cast<CVXLMenuItemElement*>(entries_.at(static_cast<int>(i)));
    entries_.clear();
}

void CScenarioFileParser::element(const CVXLString& name, bool start)
{
    if (!takesInput())
        return;
    // Flushing can fail the pass (nesting too deep), hence the second check.
    flushTag();
    if (!takesInput())
        return;
    if (start) {
        tagPending_ = true;
        tagName_ = name;
        return;
    }
    // A stray end tag with no open element is ignored, which keeps depth_ from going below zero.
    if (depth_ == 0)
        return;
    // The end handlers run before the pop, so they see the depth of the element that is ending.
    switch (pass_) {
    case kPassConfiguration:
        configurationEnd(name);
        break;
    case kPassDestinations:
        destinationEnd(name);
        break;
    case kPassScenario:
        scenarioEnd(name);
        break;
    default:
        break;
    }
    --depth_;
    // Restores the enclosing element's state. For example, closing a url at depth 3 leaves depth 2
    // and the state stored for menuUrls.
    parseState_ = stateStack_[depth_];
}

void CScenarioFileParser::attribute(const CVXLString& name, const CVXLString& value)
{
    // Attributes arriving when no start tag is pending are dropped.
    if (!takesInput() || !tagPending_)
        return;
    tagAttributeNames_.insertAt(name, -1);
    tagAttributeValues_.insertAt(value, -1);
}

void CScenarioFileParser::text(const CVXLString& text)
{
    if (!takesInput())
        return;
    flushTag();
    // Text counts only for an element that set its own state, not for an unknown element nested
    // inside one.
    if (!takesInput() || depth_ == 0 || !ownState_[depth_])
        return;
    switch (pass_) {
    case kPassConfiguration:
        configurationText(text);
        break;
    case kPassDestinations:
        destinationText(text);
        break;
    case kPassScenario:
        scenarioText(text);
        break;
    default:
        break;
    }
}

// Handles the start tag read last, now that all its attributes are known.
void CScenarioFileParser::flushTag()
{
    if (!tagPending_)
        return;
    tagPending_ = false;
    // Index 0 of the stacks stands for "outside any element", so kMaxDepth open elements use
    // indexes 1 to kMaxDepth.
    if (depth_ >= kMaxDepth) {
        fail();
        return;
    }
    ++depth_;
    // The new element starts with its parent's state. A handler that does not know the tag leaves
    // it that way, and ownState_ stays false.
    parseState_ = stateStack_[depth_ - 1];
    ownState_[depth_] = false;
    tagIgnored_ = false;
    entryFromThisTag_ = false;
    switch (pass_) {
    case kPassConfiguration:
        configurationStart(tagName_);
        break;
    case kPassDestinations:
        destinationStart(tagName_);
        break;
    case kPassScenario:
        scenarioStart(tagName_);
        break;
    default:
        break;
    }
    // Stored after the handler ran, so children and this element's end tag see the state it chose.
    stateStack_[depth_] = parseState_;
    // For example, attributes written as mimetypemenu, medialinkmenu, lev, id are applied as id,
    // lev, medialinkmenu, mimetypemenu.
    for (int rank = 0; rank < kAttributeRanks; ++rank) {
        for (std::uint32_t i = 0; i < tagAttributeNames_.count(); ++i) {
            // Stops once the pass failed or wants to stop, once the tag set no state of its own,
            // or once a handler marked the tag ignored.
            if (!takesInput() || !ownState_[depth_] || tagIgnored_)
                break;
            const CVXLString name = tagAttributeNames_.at(static_cast<int>(i));
            if (attributeRank(name) == rank)
                applyAttribute(name, tagAttributeValues_.at(static_cast<int>(i)));
        }
    }
    tagAttributeNames_.clear();
    tagAttributeValues_.clear();
}

void CScenarioFileParser::applyAttribute(const CVXLString& name, const CVXLString& value)
{
    switch (pass_) {
    case kPassConfiguration:
        configurationAttribute(name, value);
        break;
    case kPassDestinations:
        destinationAttribute(name, value);
        break;
    case kPassScenario:
        scenarioAttribute(name, value);
        break;
    default:
        break;
    }
}

void CScenarioFileParser::setState(std::int32_t state)
{
    parseState_ = state;
    // Marks the element at this depth as owner of the state, so its attributes, text and end tag
    // are handled.
    ownState_[depth_] = true;
}

std::int32_t CScenarioFileParser::parentState() const
{
    // Outside any element there is no parent, and kStateNone is returned.
    return depth_ > 0 ? stateStack_[depth_ - 1] : kStateNone;
}

// Configuration pass.

void CScenarioFileParser::configurationStart(const CVXLString& name)
{
    if (name == "config") {
        setState(kStateConfig);
    } else if (name == "menuUrls") {
        setState(kStateMenuUrls);
    } else if (name == "url") {
        // A url started before the previous one ended replaces it, and the unfinished link is
        // freed.
        delete currentLink_;
        currentLink_ = new CVXLTextPair();
        setState(kStateUrl);
    } else if (name == "attributes") {
        setState(kStateAttributes);
    } else if (name == "attr" && parentState() == kStateAttributes) {
        // An attr without a name attribute must not match the limit named by the attr before it.
        attributeName_.clear();
        setState(kStateAttribute);
    }
}

void CScenarioFileParser::configurationAttribute(const CVXLString& name, const CVXLString& value)
{
    // applyAttribute runs only for a tag that set its own state, so parseState_ here is that tag's
    // state.
    switch (parseState_) {
    case kStateConfig:
        if (name == "lang") {
            language_ = value;
            hasLanguage_ = true;
        } else if (name == "rel")
            releaseText_ = value;
        break;
    case kStateUrl:
        if (name == "href" && currentLink_)
            currentLink_->setFirst(value);
        break;
    case kStateAttribute:
        if (name == "name")
            attributeName_ = value;
        break;
    default:
        break;
    }
}

void CScenarioFileParser::configurationText(const CVXLString& text)
{
    if (parseState_ == kStateUrl && currentLink_) {
        // The url's text becomes the link caption; its href attribute was stored as the first
        // half.
        currentLink_->setSecond(text);
    } else if (parseState_ == kStateAttribute) {
        for (std::uint32_t i = 0; i < kConfigItems; ++i) {
            if (attributeName_ == kUploadLimits[i].attribute) {
                limits_[i] = text;
                hasLimit_[i] = true;
            }
        }
    }
}

void CScenarioFileParser::configurationEnd(const CVXLString& name)
{
    // Only the end of an element that set its own state is handled here.
    if (!ownState_[depth_])
        return;
    if (name == "config") {
        configEnded_ = true;
        // Nothing after the config element is needed, so the reader is asked to stop.
        stopWanted_ = true;
    } else if (name == "url" && currentLink_) {
        CVXLTextPair* link = currentLink_;
        currentLink_ = nullptr;
        // Links past kMaxMenuLinks, or ones the array refuses, are freed and counted;
        // applyConfiguration logs the count.
        if (links_.count() >= kMaxMenuLinks || !links_.insertAt(link, -1)) {
            delete link;
            ++droppedLinks_;
        }
    }
}
