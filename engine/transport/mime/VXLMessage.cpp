/*
 * Keeps a message's header map and body reference and answers the virtual header and parameter
 * calls straight from that map. Parameters hang off single header values as separate maps reached
 * through valueObject. Reads give null or an empty text when the value or its map is absent.
 * Adding a parameter swaps in a whole new map instead of editing the old one. Copying and assign
 * take only the body reference and the header map.
 */
#include "engine/transport/mime/VXLMessage.h"

#include <utility>

namespace {

// The answer for a position without a name; lives as long as the process.
const CVXLString& noName()
{
    // A function-local static, so the reference headerName returns for a missing position outlives
    // every message.
    static const CVXLString none;
    return none;
}

} // namespace

CVXLMessage::CVXLMessage()
    : CVXLMimeEntity(kMessage)
{
}

CVXLMessage::CVXLMessage(const CVXLFewHeaders& lastingMime)
    : CVXLMimeEntity(kMessage, lastingMime)
{
}

CVXLMessage::CVXLMessage(const CVXLMessage& other)
    : CVXLMimeEntity(kPlain)
    , body_(other.body_)
    , headers_(other.headers_)
{
}

CVXLMessage& CVXLMessage::operator=(const CVXLMessage& other)
{
    assign(other);
    return *this;
}

CVXLMessage::~CVXLMessage() = default;

CVXLHeaderMap& CVXLMessage::headers()
{
    return headers_;
}

void CVXLMessage::setHeaders(const CVXLHeaderMap& other)
{
    headers_ = other;
}

void CVXLMessage::assign(const CVXLMessage& other)
{
    if (this == &other)
        return;
    body_ = other.body_;
    headers_ = other.headers_;
}

bool CVXLMessage::addHeader(const CVXLString& name, const CVXLString& value)
{
    headers_.add(name, value);
    return true;
}

const CVXLString& CVXLMessage::headerName(int position) const
{
    const CVXLHeaderMap::NameAndValue entry = headers_.entryAt(position);
    return entry.name ? *entry.name : noName();
}

const CVXLString& CVXLMessage::lastHeaderValue(const CVXLString& name) const
{
    const std::uint32_t n = valueCount(name);
    // With no values, position 0 is asked for, which gives the empty answer for an absent header;
    // with three values, position 2 is read.
    return headerValue(name, n ? static_cast<int>(n - 1) : 0);
}

std::uint32_t CVXLMessage::parameterCount(const CVXLString& name, int n) const
{
    const CVXLHeaderMap* parameters = headers_.valueObject(name, n);
    return parameters ? parameters->nameCount() : 0;
}

CVXLString CVXLMessage::parameterName(const CVXLString& name, int n, int k) const
{
    const CVXLHeaderMap* parameters = headers_.valueObject(name, n);
    return parameters ? parameters->nameAt(k) : CVXLString();
}

const CVXLString* CVXLMessage::parameter(const CVXLString& name, const CVXLString& parameter, int n) const
{
    const CVXLHeaderMap* parameters = headers_.valueObject(name, n);
    if (!parameters || !parameters->contains(parameter))
        return nullptr;
    return &parameters->value(parameter);
}

bool CVXLMessage::addParameter(
    const CVXLString& name, int n, const CVXLString& parameter, const CVXLString& value)
{
    // Rejects a negative position or one past the last value before any map is made; with two
    // values, an n of 2 fails here.
    if (n < 0 || static_cast<std::uint32_t>(n) >= headers_.valueCount(name))
        return false;
    // Copy the parameters into a fresh map: the current one may be shared
    // with another message through a copy-on-write header body.
    CVXLHeaderMap* parameters = new CVXLHeaderMap();
    if (!parameters)
        return false;
    // The existing parameters are copied over, so the value keeps them alongside the new one.
    if (const CVXLHeaderMap* old = headers_.valueObject(name, n))
        *parameters = *old;
    // If adding the parameter or attaching the map fails, the fresh map is freed here; once
    // setValueObject succeeds, it is no longer deleted by this method.
    if (!parameters->add(parameter, value) || !headers_.setValueObject(name, n, parameters)) {
        delete parameters;
        return false;
    }
    return true;
}

bool CVXLMessage::setBody(const CVXLEntityRef& body)
{
    body_ = body;
    return true;
}

bool CVXLMessage::setBody(CVXLEntityRef&& body)
{
    body_ = std::move(body);
    return true;
}
