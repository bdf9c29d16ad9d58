/*
 * Keeps up to kSlots recent addresses, newest first, in memory. They are loaded from the "Recent"
 * registry section's SLOT values at construction and written back at destruction, but only if Add
 * changed them. Load reads at most "Size" values, capped at kSlots, and packs the non-empty,
 * distinct ones to the front.
 */
#include "ui/WinTSRecent.h"

#include "platform/kernel/TextCodec.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>
#include <string>

using tessel::kernel::wideToUtf8;

namespace {

constexpr const char16_t* kSection = u"Recent";

std::u16string slotName(int index)
{
    // For example, index 3 gives "SLOT3".
    return u"SLOT" + tessel::kernel::utf8ToWide(std::to_string(index));
}

} // namespace

CWinTSRecent::CWinTSRecent()
    : base_(u"CWinTSRecent")
{
    Load();
}

CWinTSRecent::~CWinTSRecent()
{
    Save();
}

void CWinTSRecent::Load()
{
    registryReadDword(kSection, u"Size", &limit_, kDefaultSize);
    // The cap keeps a larger stored "Size" from reading past the slot array.
    limit_ = std::min<std::uint32_t>(limit_, kSlots);
    for (Slot& slot : slots_)
        slot = Slot {};
    loaded_ = 0;
    // Empty values leave no gaps: each text takes the next slot.
    for (std::uint32_t j = 0; j < limit_; ++j) {
        std::u16string text;
        if (!registryRead(kSection, slotName(static_cast<int>(j)), &text) || text.empty())
            continue;
        // A damaged list may name an address twice; it is listed once.
        if (std::any_of(slots_.begin(), slots_.begin() + loaded_,
                [&text](const Slot& slot) { return slot.text == text; })) {
            winTSLog(kLogWarning, "a recent address stored twice is listed once: " + wideToUtf8(text));
            continue;
        }
        slots_[static_cast<std::size_t>(loaded_++)] = Slot {text, true};
    }
    dirty_ = false;
}

// Empty and already-listed addresses are ignored, and a listed one is not moved. A new one goes to
// slot 0, shifting the rest down and dropping the last.
void CWinTSRecent::Add(const std::u16string& address)
{
    if (address.empty())
        return;
    for (const Slot& slot : slots_) {
        if (slot.used && slot.text == address)
            return;
    }
    for (std::size_t i = kSlots - 1; i > 0; --i)
        slots_[i] = slots_[i - 1];
    slots_[0] = Slot {address, true};
    dirty_ = true;
}

std::u16string CWinTSRecent::Get(int index) const
{
    // An out-of-range or unused slot gives empty text.
    if (index < 0 || index >= kSlots || !slots_[static_cast<std::size_t>(index)].used)
        return {};
    return slots_[static_cast<std::size_t>(index)].text;
}

int CWinTSRecent::Count() const
{
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.used; }));
}

void CWinTSRecent::Save()
{
    if (!dirty_)
        return;
    // All kSlots values are written, unused ones as empty text, which Load skips.
    for (int i = 0; i < kSlots; ++i) {
        const Slot& slot = slots_[static_cast<std::size_t>(i)];
        registryWrite(kSection, slotName(i), slot.used ? slot.text : u"");
    }
    dirty_ = false;
}
