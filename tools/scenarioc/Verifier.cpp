/*
 * Checks a parsed Container's bytecode without running it. Checker first decodes the whole code in
 * order to learn where instructions begin, then checks that function starts and case targets fall
 * on those boundaries. For each function it then checks every operand and follows every control
 * path while tracking the value-stack depth. Problems are collected as Issues instead of stopping
 * the check, and are returned sorted by code offset.
 */
#include "tools/scenarioc/Verifier.h"

#include "tools/scenarioc/Builtins.h"
#include "tools/scenarioc/Opcodes.h"

#include <algorithm>
#include <map>
#include <set>

namespace scenarioc {

// Returns false for an offset past the end, or for an operand cut off by the end of the code.
// Operands are two bytes stored high byte first, unlike the container's integers, and are read as
// signed: bytes 0xFF 0xFE give -2.
bool decodeInstruction(const std::vector<std::uint8_t>& code, std::uint32_t offset, Instruction& out)
{
    if (offset >= code.size())
        return false;
    out.offset = offset;
    out.op = code[offset];
    out.operand = 0;
    out.size = 1;
    if (hasOperand(out.op)) {
        if (code.size() - offset < 3)
            return false;
        out.operand
            = static_cast<std::int16_t>(static_cast<std::uint16_t>(code[offset + 1] << 8 | code[offset + 2]));
        out.size = 3;
    }
    return true;
}

namespace {

bool isDefinedOpcode(std::uint8_t op)
{
    // Defined opcodes are the values up to kOpExit and those from kOpPushVarNumber through kOpOr.
    // Anything else that reaches the default branch of checkOperands is reported as undefined.
    return op <= kOpExit || (op >= kOpPushVarNumber && op <= kOpOr);
}

bool isJump(std::uint8_t op)
{
    return op >= kOpJump && op <= kOpOr;
}

class Checker {
public:
    explicit Checker(const Container& p)
        : p_(p)
    {
    }

    std::vector<Issue> run()
    {
        // decodeAll must run first, since boundaries_ feeds every later check.
        decodeAll();
        checkTables();
        for (std::size_t f = 0; f < p_.functions.size(); ++f)
            checkFunction(f);
        std::sort(issues_.begin(), issues_.end(),
            [](const Issue& a, const Issue& b) { return a.offset < b.offset; });
        return std::move(issues_);
    }

private:
    void report(std::uint32_t offset, std::string message)
    {
        issues_.push_back({offset, std::move(message)});
    }

    void decodeAll()
    {
        // Records each instruction start. On a truncated operand it reports once and stops, so
        // bytes after that point have no boundaries and anything targeting them is flagged.
        std::uint32_t at = 0;
        while (at < p_.code.size()) {
            Instruction in;
            if (!decodeInstruction(p_.code, at, in)) {
                report(at, "operand runs past the end of the code");
                break;
            }
            boundaries_.insert(at);
            at += in.size;
        }
    }

    bool onBoundary(std::uint32_t target) const { return boundaries_.count(target) != 0; }

    // The code of a function runs from its start to the next function's start.
    std::uint32_t functionEnd(std::uint32_t start) const
    {
        // The end is the smallest start above this one, or the code size when there is none. For
        // example, with starts 0, 40 and 10, the function at 0 covers offsets 0 to 9.
        std::uint32_t end = static_cast<std::uint32_t>(p_.code.size());
        for (const FunctionRecord& f : p_.functions) {
            if (f.start > start && f.start < end)
                end = f.start;
        }
        return end;
    }

    void checkTables()
    {
        for (std::size_t i = 0; i < p_.functions.size(); ++i) {
            if (!onBoundary(p_.functions[i].start))
                report(
                    p_.functions[i].start, "function " + std::to_string(i) + " starts inside an instruction");
        }
        for (std::size_t i = 0; i < p_.cases.size(); ++i) {
            // A table entry: the listing shows it in its header, as no instruction lies there.
            if (!onBoundary(p_.cases[i].target))
                report(kNoOffset,
                    "case record " + std::to_string(i) + " targets " + std::to_string(p_.cases[i].target)
                        + ", inside an instruction");
        }
    }

