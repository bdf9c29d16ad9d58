/*
 * Converts a Container to and from a flat byte layout with integers stored low byte first. The
 * layout is a header (global count, name, version, entry function and raw code) followed by the
 * function, case, switch, string and function-name tables, each prefixed by a 32-bit count. Writer
 * appends fields and hands its buffer out through take. Reader walks a borrowed buffer with a
 * cursor and keeps only its first error. parse reads into a scratch Container, then checks every
 * cross-reference between the tables and the code, and moves the result into the caller's object
 * only on full success.
 */
#include "tools/scenarioc/Container.h"

#include "tools/scenarioc/Opcodes.h"

namespace scenarioc {

namespace {

// Bytes per serialized record, matching what serialize writes: 4+2+2+2+1+1 for a function, 2+2 for
// a case and three u32 fields for a switch. parse uses these sizes to bound counts before resizing
// the tables.
constexpr std::size_t kFunctionRecordSize = 12;
constexpr std::size_t kCaseRecordSize = 4;
constexpr std::size_t kSwitchRecordSize = 12;

// Appends integers low byte first, so u16(0x1234) yields 0x34 then 0x12, and u32 is two such
// halves with the low half first.
class Writer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // A text is a u32 length that counts the trailing NUL, then the bytes, then the NUL: "ab"
    // becomes 03 00 00 00 61 62 00. An empty text therefore takes five bytes, the minimum that
    // parse relies on for its text-table counts.
    void text(const std::string& s)
    {
        u32(static_cast<std::uint32_t>(s.size() + 1));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        u8(0);
    }
    void raw(const std::vector<std::uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    // Moves the buffer out and leaves the Writer with no bytes; serialize calls it once, at the
    // very end.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Holds a reference to the input, so the vector must outlive the Reader. Every read first checks
// that enough bytes remain and returns false on failure without moving the cursor; the what label
// names the field in the error message.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes)
        : bytes_(bytes)
    {
    }

    bool u8(std::uint8_t& v, const char* what)
    {
        if (!need(1, what))
            return false;
        v = bytes_[pos_++];
        return true;
    }
    bool u16(std::uint16_t& v, const char* what)
    {
        if (!need(2, what))
            return false;
        v = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v, const char* what)
    {
        if (!need(4, what))
            return false;
        v = static_cast<std::uint32_t>(bytes_[pos_]) | static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8
            | static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16
            | static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // The length must cover at least the NUL and fit in the remaining bytes, and its last byte
    // must be zero; on success the cursor moves past the whole length, NUL included.
    bool text(std::string& s, const char* what)
    {
        std::uint32_t len = 0;
        if (!u32(len, what) || !need(len, what))
            return false;
        if (len == 0 || bytes_[pos_ + len - 1] != 0)
            return fail(what, "text without its terminating NUL");
        // Every byte before the terminating NUL, a NUL among them too, as the machine reads it.
        s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), len - 1);
        pos_ += len;
        return true;
    }
    // A count of records of the given size that must fit in the bytes left.
    bool count(std::uint32_t& n, std::size_t recordSize, const char* what)
    {
        if (!u32(n, what))
            return false;
        // Dividing the remaining bytes, rather than multiplying n, cannot overflow. With 20 bytes
        // left and 12-byte records, any n above 1 is refused, so a later resize is never driven by
        // a count the input cannot back.
        if (n > (bytes_.size() - pos_) / recordSize)
            return fail(what, "count larger than the bytes present");
        return true;
    }
    bool bytes(std::vector<std::uint8_t>& out, std::uint32_t n, const char* what)
    {
        if (!need(n, what))
            return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
            bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return true;
    }
    bool atEnd() const { return pos_ == bytes_.size(); }
    std::size_t position() const { return pos_; }
    // Only the first failure is stored, so the message names the earliest problem even when later
    // calls also fail. The byte offset is the cursor at the time of the call, not where the bad
    // field began.
    bool fail(const char* what, const std::string& why)
    {
        if (error_.empty())
            error_ = std::string(what) + ": " + why + " (at byte " + std::to_string(pos_) + ")";
        return false;
    }
    const std::string& error() const { return error_; }

private:
    // Compared as n against the remaining bytes rather than pos_ + n against the size, so a large
    // n cannot wrap around.
    bool need(std::size_t n, const char* what)
    {
        if (n > bytes_.size() - pos_)
            return fail(what, "truncated");
        return true;
    }

    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_ = 0;
    std::string error_;
};

} // namespace

