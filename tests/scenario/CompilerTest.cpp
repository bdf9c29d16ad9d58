/*
 * Drives the scenario compiler end to end. Each test compiles source text held in memory with
 * Compiler::compile, then checks the Container it yields as decoded instructions, as table
 * records, as serialized bytes or as the exact error text. compileOk and codeOf are the shared
 * path: compileOk fails the test on a compile error, and codeOf decodes one function's bytes into
 * Op pairs. codeOf rebases jump operands to the function's start, so an expected sequence holds
 * wherever the function lands. Many tests also run Verifier::verify on the output, and the last
 * two run the built scenarioc binary as a child process on files in a fresh temporary directory.
 */
#include "tools/scenarioc/Compiler.h"
#include "tools/scenarioc/Opcodes.h"
#include "tools/scenarioc/Verifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace scenarioc {
namespace {

// One decoded instruction as the expected sequences are written. An instruction with no operand is
// written {op}, so it is compared with operand 0.
struct Op {
    int op;
    int operand = 0;
    bool operator==(const Op& o) const { return op == o.op && operand == o.operand; }
};

// Lets gtest print a mismatched Op. The operand is shown only for opcodes that carry one, so {16}
// prints as {16} and not {16, 0}.
std::ostream& operator<<(std::ostream& os, const Op& o)
{
    return os << "{" << o.op
              << (hasOperand(static_cast<std::uint8_t>(o.op)) ? ", " + std::to_string(o.operand) : "") << "}";
}

// Compiles a single source named t.sc. EXPECT rather than ASSERT lets the test go on after a
// failed compile: the error text is reported, followed by mismatches on whatever the container
// holds.
Container compileOk(const std::string& text)
{
    Container c;
    std::string error;
    EXPECT_TRUE(Compiler::compile({{"t.sc", text}}, c, error)) << error;
    return c;
}

// The instructions of one function, jump targets relative to the function's start.
std::vector<Op> codeOf(const Container& c, std::size_t function)
{
    // The function runs up to the nearest start after its own, or to the end of the code if no
    // function follows. This works whatever order the function table is in.
    const std::uint32_t start = c.functions.at(function).start;
    std::uint32_t end = static_cast<std::uint32_t>(c.code.size());
    for (const FunctionRecord& f : c.functions) {
        if (f.start > start && f.start < end)
            end = f.start;
    }
    std::vector<Op> out;
    for (std::uint32_t at = start; at < end;) {
        Instruction in;
        // Stops at bytes that do not decode, so the sequence compared is cut short instead of the
        // loop running past them.
        if (!decodeInstruction(c.code, at, in))
            break;
        int operand = in.operand;
        // Opcodes from kOpJump to kOpOr carry code addresses. Subtracting the start makes a target
        // of 10 mean ten bytes into this function.
        if (in.op >= kOpJump && in.op <= kOpOr)
            operand -= static_cast<int>(start);
        out.push_back({in.op, operand});
        at += in.size;
    }
    return out;
}

TEST(ScenarioCompiler, ConstructsCompileToTheirInstructionSequences)
{
    struct Case {
        const char* what;
        const char* body; // of "function f(a, b)"; locals follow a and b in the frame
        std::vector<Op> code;
    };
    // In these sequences an instruction written with an operand takes three bytes and one without
    // takes one. In "if without else", 3+3+3+1 puts offset 10 at the push of 2, so a false a skips
    // return 1. In "and", 3+3+3 puts offset 9 at the return, so a false a is returned without b
    // being pushed.
    const Case cases[] = {
        {"parameters are the deepest frame slots; locals follow", "var c; c = a; return b;",
            {{128, -1}, {129, -3}, {2}, {129, -2}, {16}}},
        {"globals are numbered from 0", "g1 = 7; return g0;", {{128, 1}, {130, 7}, {2}, {129, 0}, {16}}},
        {"falling off the end returns 0", "", {{130, 0}, {16}}},
        {"if without else", "if (a) return 1; return 2;",
            {{129, -2}, {138, 10}, {130, 1}, {16}, {130, 2}, {16}}},
        {"if with else skips the else", "if (a) g0 = 1; else g0 = 2;",
            {{129, -2}, {138, 16}, {128, 0}, {130, 1}, {2}, {137, 23}, {128, 0}, {130, 2}, {2}, {130, 0},
                {16}}},
        {"and keeps a false left value as the result", "return a && b;",
            {{129, -2}, {140, 9}, {129, -1}, {16}}},
        {"or keeps a true left value as the result", "return a || b;",
            {{129, -2}, {141, 9}, {129, -1}, {16}}},
        {"comparison keeps the operands' sides", "return 3 == a;", {{130, 3}, {129, -2}, {3}, {16}}},
        {"every comparison", "return (a != b) + (a < b) + (a > b) + (a <= b) + (a >= b);",
            {{129, -2}, {129, -1}, {4}, {129, -2}, {129, -1}, {5}, {9}, {129, -2}, {129, -1}, {6}, {9},
                {129, -2}, {129, -1}, {7}, {9}, {129, -2}, {129, -1}, {8}, {9}, {16}}},
        {"precedence of arithmetic", "return a - b * 2 / a % b;",
            {{129, -2}, {129, -1}, {130, 2}, {11}, {129, -2}, {12}, {129, -1}, {13}, {10}, {16}}},
        {"negative literal and negation", "return -5 + -a;", {{130, -5}, {129, -2}, {14}, {9}, {16}}},
        {"not", "return !a;", {{129, -2}, {15}, {16}}},
        {"built-in with a result, used", "return _get_internal_config(1);", {{130, 1}, {136, 34}, {16}}},
        {"built-in without a result as a statement is not popped", "_send_self(8);",
            {{130, 8}, {136, 8}, {130, 0}, {16}}},
        {"built-in with a result as a statement is popped", "_is_3rd_party_upload_supported();",
            {{136, 28}, {1}, {130, 0}, {16}}},
        {"_print pushes its count after the values", "_print(a, b);",
            {{129, -2}, {129, -1}, {130, 2}, {136, 0}, {130, 0}, {16}}},
        {"plain call 134, screen call 135, results popped", "plain(a); scr();",
            {{129, -2}, {134, 1}, {1}, {135, 2}, {1}, {130, 0}, {16}}},
        {"halt and exit", "if (a) halt; exit 16;", {{129, -2}, {138, 7}, {18}, {130, 16}, {19}}},
        {"switch without default goes on after the switch",
            "switch (a) { case 1: g0 = 1; case 2, 3: g0 = 2; } return 0;",
            {{129, -2}, {132, 0}, {137, 26}, {128, 0}, {130, 1}, {2}, {137, 26}, {128, 0}, {130, 2}, {2},
                {130, 0}, {16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // f is always function 0, plain 1 and scr 2, which is why the call case expects operands 1
        // and 2. g0 and g1 are globals 0 and 1.
        const std::string text = std::string("global g0, g1;\nfunction f(a, b) {") + c.body
            + "}\nfunction plain(x) { return x; }\nscreen function scr() { return 0; }\n";
        const Container p = compileOk(text);
        EXPECT_EQ(codeOf(p, 0), c.code);
        // Every case must also pass the verifier, so code the compiler emits keeps the stack and
        // range rules the verifier checks.
        EXPECT_TRUE(Verifier::verify(p).empty());
    }
}

TEST(ScenarioCompiler, ConstantsCompileToExactlyTheirNumbers)
{
    struct Case {
        const char* what;
        const char* named; // body of "screen function f(a)", with the constants of codes.sc
        const char* numbers;
    };
    // The constants come in a separate first file, so they are used across files. kLow sits at the
    // bottom of the 16-bit range.
    const char* codes = "const kBack = 8;\nconst kDone = 10;\nconst kJob = 4;\nconst kLow = -32768;\n";
    const Case cases[] = {
        {"an argument", "@switch_to_uijob(kJob);", "@switch_to_uijob(4);"},
        {"wait labels, beside a number", "wait { case kDone: return 1; case kBack, 9: return 0; }",
            "wait { case 10: return 1; case 8, 9: return 0; }"},
        {"switch labels, negated and negative", "switch (a) { case -kDone: return 1; case kLow: return 2; }",
            "switch (a) { case -10: return 1; case -32768: return 2; }"},
        {"operands", "return a == kDone || kJob - a;", "return a == 10 || 4 - a;"},
        {"a negated constant is one number, as a negative literal", "return -kDone + !kBack;",
            "return -10 + !8;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string head = "screen function f(a) {";
        Container named;
        Container numbers;
        std::string error;
        // The named version compiles with codes.sc first; the number version compiles t.sc alone.
        ASSERT_TRUE(Compiler::compile({{"codes.sc", codes}, {"t.sc", head + c.named + "}"}}, named, error))
            << error;
        ASSERT_TRUE(Compiler::compile({{"t.sc", head + c.numbers + "}"}}, numbers, error)) << error;
        // Both compilations must serialize to the same bytes, so a constant leaves nothing in the
        // output but its number. A negated constant also folds, so -kDone gives the same bytes as
        // the literal -10.
        EXPECT_EQ(named.serialize(), numbers.serialize());
    }
}

TEST(ScenarioCompiler, WaitLoopsBackAndScreenFunctionsReturnWith17)
{
    const Container p = compileOk("screen function s() {\n"
                                  "  @switch_to_uijob(4);\n"
                                  "  @uijob_go();\n"
                                  "  wait {\n"
                                  "  case 10: _set_resume_event(13);\n"
                                  "  case 8, 7: return 0;\n"
                                  "  case 9: halt;\n"
                                  "  }\n"
                                  "}\n");
    // The push at 0 and the built-ins at 3, 6 and 9 take three bytes each, the table dispatch sits
    // at 12, and the jump at 15 returns to 9. A code with no case therefore repeats the built-in
    // at 9 and the dispatch. Case 10 ends with a jump to 9 instead of falling into case 8.
    const std::vector<Op> expected = {
        {130, 4}, {136, 43}, {136, 44}, {136, 45}, {133, 0},
        {137, 9}, // 9: wait; a code without a case waits again
        {130, 13}, {136, 5}, {137, 9}, // 18: case 10, then back to the wait
        {130, 0}, {17}, // 27: case 8 and 7
        {18}, // 31: case 9
    };
    EXPECT_EQ(codeOf(p, 0), expected);
    // Only the wait builds a table. It has no default record, and its four keys count 8 and 7
    // separately although they share the body at 27.
    ASSERT_EQ(p.switches.size(), 1u);
    EXPECT_EQ(p.switches[0].defaultCase, kNoCase);
    ASSERT_EQ(p.switches[0].caseCount, 4u);
    const std::pair<int, int> keys[] = {{10, 18}, {8, 27}, {7, 27}, {9, 31}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.cases[p.switches[0].firstCase + i].key, keys[i].first);
        EXPECT_EQ(p.cases[p.switches[0].firstCase + i].target, keys[i].second);
    }
}

TEST(ScenarioCompiler, DefaultRecordHasKey0JustBeforeItsCases)
{
    // The first switch's only key is negative, and it is stored as written.
    const Container p = compileOk("function f(a) {\n"
                                  "  switch (a) { case -4: return 1; }\n"
                                  "  switch (a) { case 5: return 2; case 6: default: return 3; }\n"
                                  "}\n");
    ASSERT_EQ(p.switches.size(), 2u);
    // One case in the first switch, and two cases plus one default record in the second, give four
    // case records.
    ASSERT_EQ(p.cases.size(), 4u);
    EXPECT_EQ(p.switches[0].defaultCase, kNoCase);
    EXPECT_EQ(p.cases[p.switches[0].firstCase].key, -4);
    const SwitchRecord& s = p.switches[1];
    ASSERT_NE(s.defaultCase, kNoCase);
    // The default record sits immediately before the switch's first case and is not counted in
    // caseCount.
    EXPECT_EQ(s.defaultCase + 1, s.firstCase);
    EXPECT_EQ(p.cases[s.defaultCase].key, 0);
    EXPECT_EQ(s.caseCount, 2u);
    // Stacked labels share one body.
    EXPECT_EQ(p.cases[s.firstCase + 1].target, p.cases[s.defaultCase].target);
    // case 5 has a body of its own, so its target differs from the default's.
    EXPECT_NE(p.cases[s.firstCase].target, p.cases[s.defaultCase].target);
}

TEST(ScenarioCompiler, TablesHeaderAndStringPool)
{
    const Container p = compileOk("program \"P.p2\"; version \"7\"; entry main;\n"
                                  "global x;\n"
                                  "function 2 helper() { return \"b\"; }\n"
                                  "function main(a, b) { var l; x = \"b\"; return \"\" + \"a b\"; }\n"
                                  "function 0 @start() { return \"a b\"; }\n");
    EXPECT_EQ(p.name, "P.p2");
    EXPECT_EQ(p.version, "7");
    EXPECT_EQ(p.globalCount, 1);
    // Explicit indexes 0 and 2 are placed first. main declares none and takes the one index left
    // free.
    ASSERT_EQ(p.functions.size(), 3u);
    EXPECT_EQ(p.functionName(0), "@start");
    EXPECT_EQ(p.functionName(1), "main"); // the free index left between the explicit ones
    EXPECT_EQ(p.functionName(2), "helper");
    // The entry names main, so it records main's index 1, not main's place in the source.
    EXPECT_EQ(p.entryFunction, 1);
    EXPECT_EQ(p.functions[1].paramCount, 2);
    // Two parameters plus the local l give a frame of 3.
    EXPECT_EQ(p.functions[1].frameSize, 3);
    EXPECT_EQ(p.functions[1].screen, 0);
    // The empty text first, then each literal once in byte order.
    EXPECT_EQ(p.strings, (std::vector<std::string> {"", "a b", "b"}));
    // @start returns "a b", string 1, and helper returns "b", string 2. The "a b" in main and in
    // @start share one pooled entry.
    EXPECT_EQ(codeOf(p, 0), (std::vector<Op> {{131, 1}, {16}}));
    EXPECT_EQ(codeOf(p, 2), (std::vector<Op> {{131, 2}, {16}}));
}

TEST(ScenarioCompiler, ErrorsNameTheFileLineAndCause)
{
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"function f() {\n  return y;\n}", "t.sc:2: unknown variable y"},
        {"function f() {\n  g();\n}", "t.sc:2: call of undefined function g"},
        {"function f(a) { return 0; }\nfunction h() {\n  f(1, 2);\n}", "t.sc:3: f takes 1 arguments, not 2"},
        {"function f() {\n  return _send_self(1);\n}", "t.sc:2: _send_self gives no value"},
        {"function f() {\n  _assert();\n}", "t.sc:2: _assert takes 1 arguments, not 0"},
        {"function f() {\n  return @wait_for_next_event();\n}",
            "t.sc:2: @wait_for_next_event is called by a wait"},
        {"function f(a) {\n  switch (a) { case 1: halt;\n  case 1: halt; }\n}",
            "t.sc:3: case 1 appears twice"},
        {"function f() {\n  return 40000;\n}", "t.sc:2: number 40000 is not a 16-bit number"},
        {"function f() {\n  return 1;\n  halt;\n}", "t.sc:3: statement can never run"},
        {"function f() {\n  break;\n}", "t.sc:2: break outside a switch or wait"},
        {"function f(a) {\n  switch (a) { case 1: continue; }\n}", "t.sc:2: continue outside a wait"},
        {"function 0 f() { return 0; }\nfunction 0 g() { return 0; }",
            "t.sc:2: function index 0 is given to both f and g"},
        {"function 3 f() { return 0; }", "t.sc:1: function index 3 of f leaves a gap"},
        {"function f() {\n  return \"abc;\n}", "t.sc:2: string not closed"},
        {"function f() {\n  return 1 # 2;\n}", "t.sc:2: unexpected character '#'"},
        {"function f() {\n  return 1 \xc3\xa9 2;\n}", "t.sc:2: unexpected byte 0xc3"},
        {"function f() {\n  return \"ab\\\n\";\n}", "t.sc:2: string not closed"},
        {"function f() {\n  return \"a\\q\";\n}", "t.sc:2: unknown escape \\q in a string"},
        {"function f() {\n  return \"a\\\xc3\xa9\";\n}",
            "t.sc:2: unknown escape \\ before byte 0xc3 in a string"},
        {"function f() {\n  return 1\n}", "t.sc:3: expected ';' but found '}'"},
        {"entry nothere;\nfunction f() { return 0; }", "t.sc:1: entry function nothere is not defined"},
        {"global a;\nglobal a;", "t.sc:2: global a is declared twice"},
        {"global a;\nfunction a() { return 0; }", "t.sc:2: a is already a global"},
        {"function a() { return 0; }\nglobal b,\n  a;", "t.sc:3: a is already a function"},
        {"entry f;\nfunction f() { return 0; }\nentry g;",
            "t.sc:3: entry is declared twice (first at t.sc:1)"},
        {"function f(a, a) { return 0; }", "t.sc:1: parameter a is named twice"},
        {"program \"a\";\nprogram \"b\";", "t.sc:2: program is declared twice (first at t.sc:1)"},
        {"version \"1\";\nfunction f() { return 0; }\nversion \"2\";",
            "t.sc:3: version is declared twice (first at t.sc:1)"},
        {"global g;\nfunction f() {\n  g = 1;\n  var g;\n}",
            "t.sc:4: g is declared as a variable of f after line 3 used the global g"},
        {"function f() {\n  1 + 2;\n}", "t.sc:2: expected a statement but found number 1"},
        {"function f(a) {\n  return a == 1 == 2;\n}", "t.sc:2: comparisons do not chain"},
        {"function f(a) {\n  switch (a) { case 1:\n  }\n}", "t.sc:2: the last case label has no statements"},
        {"function _print() { return 0; }", "t.sc:1: _print is the name of a built-in"},
        {"function f() {\n  /* never closed\n", "t.sc:2: comment not closed"},
        {"const k = 1;\nconst k = 2;", "t.sc:2: constant k is defined twice (first at t.sc:1)"},
        {"function f() {\n  return k;\n}\nconst k = 1;",
            "t.sc:2: constant k is used before its definition at t.sc:4"},
        {"global k;\nconst k = 1;", "t.sc:2: k is already a global"},
        {"const k = 1;\nglobal k;", "t.sc:2: k is already a constant"},
        {"function k() { return 0; }\nconst k = 1;", "t.sc:2: k is already a function"},
        {"const k = 1;\nfunction k() { return 0; }", "t.sc:2: k is already a constant"},
        {"const k = 1;\nfunction f(a,\n  k) { return 0; }", "t.sc:3: k is already a constant"},
        {"const k = 1;\nfunction f() {\n  var k;\n}", "t.sc:3: k is already a constant"},
        {"const _print = 1;", "t.sc:1: _print is the name of a built-in"},
        {"const k = 32768;", "t.sc:1: constant k = 32768 is not a 16-bit number"},
        {"const k = -32769;", "t.sc:1: constant k = -32769 is not a 16-bit number"},
        {"const k = j;", "t.sc:1: expected the value of k (a number) but found 'j'"},
        {"const k = 1;\nfunction f() {\n  k = 2;\n}", "t.sc:3: k is a constant and cannot be assigned"},
        {"const k = 1;\nfunction f() {\n  return k();\n}", "t.sc:3: k is a constant, not a function"},
        {"const k = -32768;\nfunction f() {\n  return -k;\n}", "t.sc:3: number 32768 is not a 16-bit number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Container p;
        std::string error;
        EXPECT_FALSE(Compiler::compile({{"t.sc", c.source}}, p, error));
        // The message must be a prefix of the error, which fixes the file:line: start and the
        // cause while leaving any text after them free.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(ScenarioCompiler, RefusesCodeBeyondTheReachOfAJump)
{
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "g = 1;\n"; // 7 bytes each
    Container p;
    std::string error;
    EXPECT_FALSE(Compiler::compile({{"big.sc", "global g;\nfunction f() {\n" + body + "}\n"}}, p, error));
    EXPECT_NE(error.find("at most 32768 can be addressed"), std::string::npos) << error;
    // The function whose code crosses the limit is named.
    EXPECT_EQ(error.rfind("big.sc:2: ", 0), 0u) << error;
}

// A container needs the function a run calls; without one the machine refuses it.
TEST(ScenarioCompiler, RefusesAProgramWithoutFunctions)
{
    Container p;
    std::string error;
    // Declarations without any function must still fail.
    EXPECT_FALSE(Compiler::compile({{"t.sc", "global g;\nconst k = 1;\n"}}, p, error));
    EXPECT_NE(error.find("the program defines no function"), std::string::npos) << error;
}

// An empty program is named at the end of its last file, as every error is.
TEST(ScenarioCompiler, AProgramWithoutFunctionsIsNamedAtTheEndOfItsLastFile)
{
    struct Case {
        const char* what;
        std::vector<SourceFile> sources;
        const char* message;
    };
    const Case cases[] = {
        {"an empty file", {{"t.sc", ""}}, "t.sc:1: the program defines no function"},
        {"comments only", {{"t.sc", "// one\n/* two\n */\n"}}, "t.sc:4: the program defines no function"},
        {"declarations over two files", {{"a.sc", "global g;\n"}, {"b.sc", "\nconst k = 1;"}},
            "b.sc:2: the program defines no function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Container p;
        std::string error;
        EXPECT_FALSE(Compiler::compile(c.sources, p, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(ScenarioCompiler, DeclarationsSpanSeveralFiles)
{
    Container p;
    std::string error;
    EXPECT_FALSE(
        Compiler::compile({{"a.sc", "global g;\nfunction 1 f() { return h(); }"},
                              {"b.sc", "screen function 0 h() { g = 1; }\nfunction k() {\n  return q;\n}"}},
            p, error));
    EXPECT_EQ(error.rfind("b.sc:3: unknown variable q", 0), 0u) << error;
    // h's explicit index 0 holds although h is declared in the second file. f is placed at index 1
    // and reaches h with the screen call, operand 0.
    ASSERT_TRUE(Compiler::compile(
        {{"a.sc", "global g;\nfunction 1 f() { return h(); }"}, {"b.sc", "screen function 0 h() { g = 1; }"}},
        p, error))
        << error;
    EXPECT_EQ(p.functionName(0), "h");
    EXPECT_EQ(codeOf(p, 1), (std::vector<Op> {{135, 0}, {16}}));
}

// Statements and operands nest by recursion; a hostile source must get an
// error, not run the compiler out of stack.
TEST(ScenarioCompiler, RefusesNestingBeyondItsLimitWithoutCrashing)
{
    struct Case {
        const char* what;
        const char* open; // the source nests open, then inner, then as many close
        const char* inner; // a statement or a value
        const char* close;
    };
    const Case cases[] = {
        {"parentheses", "(", "1", ")"},
        {"negations", "!", "1", ""},
        {"minus signs before a variable", "-", "a", ""},
        {"blocks", "{", "halt;", "}"},
        {"ifs", "if (a) ", "halt;", ""},
    };
    // Builds depth copies of open, then inner, then depth copies of close. Only the statement
    // cases stand without a return around them.
    auto source = [](const Case& c, int depth) {
        std::string nested;
        for (int i = 0; i < depth; ++i)
            nested += c.open;
        nested += c.inner;
        for (int i = 0; i < depth; ++i)
            nested += c.close;
        const bool isStatement = std::string(c.inner) == "halt;";
        return "function f(a) {\n" + (isStatement ? nested : "return " + nested + ";") + "\n}\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Container p;
        std::string error;
        EXPECT_TRUE(Compiler::compile({{"t.sc", source(c, 100)}}, p, error)) << error;
        EXPECT_FALSE(Compiler::compile({{"t.sc", source(c, 200000)}}, p, error));
        EXPECT_EQ(error.rfind("t.sc:2: nested more than 200 levels deep", 0), 0u) << error;
    }
}

// The frame's limit is checked as each variable is declared, so a source that
// declares a great many stops at the first one too many.
TEST(ScenarioCompiler, FrameHoldsAtMost32768VariablesAndTheOneBeyondIsNamed)
{
    // 32767 locals plus the parameter a fill 32768 slots, the most a frame holds.
    std::string vars;
    for (int i = 0; i < 0x8000 - 1; ++i)
        vars += "var v" + std::to_string(i) + ";\n";
    Container p;
    std::string error;
    ASSERT_TRUE(Compiler::compile({{"t.sc", "function f(a) {\n" + vars + "return a;\n}\n"}}, p, error))
        << error;
    EXPECT_EQ(p.functions.at(0).frameSize, 0x8000);
    // a is the deepest slot, so it is loaded at -32768.
    EXPECT_EQ(codeOf(p, 0), (std::vector<Op> {{129, -0x8000}, {16}}));

    const std::string tooMany = "function f(a) {\n" + vars + "var w,\n  x;\n}\n";
    EXPECT_FALSE(Compiler::compile({{"t.sc", tooMany}}, p, error));
    EXPECT_EQ(error.rfind("t.sc:32769: f has too many variables", 0), 0u) << error;

    std::string params;
    for (int i = 0; i <= 0x8000; ++i)
        params += ",\n  p" + std::to_string(i);
    EXPECT_FALSE(Compiler::compile({{"t.sc", "function g(a" + params + ") {}\n"}}, p, error));
    EXPECT_EQ(error.rfind("t.sc:32769: g has too many variables", 0), 0u) << error;
}

// The output is written under a temporary name and renamed; when that fails,
// nothing of it may stay behind.
TEST(ScenarioCompilerTool, AFailedWriteLeavesNoTemporaryFile)
{
    char dir[] = "/tmp/tessel-scenarioc-XXXXXX";
    // mkdtemp replaces the X characters, giving each run a directory of its own.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base(dir);
    std::ofstream(base + "/a.sc") << "function f() { return 0; }\n";
    const std::string out = base + "/out.p2";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0); // a directory the rename cannot replace
    // The tool's error text is discarded; only its exit status and the files it leaves are
    // checked.
    const std::string command
        = std::string(TESSEL_BINARY_DIR) + "/bin/scenarioc -o " + out + " " + base + "/a.sc 2>/dev/null";
    // std::system returns a wait status, so WIFEXITED confirms a normal exit before WEXITSTATUS
    // reads the code.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    struct stat st { };
    EXPECT_NE(stat((out + ".tmp").c_str(), &st), 0) << "out.p2.tmp left behind";
    // The cleanup removes a leftover temporary file as well. rmdir removes only empty directories,
    // so every file must go first.
    unlink((out + ".tmp").c_str());
    rmdir(out.c_str());
    unlink((base + "/a.sc").c_str());
    rmdir(dir);
}

// A source that opens but cannot be read (a directory) is an error, not an
// empty file: the compilation fails and writes nothing.
TEST(ScenarioCompilerTool, AnUnreadableSourceFailsAndWritesNoOutput)
{
    char dir[] = "/tmp/tessel-scenarioc-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base(dir);
    std::ofstream(base + "/a.sc") << "function f() { return 0; }\n";
    const std::string sub = base + "/sub.sc";
    // The directory is passed as a second source after a readable one, and the whole compilation
    // must still fail with status 1.
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string out = base + "/out.p2";
    const std::string command = std::string(TESSEL_BINARY_DIR) + "/bin/scenarioc -o " + out + " " + base
        + "/a.sc " + sub + " 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    struct stat st { };
    // No output file may exist at all, not only no temporary one.
    EXPECT_NE(stat(out.c_str(), &st), 0) << "out.p2 written";
    unlink(out.c_str());
    rmdir(sub.c_str());
    unlink((base + "/a.sc").c_str());
    rmdir(dir);
}

} // namespace
} // namespace scenarioc
