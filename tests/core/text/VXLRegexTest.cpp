/*
 * Checks the regex engine against Python's re and against fixed expectations for groups, malformed
 * patterns, program size, replace-all and runaway searches. The oracle test writes every pattern
 * and subject pair to a temporary file and runs a Python script over it. It then reads the output
 * back one line per subject, in the same order, and compares each line with the groups that
 * `ours()` formats. The remaining tests drive `CVXLRegex` and the free helpers `vxlRegexMatch`,
 * `vxlRegexReplaceAll` and `replaceAll` directly, each on its own inputs.
 */
#include "engine/core/text/VXLRegex.h"
#include "engine/core/text/VXLRegexCompiler.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The three address patterns the URI parser uses.
const char* const kAddressPattern = "^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?";
// The greedy `.+` in the user part makes it take everything up to the last '@', so "a@b@c" splits
// into user "a@b" and host "c".
const char* const kAuthorityPattern = "^((.+)@)?(.+)$";
const char* const kHostPattern
    = "^((\\[.+\\])|((0?0?[0-9]|0?[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\."
      "(0?0?[0-9]|0?[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\."
      "(0?0?[0-9]|0?[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\\."
      "(0?0?[0-9]|0?[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5]))|([^:]+))(:([0-9]*))?$";

// One pattern and the subjects it is searched in, one oracle line each.
struct OracleCase {
    const char* pattern;
    std::vector<std::string> subjects;
};

// Patterns within the engine's syntax, each searched in every subject; the
// expected outcome and groups come from Python's re (tests/peers/regex_oracle.py).
const std::vector<OracleCase>& oracleCases()
{
    // Built once and returned by reference, so the writing loop and the reading loop walk the same
    // pairs in the same order, which the line-by-line comparison needs.
    static const std::vector<OracleCase> cases = {
        {"^([^:]+):[ \t]*([^\r\n]+)\r?\n$",
            {"Content-Type: text/plain\r\n", "X:y\n", "nocolon\r\n", "A:\r\n", "A: b\r\nc"}},
        {"[^\r](\n)", {"a\nb", "\r\n", "\n", "ab\r\nc\nd"}},
        {"\r\n[ \t]+", {"a\r\n b\r\n\tc", "a\r\nb"}},
        {"ab*", {"abbbc", "ac", "xyz", "babb"}},
        {"ab?", {"ac", "abbb", "b"}},
        {"ab+c", {"abbbc", "ac", "xabcabbc"}},
        {"a|b|c", {"xxc", "xbx", "zzz"}},
        {"a|", {"bab", ""}},
        {"(a|ab)(c|bcd)(d*)", {"abcd", "abcdd", "acd"}},
        {"(ab)*c", {"ababc", "abac", "c", "xabababcx"}},
        {"(ab)+c", {"ababc", "c", "abc"}},
        {"(ab)?c", {"ababc", "c", "xbc"}},
        {"(a(b(c)))?d", {"abcd", "d", "abd"}},
        {"x(y|)z", {"xz", "xyz", "xyyz"}},
        {"()a", {"ba"}},
        {"(a|b)*abb", {"aababb", "abab", "abbabb"}},
        {"(a*b)+", {"aabab", "ccc", "b"}},
        {"((a)|b)+", {"ab", "ba"}},
        {"(a|(b))+", {"ba", "ab"}},
        {"([0-9]+)\\.([0-9]+)", {"v10.25x", "1.", ".5", "1.2.3"}},
        {"x*y*z", {"xxyz", "z", "xxy", "axyzz"}},
        {"a+b+c", {"aabbc", "abc", "ac", "xaabbbcc"}},
        {"(foo|foobar)baz", {"foobarbaz", "foobaz", "fooba"}},
        {"h(e|a)llo world", {"say hallo world!", "hello world", "hullo world"}},
        {"(.*)=(.*)", {"key=value=x", "novalue", "="}},
        {".*b", {"aaab", "b", "a"}},
        {"b*", {"abc", ""}},
        {"a.c", {"abc", "a\nc", "ac"}},
        {"^$", {"", "a"}},
        {"$", {"", "abc"}},
        {"^abc$", {"abc", "abcd", "xabc"}},
        {"^a|b$", {"ab", "ca", "bc"}},
        {"[a-c]+", {"xxabcabz", "ddd"}},
        {"[^a-c]+", {"abcxyz", "abc"}},
        {"[]a]+", {"x]a]]b", "b"}},
        {"[^]a]+", {"]]xyz", "]a"}},
        {"[a-]+", {"xa-a-b"}},
        {"[-a]+", {"b--a"}},
        {"[a\\]+", {"x\\a\\"}},
        {"[ -~]+",
            {"\x01"
             "ab\x80"
             "c~"}},
        {"[\xe0-\xff]+", {"ab\xe9\xe0z"}},
        {"\xc3\xa9+", {"caf\xc3\xa9\xa9!", "cafe"}},
        {"\\.\\*\\[\\\\", {"x.*[\\y", ".*["}},
        {"a\\|b", {"a|b", "ab"}},
        {"\\n", {"n", "\n"}},
        {"a{2}", {"a{2}", "aa"}},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", {"xabcdefghij", "abcdefghi"}},
        {"a?a?a?aaa", {"aaa", "aaaaa", "aa"}},
        {"(x+x+)+y", {"xxxxy", "xxxx"}},
        {"(a|b|c|d)*(cd|d)", {"abcd", "dddd"}},
        {kAddressPattern,
            {"http://u@host:80/p/q?x=1&y#frag", "HTTP://Example.COM", "rel/path?x#y", "//auth/only",
                "mailto:a@b.c", "#frag", "", "?q", "a:b:c", "http://[::1]:8080/"}},
        {kAuthorityPattern, {"u@h:443", "h", "a@b@c", "@h", "u@", ""}},
        {kHostPattern,
            {"10.1.2.3", "256.1.1.1", "[::1]:8080", "Host.Example:", "001.002.003.004", "1.2.3", "h:80",
                "255.255.255.255:0", "1.2.3.4:x", ":80"}},
    };
    return cases;
}

