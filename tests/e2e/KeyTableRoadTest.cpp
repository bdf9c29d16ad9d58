// The README's table of keys, read and pressed: each key of the terminal's
// column in `tessel --tty` on the demo root of `make run`, each on a new
// start, doing what the row says; each click of the window's column in
// tessel's window under Xvfb, doing what its row's key does there.
#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kHome = "== Start ==";
constexpr const char* kComposer = "Send To Contacts";

// A row of the table: the terminal's keys, the window's (a leading "or"
// left out) and what the row says they do (its words before the first
// colon).
struct KeyRow {
    std::vector<std::string> keys;
    std::vector<std::string> window;
    std::string action;
};

// A cell's comma-separated entries, without their leading blanks and "or ".
std::vector<std::string> entries(const std::string& cell)
{
    std::vector<std::string> out;
    std::istringstream names(cell);
    for (std::string name; std::getline(names, name, ',');) {
        name = name.substr(name.find_first_not_of(' '));
        out.push_back(name.rfind("or ", 0) == 0 ? name.substr(3) : name);
    }
    return out;
}

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const std::size_t first = cell.find_first_not_of(' ');
        const std::size_t last = cell.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return out;
}

// The rows under the README's "### Keys" up to the table's end.
std::vector<KeyRow> readmeKeys()
{
    std::ifstream in(TESSEL_SOURCE_DIR "/README.md");
    std::vector<KeyRow> rows;
    bool inSection = false;
    int tableLines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("### ", 0) == 0 || line.rfind("## ", 0) == 0)
            inSection = line == "### Keys";
        if (!inSection)
            continue;
        if (line.rfind("|", 0) != 0) {
            if (tableLines > 0)
                break;
            continue;
        }
        // The head and the line under it.
        if (++tableLines <= 2)
            continue;
        const std::vector<std::string> row = cells(line);
        if (row.size() < 3)
            continue;
        KeyRow key;
        key.keys = entries(row[0]);
        key.window = entries(row[1]);
        key.action = row[2].substr(0, row[2].find(':'));
        rows.push_back(key);
    }
    return rows;
}

// A key as tmux names it.
std::string tmuxKey(const std::string& name)
{
    static const std::map<std::string, std::string> names
        = {{"Ctrl-C", "C-c"}, {"Backspace", "BSpace"}, {"Enter", "Enter"}, {"Escape", "Escape"}};
    const auto found = names.find(name);
    return found == names.end() ? name : found->second;
}

// Compose from the start screen: its composer, on the recipients.
bool openComposer(DemoRoad& road)
{
    road.keys("Enter");
    return road.step({kComposer, "softkeys: [Contacts]"});
}

// What each action of the table is seen to do, from the start screen of a
// new start; false (with a failure naming the pane) when it does not. A
// check that ends the program says so in `ended`.
using Check = std::function<bool(DemoRoad&, const std::string& key, bool* ended)>;

const std::map<std::string, Check>& checks()
{
    static const std::map<std::string, Check> all = {
        {"Move",
            [](DemoRoad& road, const std::string& key, bool*) {
                // Down from the first shortcut, Up from the second.
                if (key == "Up") {
                    road.keys("Down");
                    if (!road.step({"* Post to Service"}))
                        return false;
                }
                road.keys(key);
                return road.step({key == "Up" ? "* Compose" : "* Post to Service"});
            }},
        {"Start",
            [](DemoRoad& road, const std::string& key, bool*) {
                road.keys(key);
                return road.step({kComposer, "To:", "softkeys: [Contacts]"});
            }},
        {"Left soft key",
            [](DemoRoad& road, const std::string& key, bool*) {
                if (!openComposer(road))
                    return false;
                road.keys(key);
                return road.step({"== Contacts ==", "Smith, Anna"});
            }},
        {"Right soft key",
            [](DemoRoad& road, const std::string& key, bool*) {
                road.keys("Down Down Enter");
                if (!road.step({"== Configure Tessel ==", "softkeys: [Select] [Options]"}))
                    return false;
                road.keys(key);
                return road.step({"menu:", "> Reset", "About..."});
            }},
        {"Back",
            [](DemoRoad& road, const std::string& key, bool*) {
                if (!openComposer(road))
                    return false;
                road.keys("F1");
                if (!road.step({"== Contacts =="}))
                    return false;
                road.keys(key);
                return road.step({kComposer, "softkeys: [Contacts]"});
            }},
        {"Exit",
            [](DemoRoad& road, const std::string& key, bool*) {
                if (!openComposer(road))
                    return false;
                road.keys(key);
                return road.step({kHome, "* Compose"});
            }},
        {"Type",
            [](DemoRoad& road, const std::string& key, bool*) {
                if (!openComposer(road))
                    return false;
                // The subject: below the picture.
                road.keys("Down Down");
                if (!road.step({"Subject\n    > [|]"}))
                    return false;
                road.keys("-l Hi5");
                if (!road.step({"[Hi5|]"}))
                    return false;
                if (key != "Backspace")
                    return true;
                road.keys(tmuxKey(key));
                return road.step({"[Hi|]"});
            }},
        {"Quit",
            [](DemoRoad& road, const std::string& key, bool* ended) {
                road.keys(tmuxKey(key));
                *ended = true;
                const std::string status = road.exitStatus();
                EXPECT_EQ(status, "0\n") << road.report();
                return status == "0\n" && road.programs().empty();
            }},
    };
    return all;
}

} // namespace

