/*
 * Checks the resource module against a temporary device root: the network access identifier and
 * the system-state text read from the device configuration, the dialog templates and the layout of
 * their controls, the menus and strings, and the icons and bitmap. TempDeviceRoot gives the test
 * its own configuration, and writeDeviceConf replaces that configuration before each read. Output
 * buffers are prefilled with "junk" so that the checks show exactly what the functions write,
 * including the empty string they leave when they refuse.
 */
#include "platform/tesselres/DialogTemplates.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/tesselres/TesselRes.h"
#include "platform/ui/Menu.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace tessel;
using namespace tessel::tesselres;

namespace {

std::u16string wideText(const char16_t* text)
{
    // Reads the buffer up to its first NUL, so a buffer compares by its text and not by its whole
    // array.
    return text;
}

} // namespace

TEST(TesselRes, TheNetworkAccessIdentifierComesFromTheDevice)
{
    TempDeviceRoot root;
    char16_t nai[256] = u"junk";
    EXPECT_NE(WinTS_GetNAI(nai, 256), 0);
    // With no phone.nai in the configuration, the built-in default is returned.
    EXPECT_EQ(wideText(nai), u"4255550100@nai.tessel.test") << "the default";
    root.writeDeviceConf("phone.nai = 2065550123@carrier.example\n");
    EXPECT_NE(WinTS_GetNAI(nai, 256), 0);
    EXPECT_EQ(wideText(nai), u"2065550123@carrier.example");
    char16_t tiny[8] = u"junk";
    // An 8-unit buffer cannot hold the identifier. The call returns 0 and leaves an empty string
    // rather than a cut-off one.
    EXPECT_EQ(WinTS_GetNAI(tiny, 8), 0);
    EXPECT_EQ(tiny[0], u'\0');
}

