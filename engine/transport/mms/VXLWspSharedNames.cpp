#include "engine/transport/mms/VXLWspSharedNames.h"

namespace {

constexpr std::uint64_t kSharedCharsets = 256;

// The shared text at index, made by make on first use; null past the cache,
// and for a text that comes out empty or cannot be made.
template <std::size_t N, typename Make> const CVXLString* sharedText(std::uint64_t index, Make make)
{
    static CVXLString names[N];
    if (index >= N)
        return nullptr;
    CVXLString& name = names[index];
    if (!name.length() && !make(name))
        name.clear();
    return name.length() ? &name : nullptr;
}

// The shared text at index, or the one made into made when there is none
// (empty when it cannot be made).
template <std::size_t N, typename Make>
const CVXLString& sharedName(std::uint64_t index, CVXLString& made, Make make)
{
    if (const CVXLString* shared = sharedText<N>(index, make))
        return *shared;
    made.clear();
    if (!make(made))
        made.clear();
    return made;
}

} // namespace

const CVXLString& CVXLWspSharedNames::headerName(std::uint8_t wire, CVXLString& made)
{
    return sharedName<128>(
        wire & 0x7Fu, made, [wire](CVXLString& out) { return wspHeaderNameOf(wire, out); });
}

const CVXLString& CVXLWspSharedNames::contentTypeName(std::uint64_t number, CVXLString& made)
{
    return sharedName<kVxlWspWellKnownContentTypes>(number, made, [number](CVXLString& out) {
        return wspContentTypeNameOf(static_cast<std::int32_t>(number), out, true);
    });
}

// The shared name of a charset number, or null past the shared ones.
const CVXLString* CVXLWspSharedNames::sharedCharsetName(std::uint64_t number)
{
    return sharedText<kSharedCharsets>(
        number, [number](CVXLString& out) { return charsetNameOf(static_cast<std::int32_t>(number), out); });
}

bool CVXLWspSharedNames::charsetName(std::uint64_t number, CVXLString& name)
{
    if (const CVXLString* shared = sharedCharsetName(number)) {
        name = *shared;
        return true;
    }
    name.clear();
    return charsetNameOf(static_cast<std::int32_t>(number), name);
}

const CVXLString& CVXLWspSharedNames::parameterName(const VXLWspParameterRow& row, CVXLString& made)
{
    return sharedName<kVxlWspParameterRows>(&row - kVxlWspParameterTable, made, [&row](CVXLString& out) {
        out = row.name;
        return true;
    });
}
