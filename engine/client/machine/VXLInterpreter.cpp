/*
 * Executes scenario bytecode on three variant stacks. values_ holds operands and results. frames_
 * holds each call's return offset, variables and a two-slot trailer, and callDepths_ records the
 * value-stack height at each call entry so that frames can be unwound. call builds a frame and
 * sets pc_. runSlice decodes up to kSliceLength instructions and dispatches them to execute, which
 * suspends on a waiting built-in or a screen return. Every decoding or stack error goes through
 * fail. The outermost return, a halt or a failure leaves a completion kind and result for the host
 * to read.
 */
#include "engine/client/machine/VXLInterpreter.h"

#include "engine/client/machine/ScenarioOpcodes.h"
#include "engine/client/machine/VXLInterpreterHost.h"
#include "engine/client/machine/VXLScenarioProgram.h"

namespace {

// Slots of a frame above its variables: the frame size and the function index.
constexpr int kFrameTrailer = 2;

} // namespace

CVXLInterpreter::CVXLInterpreter(CVXLInterpreterHost* host)
    : host_(host)
    , values_(kValueStackCapacity)
    , frames_(kCallStackCapacity)
    , globals_(0)
    , callDepths_(kCallStackCapacity)
{
}

CVXLInterpreter::~CVXLInterpreter() = default;

void CVXLInterpreter::reset()
{
    // kNotRunning in pc_ marks that no run is in progress; call checks it to recognise an
    // outermost call.
    pc_ = kNotRunning;
    error_ = kResultSucceeded;
    completion_ = kCompletionNone;
    result_ = CVXLVariant();
    values_.clear();
    frames_.clear();
    callDepths_.clear();
    globals_.clear();
    // Globals are filled with empty variants up to the program's count.
    const std::uint32_t count = program_ ? program_->globalCount() : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        globals_.push(CVXLVariant());
}

CVXLVariant CVXLInterpreter::global(std::uint32_t index) const
{
    const CVXLVariant* value = globals_.item(index);
    return value ? *value : CVXLVariant();
}

bool CVXLInterpreter::setGlobal(std::uint32_t index, const CVXLVariant& value)
{
    // A write past the current count grows the table with empty values, up to kMaxGlobals.
    if (index >= kMaxGlobals)
        return false;
    while (globals_.count() <= index) {
        if (!globals_.push(CVXLVariant()))
            return false;
    }
    *globals_.item(index) = value;
    return true;
}

bool CVXLInterpreter::call(std::uint32_t function)
{
    const VXLFunctionRecord* f = program_ ? program_->function(function) : nullptr;
    // A missing function, or too few values for its parameters, fails the run before any frame is
    // pushed.
    if (!f || values_.count() < f->paramCount) {
        fail(kResultMachineBadProgram);
        return false;
    }
    // An outermost call starts a new run: the last run's error is not this one's.
    if (pc_ == kNotRunning) {
        completion_ = kCompletionNone;
        error_ = kResultSucceeded;
    }
    // The caller's pc_ becomes the return offset. An outermost call stores kNotRunning, which
    // doReturn takes as the end of the run.
    bool ok = frames_.push(CVXLVariant(pc_));
    // Parameters keep their push order: with paramCount 2, the value at(-2) becomes the first
    // variable and the one at(-1) the second.
    for (int i = f->paramCount; ok && i > 0; --i)
        ok = frames_.push(*values_.at(-i));
    ok = ok && values_.drop(f->paramCount)
        && callDepths_.push(CVXLVariant(static_cast<int>(values_.count())));
    for (std::uint32_t i = f->paramCount; ok && i < f->frameSize; ++i)
        ok = frames_.push(CVXLVariant(0));
    ok = ok && frames_.push(CVXLVariant(static_cast<int>(f->frameSize)))
        && frames_.push(CVXLVariant(static_cast<int>(function)));
    // A partly built frame needs no cleanup, because fail clears all three stacks.
    if (!ok) {
        fail(kResultMachineBadProgram);
        return false;
    }
    pc_ = f->start;
    return true;
}