// Gives "-" for no match; otherwise gives a start and length for each group from 0 through
// `kMaxGroups`, separated by spaces.
std::string ours(CVXLRegex& regex, const std::string& subject)
{
    if (!regex.exec(subject.c_str()))
        return "-";
    std::ostringstream line;
    for (int g = 0; g <= CVXLRegex::kMaxGroups; ++g)
        line << (g ? " " : "") << regex.groupStart(g) << ' ' << regex.groupLength(g);
    return line.str();
}

TEST(VXLRegex, AgreesWithPythonRe)
{
    const std::string interpreter = testPython();
    // The process id in the name keeps parallel test runs from writing the same file.
    const std::string input = ::testing::TempDir() + "regex_oracle_" + std::to_string(::getpid()) + ".txt";
    {
        // The inner scope closes the stream, so the file is flushed before the script reads it.
        std::ofstream out(input);
        for (const OracleCase& c : oracleCases()) {
            for (const std::string& s : c.subjects) {
                // Both pattern and subject are hex-encoded, so CR, LF, tabs and bytes above 0x7F
                // survive the one-line-per-pair format.
                out << testHex(c.pattern) << ' ' << testHex(s) << '\n';
            }
        }
    }
    // The input path is single-quoted for the shell that runs the command.
    const std::string command
        = interpreter + " " + TESSEL_SOURCE_DIR "/tests/peers/regex_oracle.py < '" + input + "'";
    const TestCommandResult run = testRunCommand(command);
    ASSERT_EQ(run.status, 0) << "the oracle failed: " << command;
    const std::string& output = run.output;
    std::remove(input.c_str());

    std::istringstream lines(output);
    for (const OracleCase& c : oracleCases()) {
        CVXLRegex regex;
        // Every oracle pattern is within the engine's syntax, so a compile failure here is itself
        // a mismatch.
        ASSERT_EQ(regex.compile(c.pattern), 1) << c.pattern;
        for (const std::string& s : c.subjects) {
            std::string expected;
            ASSERT_TRUE(std::getline(lines, expected)) << "oracle output ends early";
            // Python lists only the pattern's groups; ours lists all ten.
            std::string got = ours(regex, s);
            // Only a match line is trimmed. If the oracle line has 6 fields, just the first 6
            // space-separated fields of ours are kept, and the groups the pattern lacks are
            // dropped.
            if (expected != "-") {
                std::istringstream count(expected);
                int fields = 0;
                for (std::string f; count >> f;)
                    ++fields;
                std::istringstream all(got);
                std::string trimmed;
                for (int i = 0; i < fields; ++i) {
                    std::string f;
                    all >> f;
                    trimmed += (i ? " " : "") + f;
                }
                got = trimmed;
            }
            EXPECT_EQ(got, expected) << "pattern \"" << c.pattern << "\" subject \"" << s << "\"";
        }
    }
}