// Writes the fields in exactly the order parse reads them. Counts and the code length are narrowed
// to 32 bits, and each function record ends with one zero pad byte to make twelve.
std::vector<std::uint8_t> Container::serialize() const
{
    Writer w;
    w.u16(globalCount);
    w.text(name);
    w.text(version);
    w.u16(entryFunction);
    w.u32(static_cast<std::uint32_t>(code.size()));
    w.raw(code);
    w.u32(static_cast<std::uint32_t>(functions.size()));
    for (const FunctionRecord& f : functions) {
        w.u32(f.nameIndex);
        w.u16(f.paramCount);
        w.u16(f.frameSize);
        w.u16(f.start);
        w.u8(f.screen);
        w.u8(0);
    }
    w.u32(static_cast<std::uint32_t>(cases.size()));
    for (const CaseRecord& c : cases) {
        // Stores the signed key's bit pattern, so a key of -1 is written as 0xFFFF and parse turns
        // it back into -1.
        w.u16(static_cast<std::uint16_t>(c.key));
        w.u16(c.target);
    }
    w.u32(static_cast<std::uint32_t>(switches.size()));
    for (const SwitchRecord& s : switches) {
        w.u32(s.defaultCase);
        w.u32(s.caseCount);
        w.u32(s.firstCase);
    }
    w.u32(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& s : strings)
        w.text(s);
    w.u32(static_cast<std::uint32_t>(functionNames.size()));
    for (const std::string& s : functionNames)
        w.text(s);
    return w.take();
}

