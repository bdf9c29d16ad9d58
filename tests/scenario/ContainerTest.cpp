/*
 * Checks the container format and the tools around it. serialize and Container::parse must
 * round-trip exactly and refuse cut, padded or out-of-range input. Verifier::verify must report
 * the faults in a hand-built code array, and Disassembler::listing must show those reports and
 * resolve operands into names. smallProgram compiles the fixed source most tests start from, and
 * the embedded master program is compared with a fresh compile of its sources.
 */
#include "engine/client/machine/MasterProgram.h"
#include "tools/scenarioc/Compiler.h"
#include "tools/scenarioc/Disassembler.h"
#include "tools/scenarioc/Opcodes.h"
#include "tools/scenarioc/Verifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scenarioc {
namespace {

// A source that gives every table an entry to spoil: three functions with f at index 2, a switch
// with a default, a wait with two cases, and the string "x" after the empty text.
Container smallProgram()
{
    Container c;
    std::string error;
    EXPECT_TRUE(
        Compiler::compile({{"s.sc",
                              "program \"S\"; entry main; global g;\n"
                              "function @start() { g = \"x\"; return 0; }\n"
                              "function main(a, b) { switch (a) { case 1: return f(); default: halt; } }\n"
                              "screen function f() { @switch_to_uijob(4); @uijob_go();\n"
                              "  wait { case 8: return 0; case 9: halt; } }\n"}},
            c, error))
        << error;
    return c;
}

TEST(ScenarioContainer, RoundTripsAndRejectsEveryTruncation)
{
    const Container c = smallProgram();
    const std::vector<std::uint8_t> bytes = c.serialize();
    Container back;
    std::string error;
    ASSERT_TRUE(Container::parse(bytes, back, error)) << error;
    EXPECT_EQ(back.serialize(), bytes);
    EXPECT_EQ(back.functionName(2), "f");
    // Every proper prefix, from zero bytes to one short of the whole, must fail to parse. The
    // whole plus one trailing zero byte must fail too, so the format allows no slack at either
    // end.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Container t;
        EXPECT_FALSE(Container::parse(cut, t, error))
            << "accepted " << n << " of " << bytes.size() << " bytes";
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(Container::parse(longer, back, error));
}

// The machine keeps every byte of a text up to its terminating NUL, so the tools must too.
TEST(ScenarioContainer, TextsKeepTheirBytesPastAnEmbeddedNul)
{
    Container c = smallProgram();
    // The length argument keeps all three bytes; a plain literal would stop at the NUL.
    const std::string withNul("a\0b", 3);
    c.strings.push_back(withNul);
    c.name = withNul;
    Container back;
    std::string error;
    ASSERT_TRUE(Container::parse(c.serialize(), back, error)) << error;
    EXPECT_EQ(back.strings.back(), withNul);
    EXPECT_EQ(back.name, withNul);
    EXPECT_EQ(back.serialize(), c.serialize());
    // The listing writes the NUL as the escape \x00 between a and b.
    EXPECT_NE(Disassembler::listing(back).find("\"a\\x00b\""), std::string::npos);
}

TEST(ScenarioContainer, ParseRejectsIndexesOutsideTheTables)
{
    struct Case {
        const char* what;
        void (*spoil)(Container&);
    };
    // Each spoil changes one field after compiling, so the bytes handed to parse carry that fault
    // alone.
    const Case cases[] = {
        {"function name index", [](Container& c) { c.functions[1].nameIndex = 9; }},
        {"function start",
            [](Container& c) { c.functions[1].start = static_cast<std::uint16_t>(c.code.size()); }},
        {"frame smaller than the parameters", [](Container& c) { c.functions[1].frameSize = 1; }},
        {"case target", [](Container& c) { c.cases[0].target = 0xFFFF; }},
        {"switch cases", [](Container& c) { c.switches[0].caseCount = 100; }},
        {"switch default", [](Container& c) { c.switches[0].defaultCase = 100; }},
        {"entry function", [](Container& c) { c.entryFunction = 3; }},
        // As the engine's loader refuses them.
        {"string table longer than an operand indexes", [](Container& c) { c.strings.resize(0x10001); }},
        {"function name table longer than a call reaches",
            [](Container& c) { c.functionNames.resize(0x10001); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Container c = smallProgram();
        k.spoil(c);
        Container back;
        std::string error;
        EXPECT_FALSE(Container::parse(c.serialize(), back, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ScenarioContainer, VerifierFlagsWhatAForeignProgramGetsWrong)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code; // one function with 1 parameter and 1 local
        const char* issue;
    };
    // Operands are two bytes, high byte first: 0x10, 0x00 is 4096, and 0xFF, 0xFD is -3, one slot
    // past the two-slot frame. A target of 1 lands inside the first push's operand. At the join,
    // the fall-through path pushes a value at 6 that the jump to 10 skips.
    const Case cases[] = {
        {"clean", {kOpPushNumber, 0, 1, kOpReturn}, nullptr},
        {"pop of an empty stack", {kOpPop, kOpHalt}, "pops 1 values with 0"},
        {"jump outside the code", {kOpJump, 0x10, 0x00}, "jump target 4096 is not an instruction"},
        {"jump into an operand", {kOpPushNumber, 0, 1, kOpJump, 0, 1}, "jump target 1 is not an instruction"},
        {"frame variable beyond the frame", {kOpPushVar, 0xFF, 0xFD, kOpReturn},
            "variable -3 outside the frame"},
        {"global beyond the declared", {kOpPushVar, 0, 5, kOpReturn}, "global 5 beyond the declared 1"},
        {"string index", {kOpPushString, 0, 7, kOpReturn}, "string constant 7 out of range"},
        {"function index", {kOpCall, 0, 9, kOpReturn}, "function 9 out of range"},
        {"built-in index", {kOpBuiltin, 0, 46, kOpHalt}, "built-in 46 out of range"},
        {"switch index", {kOpPushNumber, 0, 1, kOpSwitch, 0, 3, kOpHalt}, "switch table 3 out of range"},
        {"operand cut off", {kOpHalt, kOpPushNumber, 0}, "operand runs past the end"},
        {"running off the end", {kOpPushNumber, 0, 1}, "runs off the end"},
        {"a value left under the result", {kOpPushNumber, 0, 1, kOpPushNumber, 0, 2, kOpReturn},
            "returns with 2 values on the stack"},
        {"different depths at a join",
            {kOpPushVar, 0xFF, 0xFE, kOpJumpFalse, 0, 10, kOpPushNumber, 0, 1, kOpNop, kOpPushNumber, 0, 1,
                kOpReturn},
            "reached with stack depths"},
        {"_print without a constant count", {kOpPushVar, 0xFF, 0xFE, kOpBuiltin, 0, 0, kOpHalt},
            "_print without a constant count"},
        {"undefined opcode", {77, kOpHalt}, "undefined opcode 77"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Container c;
        // One global, one function at offset 0 with a two-slot frame, one name and the empty
        // string, so only the code changes from case to case.
        c.globalCount = 1;
        c.code = k.code;
        c.functions.push_back({0, 1, 2, 0, 0});
        c.functionNames.push_back("f");
        c.strings.push_back("");
        const std::vector<Issue> issues = Verifier::verify(c);
        // A null issue marks the one case that must verify with no issues.
        if (k.issue == nullptr) {
            EXPECT_TRUE(issues.empty()) << issues.front().message;
            continue;
        }
        bool found = false;
        // Any issue in the list may carry the expected text.
        for (const Issue& i : issues)
            found = found || i.message.find(k.issue) != std::string::npos;
        EXPECT_TRUE(found) << (issues.empty() ? "no issue" : issues.front().message);
        // Each expected issue also appears in the listing after a "!! " marker.
        EXPECT_NE(Disassembler::listing(c).find(std::string("!! ") + k.issue), std::string::npos);
    }
}

// A case record is a table entry: its fault has no instruction of its own to stand beside.
TEST(ScenarioContainer, ListingMarksACaseTargetInsideAnInstruction)
{
    Container c;
    // The case record's target of 1 falls inside the push's operand bytes.
    c.code = {kOpPushNumber, 0, 1, kOpSwitch, 0, 0, kOpHalt};
    c.functions.push_back({0, 0, 0, 0, 0});
    c.functionNames.push_back("f");
    c.strings.push_back("");
    c.cases.push_back({1, 1});
    c.switches.push_back({kNoCase, 1, 0});
    const std::vector<Issue> issues = Verifier::verify(c);
    ASSERT_FALSE(issues.empty());
    EXPECT_NE(issues.front().message.find("case record 0 targets"), std::string::npos);
    const std::string text = Disassembler::listing(c);
    EXPECT_NE(text.find("!! case record 0 targets"), std::string::npos) << text;
}

TEST(ScenarioContainer, ListingResolvesOperands)
{
    // main(a, b) loads a at -2, listed as param 0. f's call and built-in operands print with their
    // names.
    const std::string text = Disassembler::listing(smallProgram());
    for (const char* part : {"program \"S\"", "function 2 f (params 0, frame 0, screen)",
             "builtin      43 @switch_to_uijob", "call.screen  2 f", "case 8 -> ", "default -> ",
             "string       [1] \"x\"", "load         -2  param 0", "no problems found"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// The engine embeds exactly what the shipped sources compile to.
TEST(ScenarioContainer, EmbeddedMasterProgramIsTheCompiledSources)
{
    std::vector<SourceFile> sources;
    for (const char* name :
        {"codes", "program", "main", "mailbox", "send", "print_dest", "albums", "popups"}) {
        const std::string path = std::string(TESSEL_SOURCE_DIR) + "/tools/scenarioc/master/" + name + ".sc";
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        std::ostringstream text;
        text << in.rdbuf();
        sources.push_back({path, text.str()});
    }
    Container compiled;
    std::string error;
    // All eight sources compile together, and the result must match kMasterP2 byte for byte.
    ASSERT_TRUE(Compiler::compile(sources, compiled, error)) << error;
    const std::vector<std::uint8_t> embedded(kMasterP2, kMasterP2 + kMasterP2Size);
    EXPECT_EQ(compiled.serialize(), embedded);

    Container master;
    ASSERT_TRUE(Container::parse(embedded, master, error)) << error;
    EXPECT_TRUE(Verifier::verify(master).empty());
    // These table sizes pin the shape of the master program, so changing its sources means
    // updating the counts as well.
    EXPECT_EQ(master.functions.size(), 85u);
    EXPECT_EQ(master.switches.size(), 82u);
    EXPECT_EQ(master.cases.size(), 398u);
    EXPECT_EQ(master.strings.size(), 69u);
}

// A path that opens but cannot be read (a directory) is "cannot be read", exit
// status 2, like a missing one.
TEST(ScenarioDisassemblerTool, AnUnreadableFileExitsWith2)
{
    char dir[] = "/tmp/tessel-p2dis-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string sub = std::string(dir) + "/sub.p2";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // Both output streams are dropped; only exit status 2 is checked.
    const std::string command = std::string(TESSEL_BINARY_DIR) + "/bin/p2dis " + sub + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    rmdir(sub.c_str());
    rmdir(dir);
}

} // namespace
} // namespace scenarioc
