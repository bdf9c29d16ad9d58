/*
 * Compiles a pattern string into the node program that CVXLRegex runs, using two passes of the
 * same recursive-descent Parser. The first pass has no output buffer and only counts bytes; the
 * second writes into a buffer of exactly that size, and the two sizes must agree. Each node is
 * three bytes: an opcode and a big-endian 16-bit distance to the next node, backward for BACK and
 * "none" when zero. EXACTLY, ANYOF and ANYBUT carry a NUL-terminated byte string after the node,
 * and a BRANCH's operand is the node right after it. expression, branch, piece and atom pass width
 * flags upward, so repetition can choose a compact STAR or PLUS and refuse loops that consume
 * nothing; prefilters for the matcher are derived last.
 */
#include "engine/core/text/VXLRegexCompiler.h"

namespace {

using Op = CVXLRegex::Opcode;

// Marks "no node" and doubles as the failure result of every parse step, so callers can return
// fail() directly.
constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
constexpr std::uint32_t kCompiledNodeSize = 3;
// A literal run stops at any of these bytes; ']' is not among them, so outside a set it is plain
// text.
constexpr const char* kMetaBytes = "^$.[()|?+*\\";

// Width flags of a compiled piece.
constexpr int kHasWidth = 1; // never matches the empty string
// kSingleByte lets '*' and '+' use a STAR or PLUS node in front of the atom instead of a BRANCH
// loop.
constexpr int kSingleByte = 2; // matches exactly one byte
// Set when the first piece of a branch is under '*' or '+'; compileInto then records a required
// literal instead of a first byte.
constexpr int kStartsWithRepeat = 4;

bool isRepeat(char c)
{
    return c == '*' || c == '+' || c == '?';
}

// One pass over the pattern. Without code it only counts the size.
struct Parser {
    const char* at;
    std::uint8_t* code;
    std::uint32_t size = 0;
    int groups = 0;
    bool failed = false;

    Parser(const char* pattern, std::uint8_t* out)
        : at(pattern)
        , code(out)
    {
    }

    std::uint32_t fail()
    {
        failed = true;
        return kNoNode;
    }

    // Counting stops growing past the limit so a huge pattern cannot wrap it.
    void grow(std::uint32_t n)
    {
        // Once size passes kMaxProgramSize, further growth only sets failed, so the counter cannot
        // wrap and compileInto rejects the pattern.
        if (size <= CVXLRegex::kMaxProgramSize)
            size += n;
        else
            failed = true;
    }

    std::uint32_t node(std::uint8_t op)
    {
        const std::uint32_t pos = size;
        // In the counting pass code is null and only size advances; the next field starts at zero,
        // meaning no successor until tail() links it.
        if (code) {
            code[pos] = op;
            code[pos + 1] = 0;
            code[pos + 2] = 0;
        }
        grow(kCompiledNodeSize);
        return pos;
    }

    void byte(std::uint8_t b)
    {
        if (code)
            code[size] = b;
        grow(1);
    }

    // Puts a node in front of the operand that starts at pos.
    void insertBefore(std::uint8_t op, std::uint32_t pos)
    {
        if (code) {
            // Moves every byte from pos up to the current end three places higher, copying from
            // the end backwards so nothing is overwritten before it moves; the emitting buffer has
            // room because the counting pass already counted this insert.
            for (std::uint32_t i = size; i > pos; --i)
                code[i - 1 + kCompiledNodeSize] = code[i - 1];
            code[pos] = op;
            code[pos + 1] = 0;
            code[pos + 2] = 0;
        }
        grow(kCompiledNodeSize);
    }

    std::uint32_t next(std::uint32_t pos) const
    {
        const std::uint32_t offset = (std::uint32_t(code[pos + 1]) << 8) | code[pos + 2];
        if (offset == 0)
            return kNoNode;
        // BACK is the only node whose stored distance points to a lower offset.
        return code[pos] == Op::kBack ? pos - offset : pos + offset;
    }