CVXLInterpreter::SliceResult CVXLInterpreter::runSlice()
{
    bool suspend = false;
    for (int executed = 0; isRunning() && executed < kSliceLength; ++executed) {
        const std::uint32_t length = program_ ? program_->codeLength() : 0;
        // pc_ is checked before every instruction because jumps, returns and unwinds all set it.
        if (pc_ < 0 || static_cast<std::uint32_t>(pc_) >= length) {
            fail(kResultMachineBadProgram);
            break;
        }
        const std::uint8_t* code = program_->code();
        const std::uint8_t opcode = code[pc_];
        std::int32_t operand = 0;
        if (opcode & kOperandFlag) {
            // An operand needs two more bytes: at pc_ 5 the code must be at least 8 bytes long.
            if (static_cast<std::uint32_t>(pc_) + 3 > length) {
                fail(kResultMachineBadProgram);
                break;
            }
            // The operand is big-endian and signed: bytes 1 and 2 give 258, and bytes 255 and 254
            // give -2.
            operand = static_cast<std::int16_t>((code[pc_ + 1] << 8) | code[pc_ + 2]);
            pc_ += 3;
        } else {
            pc_ += 1;
        }
        if (!execute(opcode, operand, suspend)) {
            fail(kResultMachineBadProgram);
            break;
        }
        // A suspend returns at once, even mid-slice. If the same instruction also stopped the run,
        // the result is kSliceStopped.
        if (suspend)
            return isRunning() ? kSliceSuspended : kSliceStopped;
    }
    return isRunning() ? kSliceMore : kSliceStopped;
}

bool CVXLInterpreter::execute(std::uint8_t opcode, std::int32_t operand, bool& suspend)
{
    // The operand's raw 16 bits, so an operand of -1 names table entry 65535.
    const std::uint32_t index = static_cast<std::uint16_t>(operand);
    CVXLVariant value;
    CVXLVariant variable;
    switch (opcode) {
    case kOpNop:
        return true;
    case kOpPop:
        return values_.pop(value);
    case kOpAssign:
        // The value is on top and the variable number below it, so a program pushes the variable
        // number first.
        return values_.pop(value) && values_.pop(variable) && writeVariable(variable.toInt(), value);
    case kOpEq:
    case kOpNe:
    case kOpLt:
    case kOpGt:
    case kOpLe:
    case kOpGe:
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDiv:
    case kOpMod:
        return binary(opcode);
    case kOpNeg:
        if (!values_.pop(value))
            return false;
        // Negating through unsigned arithmetic wraps instead of overflowing on the smallest int.
        return values_.push(CVXLVariant(static_cast<int>(0u - static_cast<std::uint32_t>(value.toInt()))));
    case kOpNot:
        if (!values_.pop(value))
            return false;
        return values_.push(CVXLVariant(value.isFalse() ? 1 : 0));
    case kOpReturn:
        return doReturn();
    case kOpScreenReturn: {
        // The UI job is released first; suspend then waits for the continue event that its release
        // posts.
        if (host_)
            host_->releaseScreenJob();
        suspend = true;
        if (!doReturn())
            return false;
        FrameInfo caller {};
        // After the return, depth 0 is the caller. If the caller is a screen function, its next
        // wait posts the after-subflow resume.
        if (isRunning() && host_ && frameAt(0, caller)) {
            const VXLFunctionRecord* f = program_->function(caller.function);
            if (f && f->screen)
                host_->returnedIntoScreenFunction();
        }
        return true;
    }
    case kOpHalt:
        halt(CVXLVariant());
        return true;
    case kOpExit:
        if (!values_.pop(value))
            return false;
        halt(value);
        return true;
    case kOpPushVarNumber:
    case kOpPushNumber:
        // Both opcodes push the signed operand, so pushed numbers lie in -32768 to 32767.
        return values_.push(CVXLVariant(operand));
    case kOpPushVar:
        return readVariable(operand, value) && values_.push(value);
    case kOpPushString: {
        CVXLString text;
        return program_->stringAt(index, text) && values_.push(CVXLVariant(text));
    }
    case kOpSwitch:
    case kOpSwitchEvent:
        return doSwitch(index);
    case kOpCall:
    case kOpCallScreen:
        // call() stops the run itself when it cannot; that is not a decode error.
        call(index);
        return true;
    case kOpBuiltin: {
        if (!host_)
            return true;
        const int result = host_->callBuiltin(index);
        // A 0 suspends only if the built-in did not stop the run itself.
        if (result == 0 && isRunning())
            suspend = true;
        return true;
    }
    case kOpJump:
        return jump(operand);
    case kOpJumpFalse:
    case kOpJumpTrue:
        if (!values_.pop(value))
            return false;
        if (value.isTrue() == (opcode == kOpJumpTrue))
            return jump(operand);
        return true;
    case kOpAnd:
    case kOpOr: {
        // Short-circuit: when the top value already decides the result, it stays as the result and
        // control jumps. Otherwise it is popped and the right operand's code runs.
        CVXLVariant* top = values_.peek();
        if (!top)
            return false;
        if (top->isTrue() == (opcode == kOpOr))
            return jump(operand);
        return values_.pop(value);
    }
    default:
        // Undefined opcodes do nothing; their operand was skipped.
        return true;
    }
}

