/*
 * Runs a compiled byte program against NUL-terminated text by backtracking. Each node is an
 * opcode, a big-endian 16-bit offset to the next node and an optional operand. execFrom picks the
 * start positions to try. tryAt clears the group slots and calls match, which bounds the recursion
 * depth. walk steps through the nodes. One step budget, which grows with the subject's length,
 * covers every start position of a search and fails the whole search once spent. Group slots hold
 * pointers into the subject; groupStart and groupLength turn them into offsets for group and
 * replaceAll.
 */
#include "engine/core/text/VXLRegex.h"

#include "engine/core/text/VXLRegexCompiler.h"

namespace {

// Returned by next for an offset of 0, ending the chain of nodes.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Opcode byte plus two offset bytes; the operand text follows them.
constexpr std::uint32_t kNodeSize = 3;

} // namespace

struct CVXLRegex::MatchState {
    const std::uint8_t* code;
    const char* input;
    std::uint64_t budget;
    std::uint64_t steps = 0;
    int depth = 0;
    // Set when the recursion limit or the budget was reached: the whole
    // search then fails.
    bool aborted = false;

    bool spend(std::uint64_t n)
    {
        steps += n;
        if (steps > budget)
            aborted = true;
        return !aborted;
    }

    std::uint8_t op(std::uint32_t node) const { return code[node]; }
    const char* operand(std::uint32_t node) const
    {
        return reinterpret_cast<const char*>(code + node + kNodeSize);
    }
    std::uint32_t next(std::uint32_t node) const
    {
        // For example, bytes 0x01 0x04 give an offset of 260: from a kBack node at 300 the next
        // node is at 40, and from any other node it is at 560.
        const std::uint32_t offset = (std::uint32_t(code[node + 1]) << 8) | code[node + 2];
        if (offset == 0)
            return kNone;
        return code[node] == kBack ? node - offset : node + offset;
    }
};

void CVXLRegex::reset()
{
    clearGroups();
    subjectStart_ = nullptr;
    firstByte_ = 0;
    anchored_ = 0;
    requiredOffset_ = 0;
    requiredLength_ = 0;
    program_.clear();
}

void CVXLRegex::clearGroups()
{
    for (int i = 0; i < kSlots; ++i) {
        groupStarts_[i] = nullptr;
        groupEnds_[i] = nullptr;
    }
}

int CVXLRegex::compile(const char* pattern)
{
    // Clearing first leaves nothing of an earlier pattern behind, whatever the compiler does.
    reset();
    return CVXLRegexCompiler::compileInto(*this, pattern);
}

CVXLRegex CVXLRegex::fromPattern(const char* pattern)
{
    CVXLRegexCompiler compiler;
    compiler.compile(pattern);
    return compiler.regex();
}

int CVXLRegex::exec(const char* subject)
{
    return execFrom(subject, 0);
}

int CVXLRegex::execFrom(const char* subject, std::uint32_t start)
{
    // A null subject counts as length 0; the three-argument form then returns 0.
    return execFrom(subject, subject ? vxlStrLen(subject) : 0, start);
}

int CVXLRegex::execFrom(const char* subject, std::size_t length, std::uint32_t start)
{
    // Slots from an earlier search would point into another text.
    clearGroups();
    subjectStart_ = subject;
    if (!subject || !isCompiled())
        return 0;
    // start equal to length is allowed, so the terminating NUL can still be tried (an empty match
    // or '$').
    if (start > length)
        return 0;
    const char* from = subject + start;
    // The program holds a string that every match must contain; if it is absent from the text from
    // start on, no node is run.
    if (requiredLength_ > 0
        && !vxlStrStr(from, reinterpret_cast<const char*>(program_.data() + requiredOffset_)))
        return 0;

    // One state for the whole search, so steps spent at one start position count against all the
    // others.
    MatchState state {program_.data(), nullptr, kMatchStepsBase + kMatchStepsPerByte * length};
    // An anchored program is tried only at the subject's first byte, so any start above 0 fails.
    if (anchored_)
        return start == 0 && tryAt(state, subject) ? 1 : 0;
    if (firstByte_ != 0) {
        // Only the positions holding the required first byte are tried; the scan stops once the
        // budget or depth limit aborts.
        for (const char* s = vxlStrChr(from, firstByte_); s && !state.aborted;
             s = vxlStrChr(s + 1, firstByte_)) {
            if (tryAt(state, s))
                return 1;
        }
        return 0;
    }
    // Every position up to and including the terminating NUL.
    for (const char* s = from; !state.aborted; ++s) {
        if (tryAt(state, s))
            return 1;
        // The NUL itself was tried above, so a pattern that matches empty at the end still
        // succeeds.
        if (*s == '\0')
            break;
    }
    return 0;
}