// Everything is read into the local c, and out is assigned only at the end. On failure out stays
// as it was and error holds the Reader's first message; on success error is left untouched.
bool Container::parse(const std::vector<std::uint8_t>& bytes, Container& out, std::string& error)
{
    Reader r(bytes);
    Container c;
    std::uint32_t n = 0;
    // The && chain stops at the first failed read, which is why only one message is ever reported.
    bool ok = r.u16(c.globalCount, "global count") && r.text(c.name, "program name")
        && r.text(c.version, "version") && r.u16(c.entryFunction, "entry function") && r.u32(n, "code length")
        && r.bytes(c.code, n, "code");
    // Checked only after the code bytes are read, so an oversized code section must still be fully
    // present before it is refused.
    if (ok && c.code.size() > kMaxCodeLength)
        ok = r.fail("code", "longer than a jump can reach");

    // Each table is gated on ok, and the assignment inside the condition records a failed count.
    // The loop repeats ok && so that a failed record skips the rest of the table.
    if (ok && (ok = r.count(n, kFunctionRecordSize, "function table"))) {
        c.functions.resize(n);
        for (FunctionRecord& f : c.functions) {
            // The pad byte is read and discarded; its value is not checked.
            std::uint8_t pad = 0;
            ok = ok && r.u32(f.nameIndex, "function record") && r.u16(f.paramCount, "function record")
                && r.u16(f.frameSize, "function record") && r.u16(f.start, "function record")
                && r.u8(f.screen, "function record") && r.u8(pad, "function record");
        }
    }
    if (ok && (ok = r.count(n, kCaseRecordSize, "case table"))) {
        c.cases.resize(n);
        for (CaseRecord& k : c.cases) {
            std::uint16_t key = 0;
            ok = ok && r.u16(key, "case record") && r.u16(k.target, "case record");
            k.key = static_cast<std::int16_t>(key);
        }
    }
    if (ok && (ok = r.count(n, kSwitchRecordSize, "switch table"))) {
        c.switches.resize(n);
        for (SwitchRecord& s : c.switches) {
            ok = ok && r.u32(s.defaultCase, "switch record") && r.u32(s.caseCount, "switch record")
                && r.u32(s.firstCase, "switch record");
        }
    }
    // A text takes at least five bytes, which bounds the counts.
    if (ok && (ok = r.count(n, 5, "string table")) && n > kMaxTableTexts)
        ok = r.fail("string table", "more texts than an operand can index");
    // n here is the string-table count, so this block runs only when that count passed both the
    // byte bound and kMaxTableTexts.
    if (ok) {
        c.strings.resize(n);
        for (std::string& s : c.strings)
            ok = ok && r.text(s, "string constant");
    }
    if (ok && (ok = r.count(n, 5, "function name table")) && n > kMaxTableTexts)
        ok = r.fail("function name table", "more texts than a call can reach");
    if (ok) {
        c.functionNames.resize(n);
        for (std::string& s : c.functionNames)
            ok = ok && r.text(s, "function name");
    }
    // Trailing bytes are an error, so a valid container is consumed exactly.
    if (ok && !r.atEnd())
        ok = r.fail("container", "bytes after the function name table");

    // Cross-reference checks need every table, so they run only after the whole input has parsed.
    // Each loop stops at its first failure, and because the cursor is then at the end, these
    // messages report the input length as their byte.
    if (ok) {
        for (std::size_t i = 0; ok && i < c.functions.size(); ++i) {
            const FunctionRecord& f = c.functions[i];
            std::string where = "function " + std::to_string(i);
            // A frame must hold at least its parameters and at most 0x8000 slots, and the screen
            // flag must be exactly 0 or 1.
            if (f.nameIndex >= c.functionNames.size())
                ok = r.fail(where.c_str(), "name index out of range");
            else if (f.start >= c.code.size())
                ok = r.fail(where.c_str(), "start offset outside the code");
            else if (f.frameSize < f.paramCount || f.frameSize > 0x8000)
                ok = r.fail(where.c_str(), "frame size smaller than its parameters or too large");
            else if (f.screen > 1)
                ok = r.fail(where.c_str(), "screen flag not 0 or 1");
        }
        for (std::size_t i = 0; ok && i < c.cases.size(); ++i) {
            if (c.cases[i].target >= c.code.size())
                ok = r.fail(("case " + std::to_string(i)).c_str(), "target outside the code");
        }
        for (std::size_t i = 0; ok && i < c.switches.size(); ++i) {
            const SwitchRecord& s = c.switches[i];
            std::string where = "switch " + std::to_string(i);
            // Written with a subtraction so that firstCase + caseCount cannot overflow. With four
            // cases, firstCase 3 and caseCount 2 fail because 2 > 4 - 3, while firstCase 4 and
            // caseCount 0 pass as an empty range.
            if (s.firstCase > c.cases.size() || s.caseCount > c.cases.size() - s.firstCase)
                ok = r.fail(where.c_str(), "cases outside the case table");
            else if (s.defaultCase != kNoCase && s.defaultCase >= c.cases.size())
                ok = r.fail(where.c_str(), "default case outside the case table");
        }
        if (ok && c.entryFunction >= c.functions.size())
            ok = r.fail("entry function", "index out of range");
    }
    if (!ok) {
        error = r.error();
        return false;
    }
    out = std::move(c);
    return true;
}

// When the function index or its name index is out of range, returns a reference to a
// function-local static empty string, so the caller always receives a reference that stays valid.
const std::string& Container::functionName(std::size_t function) const
{
    static const std::string kNone;
    if (function >= functions.size() || functions[function].nameIndex >= functionNames.size())
        return kNone;
    return functionNames[functions[function].nameIndex];
}

} // namespace scenarioc