bool CVXLInterpreter::binary(std::uint8_t opcode)
{
    CVXLVariant right;
    CVXLVariant left;
    // The right operand is on top, so for 7 - 2 the program pushes 7 and then 2.
    if (!values_.pop(right) || !values_.pop(left))
        return false;
    switch (opcode) {
    case kOpEq:
        return values_.push(CVXLVariant(left == right ? 1 : 0));
    case kOpNe:
        return values_.push(CVXLVariant(left != right ? 1 : 0));
    case kOpLt:
        return values_.push(CVXLVariant(left < right ? 1 : 0));
    case kOpGt:
        return values_.push(CVXLVariant(left > right ? 1 : 0));
    case kOpLe:
        return values_.push(CVXLVariant(left <= right ? 1 : 0));
    case kOpGe:
        return values_.push(CVXLVariant(left >= right ? 1 : 0));
    case kOpAdd:
        return values_.push(left + right);
    case kOpSub:
        return values_.push(left - right);
    case kOpMul:
        return values_.push(left * right);
    case kOpDiv:
        return values_.push(left / right);
    default:
        return values_.push(left % right);
    }
}

CVXLVariant* CVXLInterpreter::frameVariable(std::int32_t variable)
{
    // at(-2) is the size slot in the current frame's trailer.
    const CVXLVariant* size = frames_.at(-2);
    if (!size || size->kind() != CVXLVariant::kInteger)
        return nullptr;
    const std::int32_t frameSize = size->toInt();
    // The frame's variables and its return offset must all be on the stack.
    if (variable < -frameSize || variable > -1
        || static_cast<std::int64_t>(frameSize) + kFrameTrailer + 1 > frames_.count())
        return nullptr;
    return frames_.at(variable - kFrameTrailer);
}

bool CVXLInterpreter::readVariable(std::int32_t variable, CVXLVariant& out)
{
    // Non-negative numbers name globals; negative numbers name slots of the current frame.
    if (variable >= 0) {
        // A global past the table reads as empty rather than failing.
        out = global(static_cast<std::uint32_t>(variable));
        return true;
    }
    CVXLVariant* slot = frameVariable(variable);
    if (!slot)
        return false;
    out = *slot;
    return true;
}

bool CVXLInterpreter::writeVariable(std::int32_t variable, const CVXLVariant& value)
{
    if (variable >= 0)
        return setGlobal(static_cast<std::uint32_t>(variable), value);
    CVXLVariant* slot = frameVariable(variable);
    if (!slot)
        return false;
    *slot = value;
    return true;
}

bool CVXLInterpreter::jump(std::int32_t target)
{
    // Only a target outside the code fails.
    if (target < 0 || static_cast<std::uint32_t>(target) >= program_->codeLength())
        return false;
    pc_ = target;
    return true;
}