    void checkOperands(
        const Instruction& in, const FunctionRecord& fn, std::uint32_t begin, std::uint32_t end)
    {
        // begin and end bound the function being checked, so jump and case targets must stay
        // inside it.
        auto where = [&](std::uint32_t target) { return target >= begin && target < end; };
        switch (in.op) {
        case kOpPushVarNumber:
        case kOpPushVar:
            // Negative operands name frame slots and must lie within -1 to -frameSize: with a
            // frame of 3, -3 passes and -4 is reported. Non-negative operands are globals and must
            // be below globalCount.
            if (in.operand < 0 && -in.operand > fn.frameSize)
                report(in.offset,
                    "variable " + std::to_string(in.operand) + " outside the frame of "
                        + std::to_string(fn.frameSize));
            else if (in.operand >= 0 && in.operand >= p_.globalCount)
                report(in.offset,
                    "global " + std::to_string(in.operand) + " beyond the declared "
                        + std::to_string(p_.globalCount));
            break;
        case kOpPushString:
            if (in.index() >= p_.strings.size())
                report(in.offset, "string constant " + std::to_string(in.index()) + " out of range");
            break;
        case kOpSwitch:
        case kOpSwitchEvent:
            if (in.index() >= p_.switches.size()) {
                report(in.offset, "switch table " + std::to_string(in.index()) + " out of range");
            } else {
                const SwitchRecord& s = p_.switches[in.index()];
                for (std::uint32_t c = 0; c < s.caseCount; ++c) {
                    // parse has already range-checked the case indexes, so reading the case table
                    // here stays in bounds.
                    if (!where(p_.cases[s.firstCase + c].target))
                        report(in.offset,
                            "case " + std::to_string(p_.cases[s.firstCase + c].key)
                                + " jumps out of its function");
                }
                if (s.defaultCase != kNoCase && !where(p_.cases[s.defaultCase].target))
                    report(in.offset, "default case jumps out of its function");
            }
            break;
        case kOpCall:
        case kOpCallScreen:
            if (in.index() >= p_.functions.size())
                report(in.offset, "function " + std::to_string(in.index()) + " out of range");
            else if ((p_.functions[in.index()].screen != 0) != (in.op == kOpCallScreen))
                report(in.offset,
                    "call opcode does not match the screen flag of " + p_.functionName(in.index()));
            break;
        case kOpBuiltin:
            if (builtinByIndex(in.index()) == nullptr)
                report(in.offset, "built-in " + std::to_string(in.index()) + " out of range");
            break;
        default:
            if (isJump(in.op)) {
                // A target must first be an instruction start inside the code, and only then is
                // its function range checked, so a target off a boundary gets only the first
                // message.
                if (in.operand < 0 || static_cast<std::uint32_t>(in.operand) >= p_.code.size()
                    || !onBoundary(static_cast<std::uint32_t>(in.operand)))
                    report(in.offset, "jump target " + std::to_string(in.operand) + " is not an instruction");
                else if (!where(static_cast<std::uint32_t>(in.operand)))
                    report(in.offset, "jump target " + std::to_string(in.operand) + " outside its function");
            } else if (!isDefinedOpcode(in.op)) {
                report(in.offset, "undefined opcode " + std::to_string(in.op));
            }
        }
    }