TEST(VXLRegex, GroupsOfTheLastSearch)
{
    CVXLRegex header = CVXLRegex::fromPattern("^([^:]+):[ \t]*([^\r\n]+)\r?\n$");
    const CVXLString line = "Content-Type: text/plain\r\n";
    ASSERT_EQ(header.matches(line), 1);
    EXPECT_EQ(header.group(1, line), "Content-Type");
    EXPECT_EQ(header.group(2, line), "text/plain");
    // Group 3 lies beyond the pattern's two groups and reads as an empty string rather than
    // failing.
    EXPECT_EQ(header.group(3, line), "") << "a group the pattern lacks";
    // Indexes outside the group range, such as 11 or -1, answer 0 instead of reading out of
    // bounds.
    EXPECT_EQ(header.groupStart(11), 0);
    EXPECT_EQ(header.groupLength(-1), 0);

    CVXLRegex copy(header);
    // The copy shares the compiled program with the original instead of compiling it again.
    EXPECT_TRUE(copy.program().sharesWith(header.program()));
    EXPECT_EQ(copy.group(2, line), "text/plain") << "a copy keeps the groups it was copied with";

    // A new search replaces the groups: "X-A" gives group 1 a length of 3.
    ASSERT_EQ(header.exec("X-A: 1\r\n"), 1);
    EXPECT_EQ(header.groupLength(1), 3);
    EXPECT_EQ(header.exec("bad line"), 0);
    EXPECT_EQ(header.groupLength(0), 0) << "a failed search leaves no groups behind";
    EXPECT_EQ(header.groupLength(1), 0);

    CVXLRegex end = CVXLRegex::fromPattern("$");
    // On the empty text, "$" matches at offset 0 with length 0, so only the return value tells an
    // empty match from no match.
    ASSERT_EQ(end.exec(""), 1);
    EXPECT_EQ(end.groupStart(0), 0);
    EXPECT_EQ(end.groupLength(0), 0);
}

TEST(VXLRegex, MalformedPatternsNeverMatch)
{
    // These are refused: repetition of a group that can match empty, stacked or operand-less
    // quantifiers, unbalanced parentheses or brackets, a reversed range, a trailing backslash,
    // eleven groups and a quantifier after an anchor.
    const char* const bad[] = {
        "(a*)*",
        "*a",
        "+",
        "?a",
        "a**",
        "a*+",
        "a??",
        "a+*",
        "(",
        "(a",
        ")",
        "a)",
        "a|b)",
        "[abc",
        "[",
        "[^",
        "[z-a]",
        "a\\",
        "\\",
        "^*",
        "$+",
        "()*",
        "(|a)+",
        "x(y?)+",
        "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)",
        "((((((((((()))))))))))",
        "a|*",
    };
    for (const char* pattern : bad) {
        CVXLRegex regex;
        EXPECT_EQ(regex.compile(pattern), 0) << pattern;
        EXPECT_FALSE(regex.isCompiled()) << pattern;
        EXPECT_EQ(regex.matches("a"), 0) << pattern;
        EXPECT_EQ(regex.exec("aaaa"), 0) << pattern;
        EXPECT_EQ(regex.group(0, "a"), "") << pattern;
        // The one-shot helper also answers 0 when the pattern does not compile.
        EXPECT_EQ(vxlRegexMatch(pattern, "(a)"), 0) << pattern;
    }
    CVXLRegex ten;
    // Ten nested groups compile, while the eleven-group pattern above is refused.
    EXPECT_EQ(ten.compile("((((((((((a))))))))))"), 1) << "ten groups are allowed";
    // A null pattern fails, and the failure discards the program compiled just before.
    EXPECT_EQ(ten.compile(nullptr), 0);
    EXPECT_FALSE(ten.isCompiled()) << "a failed compile clears the earlier program";
    EXPECT_EQ(ten.exec(nullptr), 0);
}

TEST(VXLRegex, ProgramsStayWithinSixteenBitOffsets)
{
    // A long alternation puts the last alternative far from the first.
    std::string alternation;
    // Five thousand "ab|" alternatives, followed by "xyz", build a program longer than 40000 bytes
    // that still compiles.
    for (int i = 0; i < 5000; ++i)
        alternation += "ab|";
    alternation += "xyz";
    CVXLRegex near;
    ASSERT_EQ(near.compile(alternation.c_str()), 1);
    EXPECT_GT(near.program().length(), 40000u);
    EXPECT_EQ(near.exec("--xyz"), 1);
    // The match starts at offset 2, after the two dashes.
    EXPECT_EQ(near.groupStart(0), 2);

    // Four thousand more alternatives push the program past what compiles. Likewise a 70000-byte
    // literal is refused while a 60000-byte one is accepted.
    std::string tooLong = alternation;
    for (int i = 0; i < 4000; ++i)
        tooLong += "|ab";
    CVXLRegex far;
    EXPECT_EQ(far.compile(tooLong.c_str()), 0);
    EXPECT_EQ(far.compile(std::string(70000, 'a').c_str()), 0);
    EXPECT_EQ(far.compile(std::string(60000, 'a').c_str()), 1);
}

