/*
 * Parses a scenario program container into tables the object owns. A bounds-checked little-endian
 * Reader walks the bytes: load reads the header and the code, readTables reads the five tables in
 * order, and checkReferences then checks every index one table makes into another. Every failure
 * goes through fail, which empties the program and records a reason, so a program is either fully
 * loaded or empty. A loaded program always has at least one function and non-empty code, because
 * the entry index must name a function and each function must start inside the code. The accessors
 * range-check their index and return null, false or an empty string when it is out of range.
 */
#include "engine/client/machine/VXLScenarioProgram.h"

// Reads little-endian fields from a byte range; every read is checked against
// the bytes left.
class CVXLScenarioProgram::Reader {
public:
    Reader(const std::uint8_t* bytes, std::uint32_t size)
        : bytes_(bytes)
        , size_(size)
    {
    }

    std::uint32_t left() const { return size_ - position_; }
    bool atEnd() const { return position_ == size_; }

    bool u8(std::uint8_t& out)
    {
        if (left() < 1)
            return false;
        out = bytes_[position_++];
        return true;
    }
    bool u16(std::uint16_t& out)
    {
        if (left() < 2)
            return false;
        // Low byte first: the bytes 0x34, 0x12 give 0x1234.
        out = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
        position_ += 2;
        return true;
    }
    bool u32(std::uint32_t& out)
    {
        if (left() < 4)
            return false;
        out = static_cast<std::uint32_t>(bytes_[position_])
            | (static_cast<std::uint32_t>(bytes_[position_ + 1]) << 8)
            | (static_cast<std::uint32_t>(bytes_[position_ + 2]) << 16)
            | (static_cast<std::uint32_t>(bytes_[position_ + 3]) << 24);
        position_ += 4;
        return true;
    }
    // Returns a pointer into the caller's bytes and moves past them; null, with the position
    // unchanged, when fewer than n bytes are left.
    const std::uint8_t* take(std::uint32_t n)
    {
        if (left() < n)
            return nullptr;
        const std::uint8_t* at = bytes_ + position_;
        position_ += n;
        return at;
    }
    // A count of records that must all fit in the bytes left.
    bool count(std::uint32_t& out, std::uint32_t recordSize)
    {
        // Dividing instead of multiplying cannot overflow. With 100 bytes left and 12-byte
        // records, at most 8 are accepted, so a huge count is refused before any record is read.
        return u32(out) && out <= left() / recordSize;
    }
    // A length word L >= 1, then L bytes whose last is the NUL.
    bool text(CVXLString& out)
    {
        std::uint32_t length = 0;
        // An L of 0 is refused because even an empty text carries its NUL.
        if (!u32(length) || length == 0)
            return false;
        const std::uint8_t* at = take(length);
        // The bytes are consumed before the NUL check, so a refused text leaves the reader past
        // it; every caller gives up on failure.
        if (!at || at[length - 1] != 0)
            return false;
        out.clear();
        // L = 4 with the bytes 'a', 'b', 'c', 0 yields the three-byte string "abc", with the NUL
        // dropped.
        out.appendBytes(at, length - 1);
        return out.length() == length - 1;
    }

private:
    const std::uint8_t* bytes_;
    std::uint32_t size_;
    std::uint32_t position_ = 0;
};

CVXLScenarioProgram::CVXLScenarioProgram()
    : functions_(sizeof(VXLFunctionRecord), 0)
    , cases_(sizeof(VXLCaseRecord), 0)
    , switches_(sizeof(VXLSwitchRecord), 0)
{
}

CVXLScenarioProgram::~CVXLScenarioProgram() = default;

// Leaves error_ alone: load clears it before reading, and fail sets it after resetting so that the
// reason survives.
void CVXLScenarioProgram::reset()
{
    loaded_ = false;
    globalCount_ = 0;
    name_.clear();
    version_.clear();
    entryFunction_ = 0;
    code_.clear();
    functions_.clear();
    cases_.clear();
    switches_.clear();
    strings_.clear();
    functionNames_.clear();
}

// Returns false so that each caller can fail and return in one statement.
bool CVXLScenarioProgram::fail(const char* what)
{
    reset();
    error_ = what;
    return false;
}

bool CVXLScenarioProgram::load(const std::uint8_t* bytes, std::uint32_t size)
{
    reset();
    error_.clear();
    if (!bytes)
        return fail("no container");
    Reader reader(bytes, size);
    std::uint32_t codeLength = 0;
    const std::uint8_t* code = nullptr;
    if (!reader.u16(globalCount_) || !reader.text(name_) || !reader.text(version_)
        || !reader.u16(entryFunction_))
        return fail("truncated header");
    // take succeeds only when codeLength bytes are really present, so the limit check below runs
    // on a length that the data backs.
    if (!reader.u32(codeLength) || !(code = reader.take(codeLength)))
        return fail("truncated code");
    if (codeLength > kMaxCodeLength)
        return fail("code longer than a jump can reach");
    // An empty code section passes here but never loads, because checkReferences refuses any
    // function that starts at or past a code length of 0.
    if (codeLength > 0 && !code_.append(code, codeLength))
        return fail("out of memory");
    if (!readTables(reader) || !checkReferences())
        return false;
    loaded_ = true;
    return true;
}