bool CVXLRegex::tryAt(MatchState& state, const char* position)
{
    clearGroups();
    state.input = position;
    if (!match(state, 0) || state.aborted) {
        clearGroups();
        return false;
    }
    // Slot 0 spans from the start position to where the input stood when kEnd was reached.
    groupStarts_[0] = position;
    groupEnds_[0] = state.input;
    return true;
}

bool CVXLRegex::match(MatchState& state, std::uint32_t node)
{
    if (state.aborted)
        return false;
    // The depth limit stops a deep pattern or long backtracking from exhausting the stack;
    // reaching it fails the whole search.
    if (state.depth >= kMaxMatchDepth) {
        state.aborted = true;
        return false;
    }
    ++state.depth;
    const bool matched = walk(state, node);
    --state.depth;
    return matched && !state.aborted;
}

// Follows the next links from node; recurses only where a later failure must
// come back to try something else.
bool CVXLRegex::walk(MatchState& state, std::uint32_t node)
{
    for (std::uint32_t scan = node; scan != kNone;) {
        if (!state.spend(1))
            return false;
        std::uint32_t next = state.next(scan);
        const std::uint8_t op = state.op(scan);
        const char* in = state.input;
        switch (op) {
        case kEnd:
            return true;
        case kBol:
            // Compared with the subject's start, not the search start, so '^' never matches after
            // a start offset.
            if (in != subjectStart_)
                return false;
            break;
        case kEol:
            if (*in != '\0')
                return false;
            break;
        case kAny:
            if (*in == '\0')
                return false;
            ++state.input;
            break;
        case kExactly: {
            const char* text = state.operand(scan);
            std::uint32_t i = 0;
            // The operand's bytes are never NUL, so a subject that ends early fails at its NUL.
            for (; text[i] != '\0'; ++i) {
                if (in[i] != text[i])
                    return false;
            }
            state.input += i;
            break;
        }
        case kAnyOf:
            if (*in == '\0' || !vxlStrChr(state.operand(scan), *in))
                return false;
            ++state.input;
            break;
        case kAnyBut:
            if (*in == '\0' || vxlStrChr(state.operand(scan), *in))
                return false;
            ++state.input;
            break;
        case kNothing:
        case kBack:
            break;
        case kBranch:
            // A lone branch has no alternative to try: control goes straight into its body.
            if (next == kNone || state.op(next) != kBranch) {
                next = scan + kNodeSize;
                break;
            }
            // Each alternative starts from the same input; the chain goes on while the next links
            // lead to branch nodes, and a body that reaches kEnd ends the search with success.
            for (std::uint32_t alternative = scan; alternative != kNone && state.op(alternative) == kBranch;
                 alternative = state.next(alternative)) {
                state.input = in;
                if (match(state, alternative + kNodeSize))
                    return true;
                if (state.aborted)
                    return false;
            }
            state.input = in;
            return false;
        case kStar:
        case kPlus: {
            // Count the run without recursion, then back off one at a time.
            const char follow = next != kNone && state.op(next) == kExactly ? *state.operand(next) : '\0';
            const std::uint32_t least = op == kStar ? 0 : 1;
            // The whole run is counted once and charged to the budget.
            std::uint32_t count = repeat(state, scan + kNodeSize);
            if (!state.spend(count))
                return false;
            for (;;) {
                if (count < least || !state.spend(1))
                    return false;
                state.input = in + count;
                if ((follow == '\0' || *state.input == follow) && match(state, next))
                    return true;
                // Backing off stops at zero so the count cannot wrap.
                if (state.aborted || count == 0)
                    return false;
                --count;
            }
        }
        default:
            // The group number is the opcode minus kOpen; the rest of the pattern is matched
            // before the slot is set, so it is written only on success.
            if (op > kOpen && op <= kOpen + kMaxGroups) {
                if (!match(state, next))
                    return false;
                // The deepest (last) setting wins; earlier ones keep it.
                if (!groupStarts_[op - kOpen])
                    groupStarts_[op - kOpen] = in;
                return true;
            }
            if (op > kClose && op <= kClose + kMaxGroups) {
                if (!match(state, next))
                    return false;
                if (!groupEnds_[op - kClose])
                    groupEnds_[op - kClose] = in;
                return true;
            }
            return false; // not a node of ours
        }
        scan = next;
    }
    return false;
}