TEST(TesselRes, TheSystemStatePassesUnlessTheDeviceRefusesWithAText)
{
    TempDeviceRoot root;
    // A missing or empty system.refuse passes with no text, and any text refuses. UTF-8 text
    // arrives as UTF-16. Within the 255-unit buffer, a longer text keeps 254 units and the NUL.
    // After 253 units, the four-byte character (a pair in UTF-16) would need units 254 and 255 and
    // has no room for the NUL, so it is left out whole rather than split.
    struct Case {
        std::string conf;
        int passes;
        std::u16string message;
    } cases[] = {
        {"", 1, u""},
        {"system.refuse =\n", 1, u""},
        {"system.refuse = Tessel is disabled on this phone.\n", 0, u"Tessel is disabled on this phone."},
        {"system.refuse = Pr\xC3\xBC"
         "fung\n",
            0, u"Pr\u00FCfung"},
        {"system.refuse = " + std::string(300, 'x') + "\n", 0, std::u16string(254, u'x')},
        {"system.refuse = " + std::string(253, 'x') + "\xF0\x9F\x98\x80" + "\n", 0,
            std::u16string(253, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf.substr(0, 40));
        root.writeDeviceConf(c.conf);
        // Prefilled for every case, so a passing case that writes nothing would still show "junk".
        char16_t message[255] = u"junk";
        EXPECT_EQ(WinTS_CheckSystemState(message, 255), c.passes);
        EXPECT_EQ(wideText(message), c.message);
    }
}

// Each template lists its control ids in order; 104 has none, and 103 and 111 are no templates.
TEST(TesselRes, TemplatesHoldTheControlsTheWindowsLookUp)
{
    struct Case {
        int id;
        std::vector<int> controls;
    } cases[] = {
        {102, {1002, 1003}},
        {104, {}},
        {105, {1001, 1002, 1003}},
        {106, {1005, 1002, 1003, 1004}},
        {107, {1002, 1003, 1006}},
        {108, {1002, 1007, 1008}},
        {109, {1002, 1007, 1008}},
        {110, {1002, 1006, 1008, 1100}},
        {112, {1102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const DialogTemplate* t = dialogTemplate(c.id);
        ASSERT_NE(t, nullptr);
        std::vector<int> ids;
        for (const TemplateControl& control : t->controls) {
            ids.push_back(control.id);
            // Every control has a positive width and ends within the 240-pixel screen width.
            EXPECT_LT(control.rect.left, control.rect.right);
            EXPECT_LE(control.rect.right, 240) << "inside the screen";
        }
        EXPECT_EQ(ids, c.controls);
    }
    EXPECT_EQ(dialogTemplate(103), nullptr);
    EXPECT_EQ(dialogTemplate(111), nullptr);
    // Control 1003 of template 102 is created hidden.
    EXPECT_EQ(dialogTemplate(102)->control(1003)->visible, false)
        << "the button shows once an action takes it";
}

// Every control a template makes can show whole: none lies under the title
// band of a window that draws one (its placeholder 1002 marks the band),
// none over another control, each inside the client area of a 240 by 320
// screen (a caption of 24 and a soft-key bar of 26 above and below).
TEST(TesselRes, NoTemplateControlLiesUnderTheTitleBandOrOverAnother)
{
    // 320 minus the 24-pixel caption and the 26-pixel soft-key bar leaves a client area of 240 by
    // 270.
    const ui::Rect client {0, 0, 240, 320 - 24 - 26};
    int checked = 0;
    // Scanning ids 0 to 999 reaches every template the module holds, and the count at the end
    // confirms that the scan found 9.
    for (int id = 0; id < 1000; ++id) {
        const DialogTemplate* t = dialogTemplate(id);
        if (!t)
            continue;
        ++checked;
        // Null for a template without a title band; only the overlaps between controls are then
        // checked.
        const TemplateControl* band = t->control(1002);
        for (std::size_t i = 0; i < t->controls.size(); ++i) {
            const TemplateControl& c = t->controls[i];
            SCOPED_TRACE(std::to_string(id) + " control " + std::to_string(c.id));
            EXPECT_EQ(c.rect.intersect(client), c.rect) << "inside the client area";
            // The band is kept within the client area but is left out of both overlap checks.
            if (c.id == 1002)
                continue;
            if (band) {
                EXPECT_TRUE(c.rect.intersect(band->rect).empty()) << "under the title band";
            }
            // Each pair is checked once by starting past i, and the band is skipped.
            for (std::size_t j = i + 1; j < t->controls.size(); ++j) {
                if (t->controls[j].id != 1002) {
                    EXPECT_TRUE(c.rect.intersect(t->controls[j].rect).empty())
                        << "over control " << t->controls[j].id;
                }
            }
        }
    }
    EXPECT_EQ(checked, 9);
}

TEST(TesselRes, MenusDeliverTheirCommandsAndString108TakesSizeThenLimit)
{
    struct Case {
        int id;
        std::vector<std::uint32_t> commands;
    } cases[] = {
        {120, {40007, 40009, 40008}},
        {121, {40010, 40011}},
    };
    for (const Case& c : cases) {
        auto menu = loadMenu(c.id);
        ASSERT_TRUE(menu);
        // Each menu's first entry must be a popup, and its item ids are compared in order.
        ASSERT_TRUE(menu->at(0) && menu->at(0)->popup) << "the first submenu";
        std::vector<std::uint32_t> commands;
        for (const ui::MenuItem& item : menu->at(0)->popup->items())
            commands.push_back(item.id);
        EXPECT_EQ(commands, c.commands);
    }
    EXPECT_EQ(loadMenu(122), nullptr);
    // Graying an item of one loaded menu leaves the next load ungrayed, so every loadMenu call
    // builds a separate menu.
    loadMenu(120)->at(0)->popup->at(0)->grayed = true;
    EXPECT_FALSE(loadMenu(120)->at(0)->popup->at(0)->grayed) << "each load is a fresh copy";

    const std::u16string format = loadString(108);
    // The format is narrowed unit by unit for snprintf. The expected text shows that it takes the
    // file size first and the limit second.
    std::string narrow(format.begin(), format.end());
    char text[200];
    std::snprintf(text, sizeof text, narrow.c_str(), 2049, 2048);
    EXPECT_EQ(std::string(text), "This file is 2049 KB; files over 2048 KB cannot be added.");
    EXPECT_TRUE(loadString(109).empty());
}

TEST(TesselRes, IconsAndBitmap104AreOurOwnPictures)
{
    // Every listed id loads as a 32 by 32 icon.
    for (int id : {128, 1010, 1013, 1019, 1028, 1029, 1030, 1031, 1032, 1080, 1086, 1206, 1207, 1208, 1209,
             1210, 1211, 1212, 1213}) {
        SCOPED_TRACE(id);
        const auto icon = loadIcon(id);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->width(), 32);
        EXPECT_EQ(icon->height(), 32);
    }
    const auto bitmap = loadBitmap(104);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->width(), 240);
    // 104 loads as a bitmap but not as an icon, and an unknown id loads as neither.
    EXPECT_FALSE(loadIcon(104).has_value()) << "a bitmap is no icon";
    EXPECT_FALSE(loadIcon(9999).has_value());
    EXPECT_NE(iconPng(1207), iconPng(1208)) << "the animation's frames differ";
}