    // Links the last node of the chain starting at pos to target.
    void tail(std::uint32_t pos, std::uint32_t target)
    {
        if (!code || pos == kNoNode || target == kNoNode)
            return;
        std::uint32_t last = pos;
        for (std::uint32_t n = next(last); n != kNoNode; n = next(last))
            last = n;
        // Offsets are stored as distances; kMaxProgramSize keeps every program, and so every
        // distance, within 16 bits.
        const std::uint32_t offset = code[last] == Op::kBack ? last - target : target - last;
        code[last + 1] = static_cast<std::uint8_t>(offset >> 8);
        code[last + 2] = static_cast<std::uint8_t>(offset);
    }

    // tail() on the operand of a BRANCH node; other nodes have none to link.
    void operandTail(std::uint32_t pos, std::uint32_t target)
    {
        if (!code || pos == kNoNode || code[pos] != Op::kBranch)
            return;
        tail(pos + kCompiledNodeSize, target);
    }

    std::uint32_t expression(bool group, int& flags);
    std::uint32_t branch(int& flags);
    std::uint32_t piece(int& flags);
    std::uint32_t atom(int& flags);
    std::uint32_t set();
};

// Alternatives separated by '|', each a BRANCH node; the expression's end
// (END, or CLOSE for a group) follows every alternative.
std::uint32_t Parser::expression(bool group, int& flags)
{
    flags = kHasWidth;
    int number = 0;
    std::uint32_t first = kNoNode;
    // A group emits OPEN+n first, numbered in the order its '(' is read; an eleventh group fails
    // compilation.
    if (group) {
        if (groups >= CVXLRegex::kMaxGroups)
            return fail();
        number = ++groups;
        first = node(static_cast<std::uint8_t>(Op::kOpen + number));
    }

    int branchFlags = 0;
    std::uint32_t alternative = branch(branchFlags);
    if (alternative == kNoNode)
        return fail();
    if (first == kNoNode)
        first = alternative;
    else
        tail(first, alternative);
    for (;;) {
        // The whole expression has width only if every alternative has; "(a|)" therefore has none,
        // and '*' or '+' after it fails in piece().
        if (!(branchFlags & kHasWidth))
            flags &= ~kHasWidth;
        flags |= branchFlags & kStartsWithRepeat;
        if (*at != '|')
            break;
        ++at;
        alternative = branch(branchFlags);
        if (alternative == kNoNode)
            return fail();
        tail(first, alternative);
    }

    const std::uint32_t end
        = node(group ? static_cast<std::uint8_t>(Op::kClose + number) : static_cast<std::uint8_t>(Op::kEnd));
    tail(first, end);
    // Only the emitting pass has offsets to follow. Each BRANCH's operand chain is ended at the
    // same END or CLOSE, so whichever alternative matches continues past the expression.
    if (code) {
        for (std::uint32_t b = first; b != kNoNode && b != end; b = next(b))
            operandTail(b, end);
    }

    if (group) {
        // A group must be closed by ')', and the top level must consume the whole pattern.
        if (*at != ')')
            return fail();
        ++at;
    } else if (*at != '\0') {
        return fail(); // a ')' without its '('
    }
    return failed ? kNoNode : first;
}

std::uint32_t Parser::branch(int& flags)
{
    flags = 0;
    // Every alternative starts with its own BRANCH, even when there is only one, so compileInto
    // always finds the top BRANCH at offset 0 and its operand at offset 3.
    const std::uint32_t start = node(Op::kBranch);
    std::uint32_t chain = kNoNode;
    while (*at != '\0' && *at != '|' && *at != ')') {
        int pieceFlags = 0;
        const std::uint32_t latest = piece(pieceFlags);
        if (latest == kNoNode)
            return fail();
        flags |= pieceFlags & kHasWidth;
        if (chain == kNoNode)
            flags |= pieceFlags & kStartsWithRepeat;
        else
            tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as in "a|" or "()", gets a NOTHING operand so the BRANCH still has a
    // node to run.
    if (chain == kNoNode)
        node(Op::kNothing);
    return start;
}

std::uint32_t Parser::piece(int& flags)
{
    int atomFlags = 0;
    const std::uint32_t start = atom(atomFlags);
    if (start == kNoNode)
        return kNoNode;
    const char op = *at;
    if (!isRepeat(op)) {
        flags = atomFlags;
        return start;
    }
    // Repeating what can match nothing would loop without consuming.
    if (!(atomFlags & kHasWidth) && op != '?')
        return fail();
    // '?' gives neither width nor the repeat flag, since its piece can be skipped but does not
    // loop.
    flags = op == '*' ? kStartsWithRepeat : op == '+' ? (kHasWidth | kStartsWithRepeat) : 0;

    // A single-byte atom gets a STAR node inserted in front, with the atom as its operand.
    if (op == '*' && (atomFlags & kSingleByte)) {
        insertBefore(Op::kStar, start);
    } else if (op == '*') {
        // BRANCH(x, BACK to the BRANCH) BRANCH(NOTHING)
        insertBefore(Op::kBranch, start);
        // After the insert, start is the BRANCH and the atom sits at start+3. The atom's end goes
        // to a BACK, the BACK returns to the BRANCH, and the BRANCH's alternative is a second
        // BRANCH whose operand is NOTHING; that NOTHING is where the piece continues.
        operandTail(start, node(Op::kBack));
        operandTail(start, start);
        tail(start, node(Op::kBranch));
        tail(start, node(Op::kNothing));
    } else if (op == '+' && (atomFlags & kSingleByte)) {
        insertBefore(Op::kPlus, start);
    } else if (op == '+') {
        // x BRANCH(BACK to x) BRANCH(NOTHING)
        const std::uint32_t loop = node(Op::kBranch);
        tail(start, loop);
        tail(node(Op::kBack), start);
        tail(loop, node(Op::kBranch));
        tail(start, node(Op::kNothing));
    } else {
        // BRANCH(x) BRANCH(NOTHING)
        insertBefore(Op::kBranch, start);
        // The atom's own end and the second BRANCH both lead to the NOTHING, so the piece
        // continues there whether or not the atom matched.
        tail(start, node(Op::kBranch));
        const std::uint32_t nothing = node(Op::kNothing);
        tail(start, nothing);
        operandTail(start, nothing);
    }
    ++at;
    // A second operator, as in "a**" or "a+?", is refused.
    if (isRepeat(*at))
        return fail();
    return start;
}

std::uint32_t Parser::atom(int& flags)
{
    flags = 0;
    const char c = *at;
    // A leading operator, as in "*a" or "(+)", fails here.
    switch (c) {
    case '\0':
    case '|':
    case ')':
    case '*':
    case '+':
    case '?':
        return fail();
    case '^':
        ++at;
        return node(Op::kBol);
    case '$':
        ++at;
        return node(Op::kEol);
    case '.':
        ++at;
        flags = kHasWidth | kSingleByte;
        return node(Op::kAny);
    case '[':
        ++at;
        flags = kHasWidth | kSingleByte;
        return set();
    case '(': {
        ++at;
        int groupFlags = 0;
        const std::uint32_t start = expression(true, groupFlags);
        if (start == kNoNode)
            return fail();
        // A group is never kSingleByte, so '*' or '+' after it always builds the BRANCH loop.
        flags = groupFlags & (kHasWidth | kStartsWithRepeat);
        return start;
    }
    case '\\': {
        // A backslash turns the next byte into a one-byte EXACTLY; a backslash at the very end of
        // the pattern fails.
        if (at[1] == '\0')
            return fail();
        const std::uint32_t start = node(Op::kExactly);
        byte(static_cast<std::uint8_t>(at[1]));
        byte(0);
        at += 2;
        flags = kHasWidth | kSingleByte;
        return start;
    }
    default:
        break;
    }
    // In "ab*" the span is 2 but '*' follows it. So "a" becomes one EXACTLY, and "b" is read next
    // as its own atom, the one '*' applies to.
    std::uint32_t length = static_cast<std::uint32_t>(vxlComplementSpan(at, kMetaBytes));
    if (length == 0)
        return fail();
    // The operator after a run applies to its last byte alone.
    if (length > 1 && isRepeat(at[length]))
        --length;
    flags = kHasWidth | (length == 1 ? kSingleByte : 0);
    const std::uint32_t start = node(Op::kExactly);
    for (std::uint32_t i = 0; i < length && !failed; ++i)
        byte(static_cast<std::uint8_t>(*at++));
    byte(0);
    return failed ? kNoNode : start;
}

// After the '['. Ranges compare bytes as signed values.
std::uint32_t Parser::set()
{
    std::uint32_t start;
    if (*at == '^') {
        ++at;
        start = node(Op::kAnyBut);
    } else {
        start = node(Op::kAnyOf);
    }
    // A ']' or '-' right after '[' or '[^' is a member, so "[]a]" holds ']' and 'a'.
    if (*at == ']' || *at == '-')
        byte(static_cast<std::uint8_t>(*at++));
    while (*at != '\0' && *at != ']' && !failed) {
        if (*at != '-') {
            byte(static_cast<std::uint8_t>(*at++));
            continue;
        }
        ++at;
        // A '-' just before ']' is a literal member, as in "[a-]".
        if (*at == ']' || *at == '\0') {
            byte('-');
            continue;
        }
        // at[-1] is the '-' and at[-2] is the range's first byte, which is already stored. The
        // loop adds the rest, so "[a-d]" stores a, then b, c and d.
        const int from = static_cast<signed char>(at[-2]);
        const int to = static_cast<signed char>(at[0]);
        // A reversed range such as "[z-a]" fails.
        if (to < from)
            return fail();
        // The NUL ends the set in the program, and no subject byte is NUL.
        for (int b = from + 1; b <= to; ++b) {
            if (b != 0)
                byte(static_cast<std::uint8_t>(b));
        }
        ++at;
    }
    byte(0);
    // An unterminated set such as "[abc" fails after its bytes were counted.
    if (*at != ']')
        return fail();
    ++at;
    return failed ? kNoNode : start;
}

} // namespace

int CVXLRegexCompiler::compile(const char* pattern)
{
    // compile works on the compiler's own regex_, cleared first; compileInto fills whichever regex
    // it is given.
    regex_.reset();
    return compileInto(regex_, pattern);
}

int CVXLRegexCompiler::compileInto(CVXLRegex& regex, const char* pattern)
{
    if (!pattern)
        return 0;
    int flags = 0;
    // The counting pass checks syntax and size without memory, so an invalid or oversized pattern
    // never allocates.
    Parser counting(pattern, nullptr);
    if (counting.expression(false, flags) == kNoNode || counting.failed
        || counting.size > CVXLRegex::kMaxProgramSize)
        return 0;

    const std::uint32_t size = counting.size;
    auto* code = static_cast<std::uint8_t*>(vxlAlloc(size));
    if (!code)
        return 0;
    Parser emitting(pattern, code);
    // Both passes read the same pattern, so any difference in size or outcome rejects it.
    if (emitting.expression(false, flags) == kNoNode || emitting.failed || emitting.size != size) {
        vxlFree(code);
        return 0;
    }

    // Prefilters, for a single top-level alternative only: the next node of
    // the first BRANCH is then the END.
    const std::uint32_t second = emitting.next(0);
    // With "a|b" the first BRANCH links to a second BRANCH rather than to END, and no prefilter is
    // set.
    if (second != kNoNode && code[second] == Op::kEnd) {
        const std::uint32_t first = kCompiledNodeSize;
        // A literal first node gives the byte every match must begin with; a leading '^' marks the
        // pattern as anchored.
        if (code[first] == Op::kExactly)
            regex.firstByte_ = static_cast<std::int8_t>(code[first + kCompiledNodeSize]);
        else if (code[first] == Op::kBol)
            regex.anchored_ = 1;
        // When the pattern starts with '*' or '+', a match's first byte is not fixed. The longest
        // literal on the top-level chain is recorded instead, by its offset into the program and
        // its length: for ".*foo" that is "foo", length 3.
        if (flags & kStartsWithRepeat) {
            std::uint32_t longest = 0;
            for (std::uint32_t n = first; n != kNoNode; n = emitting.next(n)) {
                if (code[n] != Op::kExactly)
                    continue;
                const std::uint32_t length = static_cast<std::uint32_t>(
                    vxlStrLen(reinterpret_cast<const char*>(code + n + kCompiledNodeSize)));
                if (length > longest) {
                    longest = length;
                    regex.requiredOffset_ = n + kCompiledNodeSize;
                }
            }
            regex.requiredLength_ = longest;
        }
    }

    // The temporary buffer is freed either way; a failed copy resets the regex and reports 0.
    const bool stored = regex.program_.append(code, size);
    vxlFree(code);
    if (!stored) {
        regex.reset();
        return 0;
    }
    return 1;
}