// How many times in a row the single-byte node matches at the input.
std::uint32_t CVXLRegex::repeat(MatchState& state, std::uint32_t node) const
{
    const char* in = state.input;
    const char* operand = state.operand(node);
    switch (state.op(node)) {
    case kAny:
        // Any byte but NUL, so the run is the rest of the text.
        return static_cast<std::uint32_t>(vxlStrLen(in));
    case kExactly: {
        std::uint32_t n = 0;
        // Only the operand's first byte repeats.
        while (in[n] == *operand && in[n] != '\0')
            ++n;
        return n;
    }
    case kAnyOf:
        // vxlSpan counts the leading bytes in the set, and vxlComplementSpan counts those outside
        // it.
        return static_cast<std::uint32_t>(vxlSpan(in, operand));
    case kAnyBut:
        return static_cast<std::uint32_t>(vxlComplementSpan(in, operand));
    default:
        return 0;
    }
}

int CVXLRegex::matches(const char* subject)
{
    return isCompiled() ? exec(subject) : 0;
}

int CVXLRegex::matches(const CVXLString& subject)
{
    return matches(subject.c_str());
}

int CVXLRegex::groupStart(int n) const
{
    // Unset or out-of-range groups give 0, the same as a group starting at offset 0.
    if (n < 0 || n >= kSlots || !groupStarts_[n] || !groupEnds_[n] || !subjectStart_)
        return 0;
    return static_cast<int>(groupStarts_[n] - subjectStart_);
}

int CVXLRegex::groupLength(int n) const
{
    if (n < 0 || n >= kSlots || !groupStarts_[n] || !groupEnds_[n] || groupEnds_[n] < groupStarts_[n])
        return 0;
    return static_cast<int>(groupEnds_[n] - groupStarts_[n]);
}

CVXLString CVXLRegex::group(int n, const CVXLString& subject) const
{
    if (!isCompiled())
        return CVXLString();
    // An unset group gives start 0 and length 0.
    return subject.substr(groupStart(n), static_cast<std::uint32_t>(groupLength(n)));
}

int vxlRegexMatch(const char* pattern, const char* subject)
{
    CVXLRegex regex;
    // A pattern that does not compile matches nothing.
    if (!regex.compile(pattern))
        return 0;
    return regex.exec(subject);
}

int vxlRegexMatch(const char* pattern, const CVXLString& subject)
{
    return vxlRegexMatch(pattern, subject.c_str());
}

CVXLString replaceAll(CVXLRegex& regex, const CVXLString& replacement, const CVXLString& subject)
{
    if (!regex.isCompiled())
        return subject;
    // Searching the subject rather than the growing result keeps every
    // inserted replacement out of later searches and '^' at the real start.
    const char* text = subject.c_str();
    CVXLString result;
    std::uint32_t done = 0;
    // For "b+", "X" and "abbcb": a match at 1 of length 2 appends "a" and "X" (done 3); a match at
    // 4 of length 1 appends "c" and "X" (done 5); nothing is left to append, giving "aXcX".
    while (regex.execFrom(text, subject.length(), done)) {
        const std::uint32_t at = static_cast<std::uint32_t>(regex.groupStart(0));
        const std::uint32_t length = static_cast<std::uint32_t>(regex.groupLength(0));
        // A zero-length match would leave done where it is and loop forever, so replacing stops
        // there.
        if (length == 0)
            break;
        result.appendBytes(text + done, at - done);
        result += replacement;
        done = at + length;
    }
    // With no replacement made, the subject is returned as it is, including when the first match
    // is empty.
    if (done == 0)
        return subject;
    result.appendBytes(text + done, subject.length() - done);
    return result;
}

CVXLString replaceAll(CVXLRegex& regex, const char* replacement, const char* subject)
{
    return replaceAll(regex, CVXLString(replacement), CVXLString(subject));
}

CVXLString vxlRegexReplaceAll(const char* pattern, const char* replacement, const CVXLString& subject)
{
    CVXLRegex regex;
    // The compile result is not checked: replaceAll returns the subject when the program is
    // missing.
    regex.compile(pattern);
    return replaceAll(regex, CVXLString(replacement), subject);
}