bool CVXLInterpreter::doSwitch(std::uint32_t table)
{
    const VXLSwitchRecord* s = program_->switchRecord(table);
    CVXLVariant key;
    if (!s || !values_.pop(key))
        return false;
    // The key is compared as a 16-bit value, so a key of 65537 matches case 1.
    const std::int16_t wanted = static_cast<std::int16_t>(key.toInt());
    for (std::uint32_t i = 0; i < s->caseCount; ++i) {
        const VXLCaseRecord* c = program_->caseRecord(s->firstCase + i);
        if (!c)
            return false;
        if (c->key == wanted)
            return jump(c->target);
    }
    if (s->defaultCase != CVXLScenarioProgram::kNoCase) {
        const VXLCaseRecord* c = program_->caseRecord(s->defaultCase);
        return c && jump(c->target);
    }
    // With no match and no default, execution goes on with the next instruction.
    return true;
}

bool CVXLInterpreter::doReturn()
{
    CVXLVariant function;
    CVXLVariant size;
    CVXLVariant returnOffset;
    if (!frames_.pop(function) || !frames_.pop(size))
        return false;
    const std::int32_t frameSize = size.toInt();
    // The size is checked before anything is dropped, so a damaged trailer fails the run instead
    // of dropping an arbitrary count.
    if (size.kind() != CVXLVariant::kInteger || frameSize < 0
        || !frames_.drop(static_cast<std::uint32_t>(frameSize)) || !frames_.pop(returnOffset))
        return false;
    callDepths_.drop(1);
    pc_ = returnOffset.toInt();
    if (pc_ != kNotRunning)
        return true;
    // The outermost function returned: its result ends the run (empty when
    // it left nothing).
    CVXLVariant value;
    values_.pop(value);
    values_.clear();
    frames_.clear();
    callDepths_.clear();
    finishRun(kCompletionReturned, value);
    return true;
}

void CVXLInterpreter::halt(const CVXLVariant& exitValue)
{
    values_.clear();
    frames_.clear();
    callDepths_.clear();
    pc_ = kNotRunning;
    // UI jobs are unwound on every halt, including one that comes from fail.
    if (host_)
        host_->unwindScreenJobs();
    finishRun(kCompletionHalted, exitValue);
}

void CVXLInterpreter::fail(std::int32_t error)
{
    halt(CVXLVariant());
    // Set after halt so that they replace the kCompletionHalted it recorded.
    error_ = error;
    completion_ = kCompletionFailed;
}

void CVXLInterpreter::finishRun(VXLCompletionKind kind, const CVXLVariant& value)
{
    completion_ = kind;
    result_ = value;
}

bool CVXLInterpreter::frameAt(std::uint32_t depth, FrameInfo& out) const
{
    // Walks frames from the top, with depth 0 as the current frame. Each trailer's size locates
    // that frame's return offset, and the caller's trailer lies just below it.
    int top = -1;
    for (std::uint32_t d = 0;; ++d) {
        const CVXLVariant* function = frames_.at(top);
        const CVXLVariant* size = frames_.at(top - 1);
        if (!function || !size || size->toInt() < 0)
            return false;
        // With top -1 and frame size 3, the return offset is at -6 and the caller's function slot
        // at -7.
        const std::int64_t returnAt = static_cast<std::int64_t>(top) - kFrameTrailer - size->toInt();
        if (returnAt < -static_cast<std::int64_t>(frames_.count()))
            return false;
        const CVXLVariant* returnOffset = frames_.at(static_cast<int>(returnAt));
        if (d == depth) {
            out.function = static_cast<std::uint32_t>(function->toInt());
            out.returnOffset = returnOffset->toInt();
            out.top = top;
            return true;
        }
        top = static_cast<int>(returnAt) - 1;
    }
}

bool CVXLInterpreter::unwindFrames(std::uint32_t depth, std::int32_t pc)
{
    FrameInfo frame {};
    if (!frameAt(depth, frame))
        return false;
    // Drops every slot above the target frame's trailer, making it the current frame; with top -7,
    // six slots go.
    frames_.drop(static_cast<std::uint32_t>(-(frame.top + 1)));
    if (depth > 0) {
        // at(-depth) is the value-stack height when the oldest dropped call was entered; values
        // above that height are dropped.
        const CVXLVariant* count = callDepths_.at(-static_cast<int>(depth));
        if (count && count->toInt() >= 0 && static_cast<std::uint32_t>(count->toInt()) < values_.count())
            values_.drop(values_.count() - static_cast<std::uint32_t>(count->toInt()));
        callDepths_.drop(depth);
    }
    pc_ = pc;
    return true;
}