TEST(KeyTableRoad, EveryKeyOfTheReadmesTableDoesWhatItsRowSays)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    const std::vector<KeyRow> rows = readmeKeys();
    ASSERT_FALSE(rows.empty()) << "no table under \"### Keys\" in README.md";
    std::map<std::string, int> seen;
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    for (const KeyRow& row : rows) {
        const auto check = checks().find(row.action);
        ASSERT_NE(check, checks().end()) << "the README's row \"" << row.action << "\" is not checked here";
        ++seen[row.action];
        for (const std::string& key : row.keys) {
            // "Letters" and "digits" are typed by the check of its row.
            if (key == "Letters" || key == "digits")
                continue;
            SCOPED_TRACE(row.action + ": " + key);
            ASSERT_TRUE(road.begin({kHome, "* Compose"}));
            bool ended = false;
            EXPECT_TRUE(check->second(road, key, &ended)) << road.report();
            if (!ended) {
                EXPECT_EQ(road.close(), "0\n");
            }
        }
    }
    // What a person needs to get about is in the table, each once.
    for (const char* action :
        {"Move", "Start", "Left soft key", "Right soft key", "Back", "Exit", "Type", "Quit"})
        EXPECT_EQ(seen[action], 1) << action;
    for (const auto& [action, times] : seen)
        EXPECT_EQ(times, 1) << action;
}

// The window's column: each click it names, on the screen its row's road
// leads to, shows what the row's first key shows there (the captures of the
// two alike), in one run: the road, the key, Back, the click.
TEST(KeyTableRoad, EveryClickOfTheReadmesWindowColumnDoesWhatItsRowsKeyDoes)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    for (const ExternalTool* tool :
        {&testToolXvfbRun(), &testToolXdotool(), &testToolImport(), &testToolCompare()})
        TESSEL_REQUIRE_TOOL(*tool);
    // Where a click lands: the middle of a half of the soft-key bar, the
    // window's bottom 26 pixels of 240 by 320.
    const std::map<std::string, std::string> clicks = {
        {"a click on the soft-key bar's left half", "'click 60 307'"},
        {"a click on the bar's right half", "'click 180 307'"},
    };
    // The road to a screen with the row's keys.
    const std::map<std::string, std::string> roads = {
        {"Left soft key", "Return"}, // the composer: Contacts
        {"Right soft key", "'Down Down Return'"}, // Configure Tessel: its menu
    };
    int checked = 0;
    for (const KeyRow& row : readmeKeys()) {
        for (const std::string& entry : row.window) {
            if (entry.find("click") == std::string::npos)
                continue;
            SCOPED_TRACE(row.action + ": " + entry);
            const auto click = clicks.find(entry);
            ASSERT_NE(click, clicks.end()) << "the README's click is not checked here";
            const auto road = roads.find(row.action);
            ASSERT_NE(road, roads.end()) << "no road to the row's screen";
            DemoRoad demo;
            ASSERT_TRUE(demo.ready()) << demo.error();
            const TestCommandResult run
                = demo.runInWindow(road->second + " " + row.window.front() + " Escape " + click->second);
            ASSERT_EQ(run.status, 0) << run.output << demo.report();
            DemoRoad::expectEveryStepShown(run.output, 4);
            const std::string shots = demo.root().hostPath("window/");
            const TestCommandResult same = testRunCommand(
                "compare -metric AE '" + shots + "step2.png' '" + shots + "step4.png' null: 2>&1");
            EXPECT_EQ(testLines(same.output), std::vector<std::string> {"0"})
                << "the click's screen differs from " << row.window.front() << "'s";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2) << "the soft-key bar's halves, each once";
}