    // Follows every path through one function with the value-stack depth.
    void checkFunction(std::size_t index)
    {
        const FunctionRecord& fn = p_.functions[index];
        const std::uint32_t begin = fn.start;
        const std::uint32_t end = functionEnd(begin);
        // This linear pass reports operand problems once per instruction, whether or not the path
        // walk below ever reaches that instruction.
        for (std::uint32_t at = begin; at < end;) {
            Instruction in;
            if (!decodeInstruction(p_.code, at, in))
                break;
            checkOperands(in, fn, begin, end);
            at += in.size;
        }

        // depthAt holds the first depth seen at each offset. A later arrival with a different
        // depth is reported at that offset and not explored again, which guarantees the walk ends.
        std::map<std::uint32_t, int> depthAt;
        std::vector<std::pair<std::uint32_t, int>> work {{begin, 0}};
        auto reach = [&](std::uint32_t target, int depth) {
            // Targets outside the function or off a boundary are dropped silently here, since
            // checkOperands already reported them.
            if (target < begin || target >= end || !onBoundary(target))
                return; // reported with the operands
            auto [it, fresh] = depthAt.emplace(target, depth);
            if (fresh)
                work.emplace_back(target, depth);
            else if (it->second != depth)
                report(target,
                    "reached with stack depths " + std::to_string(it->second) + " and "
                        + std::to_string(depth));
        };
        depthAt[begin] = 0;
        // Each underflowing offset is reported once, even if several paths reach it.
        std::set<std::uint32_t> underflows;
        while (!work.empty()) {
            auto [at, depth] = work.back();
            work.pop_back();
            Instruction in;
            if (!decodeInstruction(p_.code, at, in))
                continue;
            const std::uint32_t next = at + in.size;
            // need is how many values must already be on the stack, and effect is the net change
            // once the instruction runs. A binary operator, for example, needs 2 and leaves one,
            // so its effect is -1.
            int need = 0;
            int effect = 0;
            bool fallsThrough = true;
            std::vector<std::uint32_t> targets;
            switch (in.op) {
            case kOpPop:
                need = 1;
                effect = -1;
                break;
            case kOpAssign:
                need = 2;
                effect = -2;
                break;
            case kOpNeg:
            case kOpNot:
                need = 1;
                break;
            case kOpReturn:
            case kOpScreenReturn:
                need = 1;
                fallsThrough = false;
                break;
            case kOpHalt:
                fallsThrough = false;
                break;
            case kOpExit:
                need = 1;
                fallsThrough = false;
                break;
            case kOpPushVarNumber:
            case kOpPushVar:
            case kOpPushNumber:
            case kOpPushString:
                effect = 1;
                break;
            case kOpSwitch:
            case kOpSwitchEvent:
                // The selector is popped, and each case target is reached with the depth minus
                // one. With a default case control never falls through; without one it continues
                // after the switch.
                need = 1;
                effect = -1;
                if (in.index() < p_.switches.size()) {
                    const SwitchRecord& s = p_.switches[in.index()];
                    for (std::uint32_t c = 0; c < s.caseCount; ++c)
                        targets.push_back(p_.cases[s.firstCase + c].target);
                    if (s.defaultCase != kNoCase) {
                        targets.push_back(p_.cases[s.defaultCase].target);
                        fallsThrough = false;
                    }
                }
                break;
            case kOpCall:
            case kOpCallScreen:
                if (in.index() < p_.functions.size()) {
                    // A call pops its parameters and pushes one result, so three parameters give
                    // need 3 and effect -2. An out-of-range function leaves both at zero, since it
                    // was already reported.
                    need = p_.functions[in.index()].paramCount;
                    effect = 1 - need;
                }
                break;
            case kOpBuiltin:
                if (const Builtin* b = builtinByIndex(in.index())) {
                    if (b->argCount == kVariableArgs) {
                        // The count must be the constant pushed just before the call.
                        Instruction count;
                        // The count must come from a kOpPushNumber that ends exactly here, three
                        // bytes back. With pushes of a, b and then 2, need is 3 because the count
                        // value itself is popped too. Without such a constant the path is reported
                        // and abandoned.
                        const bool known = at >= 3 && onBoundary(at - 3)
                            && decodeInstruction(p_.code, at - 3, count) && count.op == kOpPushNumber
                            && count.operand >= 0;
                        if (!known) {
                            report(at, std::string(b->name) + " without a constant count before it");
                            continue;
                        }
                        need = count.operand + 1;
                    } else {
                        need = b->argCount;
                    }
                    effect = (b->pushesResult ? 1 : 0) - need;
                }
                break;
            case kOpJump:
                fallsThrough = false;
                targets.push_back(static_cast<std::uint32_t>(in.operand));
                break;
            case kOpJumpFalse:
            case kOpJumpTrue:
                need = 1;
                effect = -1;
                targets.push_back(static_cast<std::uint32_t>(in.operand));
                break;
            case kOpAnd:
            case kOpOr:
                // The jump leaves the tested value; going on pops it.
                need = 1;
                effect = -1;
                // With depth 0 the jump is not followed, and the underflow check below reports the
                // instruction.
                if (depth >= 1)
                    reach(static_cast<std::uint32_t>(in.operand), depth);
                break;
            default:
                // Opcodes with no case of their own, undefined ones included, are taken to pop
                // nothing, push nothing and fall through.
                if (in.op >= kOpEq && in.op <= kOpMod) {
                    need = 2;
                    effect = -1;
                }
            }
            // An underflow ends the path at this instruction, so its successors are not reached
            // from here.
            if (depth < need) {
                if (underflows.insert(at).second)
                    report(at,
                        "pops " + std::to_string(need) + " values with " + std::to_string(depth)
                            + " on the stack");
                continue;
            }
            // The machine leaves the whole stack to the caller, which takes only the top.
            if ((in.op == kOpReturn || in.op == kOpScreenReturn) && depth > 1)
                report(at,
                    "returns with " + std::to_string(depth)
                        + " values on the stack; the caller takes exactly one");
            for (std::uint32_t t : targets)
                reach(t, depth + effect);
            if (fallsThrough) {
                // Falling past the function's end is reported instead of following control into
                // the next function's code.
                if (next >= end)
                    report(at, "runs off the end of " + p_.functionName(index));
                else
                    reach(next, depth + effect);
            }
        }
    }

    const Container& p_;
    std::set<std::uint32_t> boundaries_;
    std::vector<Issue> issues_;
};

} // namespace

std::vector<Issue> Verifier::verify(const Container& program)
{
    return Checker(program).run();
}

} // namespace scenarioc