bool CVXLScenarioProgram::readTables(Reader& reader)
{
    std::uint32_t n = 0;
    if (!reader.count(n, kFunctionRecordSize))
        return fail("truncated function table");
    for (std::uint32_t i = 0; i < n; ++i) {
        // Reads 4+2+2+2+1+1 = 12 bytes, matching the kFunctionRecordSize that count used to bound
        // n; the last byte is discarded.
        VXLFunctionRecord record {};
        std::uint8_t padding = 0;
        if (!reader.u32(record.nameIndex) || !reader.u16(record.paramCount) || !reader.u16(record.frameSize)
            || !reader.u16(record.start) || !reader.u8(record.screen) || !reader.u8(padding))
            return fail("truncated function table");
        if (!functions_.append(&record))
            return fail("out of memory");
    }
    if (!reader.count(n, kCaseRecordSize))
        return fail("truncated case table");
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t key = 0;
        VXLCaseRecord record {};
        if (!reader.u16(key) || !reader.u16(record.target))
            return fail("truncated case table");
        // The key is stored unsigned and reinterpreted, so 0xFFFF becomes -1.
        record.key = static_cast<std::int16_t>(key);
        if (!cases_.append(&record))
            return fail("out of memory");
    }
    if (!reader.count(n, kSwitchRecordSize))
        return fail("truncated switch table");
    for (std::uint32_t i = 0; i < n; ++i) {
        VXLSwitchRecord record {};
        if (!reader.u32(record.defaultCase) || !reader.u32(record.caseCount) || !reader.u32(record.firstCase))
            return fail("truncated switch table");
        if (!switches_.append(&record))
            return fail("out of memory");
    }
    CVXLString text;
    // Bounds the count by the smallest possible text, a length word plus its NUL: 50 bytes left
    // allow at most 10 texts.
    if (!reader.count(n, kMinTextSize))
        return fail("truncated string table");
    if (n > kMaxTableTexts)
        return fail("string table longer than an operand can index");
    if (!strings_.reserve(n))
        return fail("out of memory");
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!reader.text(text))
            return fail("malformed string constant");
        if (!strings_.insertAt(text, -1))
            return fail("out of memory");
    }
    if (!reader.count(n, kMinTextSize))
        return fail("truncated function name table");
    if (n > kMaxTableTexts)
        return fail("function name table longer than a call can reach");
    if (!functionNames_.reserve(n))
        return fail("out of memory");
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!reader.text(text))
            return fail("malformed function name");
        if (!functionNames_.insertAt(text, -1))
            return fail("out of memory");
    }
    // Trailing bytes make the container malformed even when every table read cleanly.
    if (!reader.atEnd())
        return fail("bytes after the function name table");
    return true;
}

bool CVXLScenarioProgram::checkReferences()
{
    const std::uint32_t codeLength = code_.length();
    for (std::uint32_t i = 0; i < functionCount(); ++i) {
        const VXLFunctionRecord* f = function(i);
        if (f->nameIndex >= functionNames_.count())
            return fail("function name index out of range");
        // start must lie inside the code; with an empty code every function fails here.
        if (f->start >= codeLength)
            return fail("function starts outside the code");
        // frameSize counts the parameters plus the locals, so it is never below paramCount.
        if (f->frameSize < f->paramCount)
            return fail("function frame smaller than its parameters");
        if (f->screen > 1)
            return fail("function screen flag not 0 or 1");
    }
    for (std::uint32_t i = 0; i < caseCount(); ++i) {
        if (caseRecord(i)->target >= codeLength)
            return fail("case target outside the code");
    }
    const std::uint32_t cases = caseCount();
    for (std::uint32_t i = 0; i < switchCount(); ++i) {
        const VXLSwitchRecord* s = switchRecord(i);
        // Written as two comparisons so that firstCase + caseCount cannot overflow. With 10 cases,
        // firstCase 8 allows a caseCount of up to 2, and 3 is refused.
        if (s->firstCase > cases || s->caseCount > cases - s->firstCase)
            return fail("switch cases outside the case table");
        // kNoCase marks a switch without a default and skips the range check.
        if (s->defaultCase != kNoCase && s->defaultCase >= cases)
            return fail("switch default outside the case table");
    }
    // Also refuses a program with no functions at all.
    if (entryFunction_ >= functionCount())
        return fail("entry function out of range");
    return true;
}

const VXLFunctionRecord* CVXLScenarioProgram::function(std::uint32_t index) const
{
    if (index >= functions_.count())
        return nullptr;
    return static_cast<const VXLFunctionRecord*>(functions_.at(static_cast<int>(index)));
}

CVXLString CVXLScenarioProgram::functionName(std::uint32_t index) const
{
    const VXLFunctionRecord* f = function(index);
    // nameIndex was range-checked at load, so only an out-of-range function index gives the empty
    // string.
    return f ? functionNames_.at(static_cast<int>(f->nameIndex)) : CVXLString();
}

const VXLCaseRecord* CVXLScenarioProgram::caseRecord(std::uint32_t index) const
{
    if (index >= cases_.count())
        return nullptr;
    return static_cast<const VXLCaseRecord*>(cases_.at(static_cast<int>(index)));
}

const VXLSwitchRecord* CVXLScenarioProgram::switchRecord(std::uint32_t index) const
{
    if (index >= switches_.count())
        return nullptr;
    return static_cast<const VXLSwitchRecord*>(switches_.at(static_cast<int>(index)));
}

bool CVXLScenarioProgram::stringAt(std::uint32_t index, CVXLString& out) const
{
    if (index >= strings_.count())
        return false;
    out = strings_.at(static_cast<int>(index));
    return true;
}
