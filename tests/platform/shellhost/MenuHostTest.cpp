#include "platform/shellhost/MenuHost.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shellhost/TesselFmLibrary.h"
#include "platform/ui/Menu.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tessel::shellhost {
namespace {

// An extension that adds an entry in its range and one at an id it was
// not given, and counts what it is asked to invoke.
class StrayIdMenu : public shell::IContextMenu {
public:
    explicit StrayIdMenu(std::int32_t strayOffset)
        : strayOffset_(strayOffset)
    {
    }
    com::HResult queryInterface(const com::Guid& iid, void** object) override
    {
        if (iid != com::kIidIUnknown && iid != shell::kIidContextMenu) {
            *object = nullptr;
            return com::kENoInterface;
        }
        *object = static_cast<shell::IContextMenu*>(this);
        return com::kSOk;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    com::HResult queryContextMenu(
        ui::Menu* menu, std::uint32_t, std::uint32_t first, std::uint32_t, std::uint32_t) override
    {
        menu->add(first, u"Inside");
        menu->add(static_cast<std::uint32_t>(static_cast<std::int32_t>(first) + strayOffset_), u"Stray");
        return 1;
    }
    com::HResult invokeCommand(const shell::CommandInvocation* invocation) override
    {
        invoked += std::string(invocation->verb) + ";";
        return com::kSOk;
    }
    com::HResult getCommandString(
        std::uint64_t, std::uint32_t, std::uint32_t*, char* buffer, std::uint32_t size) override
    {
        std::strncpy(buffer, "verb", size - 1);
        return com::kSOk;
    }

    std::string invoked;

private:
    std::int32_t strayOffset_;
};

// The library as far as the menus use it: every class is the one menu.
class StrayIdLibrary : public TesselFmLibrary {
public:
    explicit StrayIdLibrary(shell::IContextMenu* menu)
        : menu_(menu)
    {
    }
    com::HResult createObject(const com::Guid&, const com::Guid& iid, void** object) const override
    {
        return menu_->queryInterface(iid, object);
    }

private:
    shell::IContextMenu* menu_;
};

// A chosen entry whose id lies in no extension's range is refused and
// logged; nothing is invoked.
TEST(MenuHost, AnEntryOutsideEveryExtensionsRangeIsNeverInvoked)
{
    struct Case {
        const char* what;
        std::int32_t strayOffset;
        const char* choice;
        int status;
        const char* invoked;
    };
    const Case cases[] = {
        {"inside its range", 100, "Inside", 0, "verb;"},
        {"just past its range", 100, "Stray", 2, ""},
        {"below every range", -1, "Stray", 2, ""},
        {"far past every range", 5000, "Stray", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        StrayIdMenu menu(c.strayOffset);
        StrayIdLibrary library(&menu);
        std::string out;
        EXPECT_EQ(MenuHost(library).run("calllog", "0", c.choice, &out), c.status);
        EXPECT_EQ(menu.invoked, c.invoked);
        EXPECT_EQ(out.find("invoked") != std::string::npos, c.status == 0) << out;
        EXPECT_EQ(root.readFile("log/menu.log").find("no extension") != std::string::npos, c.status != 0)
            << root.readFile("log/menu.log");
    }
}

// An extension that fills the whole verb buffer, leaving no room for an end.
class FullVerbMenu : public StrayIdMenu {
public:
    FullVerbMenu()
        : StrayIdMenu(100)
    {
    }
    com::HResult getCommandString(
        std::uint64_t, std::uint32_t, std::uint32_t*, char* buffer, std::uint32_t size) override
    {
        std::memset(buffer, 'v', size);
        return com::kSOk;
    }
};

// The host reads no further than the buffer it gave, whatever an extension
// wrote into it.
TEST(MenuHost, AVerbThatFillsItsBufferIsReadNoFurther)
{
    TempDeviceRoot root;
    FullVerbMenu menu;
    StrayIdLibrary library(&menu);
    std::string out;
    EXPECT_EQ(MenuHost(library).run("calllog", "0", "Inside", &out), 0);
    const std::string verb(64, 'v');
    EXPECT_EQ(menu.invoked, verb + ";");
    EXPECT_NE(out.find("Inside\t" + verb + "\n"), std::string::npos) << out;
}

} // namespace
} // namespace tessel::shellhost