TEST(VXLRegex, ReplaceAll)
{
    struct Case {
        const char* pattern;
        const char* replacement;
        const char* subject;
        const char* expected;
    };
    // An empty match stops the replacing, so "x*" leaves "abc" unchanged. In "bbxcb", two "b" and
    // one "x" are replaced before the empty match at 'c' ends the work.
    const Case cases[] = {
        {"\r\n[ \t]+", " ", "Subject: a\r\n b\r\n\tc\r\nNext: d", "Subject: a b c\r\nNext: d"},
        {"\r\n[ \t]+", " ", "no folds", "no folds"},
        {"a", "aa", "banana", "baanaanaa"}, // a replacement is not searched again
        {"b+", "", "abbcbd", "acd"}, {"x*", "-", "abc", "abc"}, // an empty match ends the work
        {"b|x*", "-", "bbxcb", "---cb"}, // ... also after earlier replacements
        {"^a", "", "aaa", "aa"}, // '^' stays at the text's start
        {"(", "x", "((", "(("}, // no program: unchanged
    };
    for (const Case& c : cases)
        EXPECT_STREQ(vxlRegexReplaceAll(c.pattern, c.replacement, c.subject).c_str(), c.expected)
            << c.pattern;

    // `replaceAll` takes an already compiled regex instead of a pattern string.
    CVXLRegex crlf = CVXLRegex::fromPattern("\r\n");
    EXPECT_STREQ(replaceAll(crlf, "\n", "a\r\nb\r\n").c_str(), "a\nb\n");
}

// Half a million matches in 16 MB: searching on after each one must not
// measure the whole text again (that took some ten minutes).
TEST(VXLRegex, ReplaceAllOverALongTextStaysLinear)
{
    // 2^19 units of 32 bytes make a 16 MiB subject with one 'a' per unit.
    constexpr int kMatches = 1 << 19;
    const std::string unit = std::string(31, '-') + "a";
    std::string subject;
    subject.reserve(unit.size() * kMatches);
    for (int i = 0; i < kMatches; ++i)
        subject += unit;

    CVXLRegex regex = CVXLRegex::fromPattern("a");
    const CVXLString result = replaceAll(regex, CVXLString("bb"), CVXLString(subject.c_str()));
    // Each 'a' becomes "bb", so every 32-byte unit grows by one byte: 33 × 524288 bytes in all.
    ASSERT_EQ(result.length(), (unit.size() + 1) * kMatches);
    EXPECT_STREQ(result.c_str() + result.length() - 3, "-bb");
    // No 'a' is left anywhere, so no match was skipped.
    EXPECT_EQ(std::string(result.c_str()).find('a'), std::string::npos);
}

TEST(VXLRegex, PathologicalSearchesEndWithoutCrashing)
{
    // The long text is 200000 bytes of 'a', and `pairs` below is 100000 bytes of "ab".
    const std::string longText(200000, 'a');
    const std::string shortText(60, 'a');
    std::string pairs;
    for (int i = 0; i < 50000; ++i)
        pairs += "ab";

    struct Case {
        const char* pattern;
        const std::string* subject;
        int expected;
    };
    // The expected 0 marks searches that the engine gives up on, through its depth or work limits,
    // rather than real non-matches.
    const Case cases[] = {
        {"a*$", &longText, 1}, // single-byte repetition needs no recursion
        {"(a|b)+$", &pairs, 0}, // too deep: no match rather than a stack overflow
        {"(ab)*$", &pairs, 0},
        {"^(ab)*c", &pairs, 0},
        {"(a|aa)*b", &longText, 0},
        {"((((((((((a))))))))))*$", &longText, 0},
        {"b", &longText, 0},
        {"^([^:]+)+\r?\n$", &longText, 0}, // exponential backtracking: stopped by the budget
        {"(a|a)*b", &shortText, 0},
    };
    for (const Case& c : cases) {
        CVXLRegex regex;
        ASSERT_EQ(regex.compile(c.pattern), 1) << c.pattern;
        EXPECT_EQ(regex.exec(c.subject->c_str()), c.expected) << c.pattern;
    }

    // Within the limit the same loops still match.
    const std::string shortPairs = pairs.substr(0, 200);
    EXPECT_EQ(vxlRegexMatch("^(ab)*$", shortPairs.c_str()), 1);
}

} // namespace
