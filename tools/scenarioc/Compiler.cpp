/*
 * Compiles a set of scenario sources into one Container of bytecode and tables. Compiler::compile
 * tokenizes every source and notes all constant names first, then a Unit parses each source in
 * order by recursive descent, appending code straight into one buffer. Call targets, string
 * operands, frame slots and break jumps cannot be known when their instruction is emitted. They
 * are written as zero operands and recorded, then patched at the end of the function, the
 * construct or the whole program. finish() numbers the functions, patches calls and strings, lays
 * out the switch tables and runs the Verifier. Every error is thrown as a CompileError and turned
 * into "file:line: message" by compile.
 */
#include "tools/scenarioc/Compiler.h"

#include "tools/scenarioc/Builtins.h"
#include "tools/scenarioc/Lexer.h"
#include "tools/scenarioc/Opcodes.h"
#include "tools/scenarioc/Verifier.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace scenarioc {

namespace {

// The largest value a two-byte operand holds; tables addressed by an operand may have at most
// kMaxIndex + 1 entries.
constexpr int kMaxIndex = 0xFFFF;
// Statements and operands are compiled by recursion; deeper nesting in a hostile
// source would run the compiler out of stack.
constexpr int kMaxNesting = 200;
// A frame variable is a negative operand, -1 down to -32768.
constexpr std::size_t kMaxFrameSize = 0x8000;

// Thrown by fail() and caught only in Compiler::compile; an empty file gives a message with no
// location.
struct CompileError {
    std::string file;
    int line;
    std::string message;
};

// index stays -1 until assignIndexes gives it a place, unless the source names one. The record is
// filled while the function compiles, and its nameIndex is filled in finish().
struct FunctionInfo {
    std::string name;
    int index = -1;
    bool screen = false;
    std::vector<std::string> params;
    std::string file;
    int line = 0;
    FunctionRecord record;
};

// A named number: it compiles to exactly what the number would.
struct Constant {
    int value;
    std::string file;
    int line;
};

// The placeholder is emitted as kOpCall with operand 0. finish() checks argCount against the
// callee's parameters, rewrites the opcode for screen callees, and writes the callee's index.
struct CallFixup {
    std::uint32_t at; // the opcode byte
    std::string callee;
    std::size_t argCount;
    std::string file;
    int line;
};

// A table collected while its switch or wait compiles; each case pairs a key with the code offset
// of its body. defaultTarget counts only when hasDefault is set.
struct SwitchInfo {
    std::vector<CaseRecord> cases;
    bool hasDefault = false;
    std::uint16_t defaultTarget = 0;
};

// Where break and continue go: a switch takes break, a wait takes both.
struct Construct {
    // waitStart is the offset of the wait's @wait_for_next_event call; continue and the end of
    // each wait case jump back there.
    bool isWait;
    std::uint32_t waitStart;
    std::vector<std::uint32_t> breaks; // operand positions to patch with the end
};

// State that spans all sources (globals, constants, functions, code, fixups, tables) lives for the
// whole compile. function() resets locals_, localFixups_ and globalUses_ for each function.
class Unit {
public:
    // Notes every constant of a file before anything is compiled, so that a use
    // ahead of its definition can say where the definition is.
    void noteConstants(const std::string& file, const std::vector<Token>& tokens)
    {
        // Scans raw token pairs without parsing. emplace keeps the first "file:line" of a name,
        // and emitVariable uses it only when the name is not yet a defined constant.
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].kind == Token::kIdent && tokens[i].text == "const"
                && tokens[i + 1].kind == Token::kIdent)
                declaredConstants_.emplace(
                    tokens[i + 1].text, file + ":" + std::to_string(tokens[i + 1].line));
        }
    }

    // Keeps a pointer to tokens, so the vector must outlive parsing. compile keeps every source's
    // tokens until finish() returns, and finish reads the last source's tokens for one error.
    void declarations(const std::string& file, const std::vector<Token>& tokens)
    {
        file_ = file;
        toks_ = &tokens;
        pos_ = 0;
        while (peek().kind != Token::kEnd)
            declaration();
    }

    // The order matters: indexes must exist before the function records are laid out and the calls
    // are patched, and the Verifier runs on the finished container.
    Container finish()
    {
        assignIndexes();
        // patchHere and putOperand keep only 16 bits, so this check is what stops code whose
        // offsets an operand cannot reach.
        if (code_.size() > kMaxCodeLength)
            fail("", 0,
                "the program's code is " + std::to_string(code_.size()) + " bytes; at most "
                    + std::to_string(kMaxCodeLength) + " can be addressed");
        if (switches_.size() > kMaxIndex + 1u)
            fail("", 0, "more switch tables than an operand can index");

        Container c;
        c.globalCount = static_cast<std::uint16_t>(globals_.size());
        c.name = programName_;
        c.version = version_;
        c.code = code_;

        // byIndex_ is in index order, so each name's position in functionNames equals its
        // function's index.
        for (const FunctionInfo* f : byIndex_) {
            FunctionRecord r = f->record;
            r.nameIndex = static_cast<std::uint32_t>(c.functionNames.size());
            c.functionNames.push_back(f->name);
            c.functions.push_back(r);
        }
        // Without an entry declaration, function 0 is the entry, and a program with no functions
        // is refused.
        if (entryName_.empty()) {
            // Named at the end of the last source, where a function was missing.
            if (byIndex_.empty())
                fail(file_, toks_ ? toks_->back().line : 0,
                    "the program defines no function; a run calls function 0");
            c.entryFunction = 0;
        } else {
            const FunctionInfo* e = lookupFunction(entryName_);
            if (e == nullptr)
                fail(entryFile_, entryLine_, "entry function " + entryName_ + " is not defined");
            c.entryFunction = static_cast<std::uint16_t>(e->index);
        }

        for (const CallFixup& fx : calls_) {
            const FunctionInfo* f = lookupFunction(fx.callee);
            if (f == nullptr)
                fail(fx.file, fx.line, "call of undefined function " + fx.callee);
            if (fx.argCount != f->params.size())
                fail(fx.file, fx.line,
                    fx.callee + " takes " + std::to_string(f->params.size()) + " arguments, not "
                        + std::to_string(fx.argCount));
            c.code[fx.at] = f->screen ? kOpCallScreen : kOpCall;
            putOperand(c.code, fx.at + 1, f->index);
        }

        // The string constants: the empty text first, then every literal once, in
        // byte order, so the table does not depend on the order of the sources.
        std::set<std::string> pool;
        // The set removes duplicates and sorts the texts. Index 0 is reserved for the empty text,
        // which is why "" is dropped from the pool.
        for (const auto& [at, text] : stringFixups_)
            pool.insert(text);
        pool.erase("");
        c.strings.push_back("");
        c.strings.insert(c.strings.end(), pool.begin(), pool.end());
        if (c.strings.size() > kMaxIndex + 1u)
            fail("", 0, "more string constants than an operand can index");
        for (const auto& [at, text] : stringFixups_) {
            // Every non-empty text is in the sorted tail, so lower_bound finds it exactly. For
            // example, literals "b", "", "a" give the table ["", "a", "b"], and "b" gets operand
            // 2.
            auto it = std::lower_bound(c.strings.begin() + 1, c.strings.end(), text);
            putOperand(c.code, at + 1, text.empty() ? 0 : static_cast<int>(it - c.strings.begin()));
        }

        // A default record lies just before its table's first case, with key 0.
        for (const SwitchInfo& s : switches_) {
            SwitchRecord r;
            if (s.hasDefault) {
                r.defaultCase = static_cast<std::uint32_t>(c.cases.size());
                c.cases.push_back({0, s.defaultTarget});
            }
            r.firstCase = static_cast<std::uint32_t>(c.cases.size());
            r.caseCount = static_cast<std::uint32_t>(s.cases.size());
            c.cases.insert(c.cases.end(), s.cases.begin(), s.cases.end());
            c.switches.push_back(r);
        }

        // Any issue from the Verifier is reported as an internal error, with the first issue's
        // offset and message.
        std::vector<Issue> issues = Verifier::verify(c);
        if (!issues.empty())
            fail("", 0,
                "internal error: the compiled code fails its check at offset "
                    + std::to_string(issues.front().offset) + ": " + issues.front().message);
        return c;
    }

private:
    // [[noreturn]] lets callers such as statement() end on a fail() without a return.
    [[noreturn]] static void fail(const std::string& file, int line, const std::string& message)
    {
        throw CompileError {file, line, message};
    }
    [[noreturn]] void fail(const Token& at, const std::string& message) const
    {
        fail(file_, at.line, message);
    }

    // Clamps to the last token, so reading ahead past the end keeps returning it. next() never
    // moves past a kEnd token, so the parsing loops stop there.
    const Token& peek(std::size_t ahead = 0) const
    {
        const std::vector<Token>& t = *toks_;
        return t[std::min(pos_ + ahead, t.size() - 1)];
    }
    const Token& next()
    {
        const Token& t = peek();
        if (t.kind != Token::kEnd)
            ++pos_;
        return t;
    }
    bool isPunct(const char* p, std::size_t ahead = 0) const
    {
        return peek(ahead).kind == Token::kPunct && peek(ahead).text == p;
    }
    bool isWord(const char* w) const { return peek().kind == Token::kIdent && peek().text == w; }
    bool acceptPunct(const char* p)
    {
        if (!isPunct(p))
            return false;
        next();
        return true;
    }
    bool acceptWord(const char* w)
    {
        if (!isWord(w))
            return false;
        next();
        return true;
    }
    static std::string describe(const Token& t)
    {
        switch (t.kind) {
        case Token::kEnd:
            return "end of file";
        case Token::kString:
            return "string \"" + t.text + "\"";
        case Token::kNumber:
            return "number " + t.text;
        default:
            return "'" + t.text + "'";
        }
    }
    void expectPunct(const char* p)
    {
        if (!acceptPunct(p))
            fail(peek(), std::string("expected '") + p + "' but found " + describe(peek()));
    }
    std::string expectString(const char* what)
    {
        if (peek().kind != Token::kString)
            fail(peek(), std::string("expected ") + what + " (a string) but found " + describe(peek()));
        return next().text;
    }

    // Reserved words cannot name anything. A statement that begins with one not handled in
    // statement() is refused there.
    static bool isKeyword(const std::string& s)
    {
        static const std::set<std::string> kWords
            = {"program", "version", "entry", "global", "screen", "function", "var", "if", "else", "switch",
                "wait", "case", "default", "return", "halt", "exit", "break", "continue", "const"};
        return kWords.count(s) != 0;
    }
    // Besides keywords, built-in names are refused, so a user function, global or variable never
    // hides a built-in.
    std::string expectName(const char* what)
    {
        const Token& t = peek();
        if (t.kind != Token::kIdent || isKeyword(t.text))
            fail(t, std::string("expected ") + what + " but found " + describe(t));
        if (findBuiltin(t.text) != nullptr)
            fail(t, t.text + " is the name of a built-in");
        return next().text;
    }

    // One level of statement or operand nesting, for the life of the guard.
    class Nested {
    public:
        Nested(Unit& unit, const Token& at)
            : unit_(unit)
        {
            if (unit_.nesting_ >= kMaxNesting)
                unit_.fail(at, "nested more than " + std::to_string(kMaxNesting) + " levels deep");
            ++unit_.nesting_;
        }
        ~Nested() { --unit_.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Unit& unit_;
    };

    // --- declarations ---

    void declaration()
    {
        // The reference is taken before the keyword is consumed, so each error below points at the
        // declaration's first token.
        const Token& t = peek();
        if (acceptWord("program")) {
            declareOnce(t, "program", programAt_);
            programName_ = expectString("the program name");
            expectPunct(";");
        } else if (acceptWord("version")) {
            declareOnce(t, "version", versionAt_);
            version_ = expectString("the version");
            expectPunct(";");
        } else if (acceptWord("entry")) {
            if (!entryName_.empty())
                fail(t,
                    "entry is declared twice (first at " + entryFile_ + ":" + std::to_string(entryLine_)
                        + ")");
            entryFile_ = file_;
            entryLine_ = t.line;
            entryName_ = expectName("the entry function's name");
            expectPunct(";");
        } else if (acceptWord("global")) {
            do {
                const Token& nameTok = peek();
                std::string name = expectName("a global's name");
                refuseConstantName(nameTok, name);
                if (globals_.count(name) != 0)
                    fail(nameTok, "global " + name + " is declared twice");
                if (functions_.count(name) != 0)
                    fail(nameTok, name + " is already a function");
                // Global operands are 0 to 0x7FFF, because negative operands mean frame slots, so
                // 0x8000 globals is the limit.
                if (globals_.size() >= 0x8000)
                    fail(nameTok, "too many globals");
                const int index = static_cast<int>(globals_.size());
                globals_[name] = index;
            } while (acceptPunct(","));
            expectPunct(";");
        } else if (acceptWord("const")) {
            constant();
        } else if (isWord("screen") || isWord("function")) {
            function();
        } else {
            fail(t,
                "expected a declaration (program, version, entry, global, const, function) but found "
                    + describe(t));
        }
    }

    // A second declaration would silently replace the first, so the container
    // would depend on the order of the sources.
    void declareOnce(const Token& at, const char* what, std::string& firstAt)
    {
        // firstAt stays empty until the first declaration, and then it holds its "file:line" for
        // the error.
        if (!firstAt.empty())
            fail(at, std::string(what) + " is declared twice (first at " + firstAt + ")");
        firstAt = file_ + ":" + std::to_string(at.line);
    }

    void constant()
    {
        const Token& nameTok = peek();
        const std::string name = expectName("a constant's name");
        if (auto it = constants_.find(name); it != constants_.end())
            fail(nameTok,
                "constant " + name + " is defined twice (first at " + it->second.file + ":"
                    + std::to_string(it->second.line) + ")");
        if (globals_.count(name) != 0)
            fail(nameTok, name + " is already a global");
        if (functions_.count(name) != 0)
            fail(nameTok, name + " is already a function");
        expectPunct("=");
        // Only a literal number may follow, optionally signed; a constant cannot be defined from
        // another constant.
        const bool negative = acceptPunct("-");
        if (peek().kind != Token::kNumber)
            fail(peek(), "expected the value of " + name + " (a number) but found " + describe(peek()));
        // The sign is applied before the range check, so "-32768" is allowed although 32768 alone
        // is not.
        const std::int64_t value = negative ? -next().number : next().number;
        if (value < -32768 || value > 32767)
            fail(nameTok,
                "constant " + name + " = " + std::to_string(value)
                    + " is not a 16-bit number (-32768 to 32767)");
        expectPunct(";");
        constants_[name] = {static_cast<int>(value), file_, nameTok.line};
    }

    // Globals, functions, parameters and variables cannot take a constant's name.
    void refuseConstantName(const Token& at, const std::string& name) const
    {
        if (constants_.count(name) != 0)
            fail(at, name + " is already a constant");
    }

    void function()
    {
        auto f = std::make_unique<FunctionInfo>();
        f->screen = acceptWord("screen");
        if (!acceptWord("function"))
            fail(peek(), "expected 'function' after 'screen'");
        // An optional number right after 'function' fixes the function's index; assignIndexes
        // checks it for duplicates and gaps.
        if (peek().kind == Token::kNumber) {
            if (peek().number > kMaxIndex)
                fail(peek(), "function index " + peek().text + " is out of range");
            f->index = static_cast<int>(next().number);
        }
        const Token& nameTok = peek();
        f->name = expectName("a function name");
        f->file = file_;
        f->line = nameTok.line;
        refuseConstantName(nameTok, f->name);
        if (functions_.count(f->name) != 0)
            fail(nameTok, "function " + f->name + " is defined twice");
        if (globals_.count(f->name) != 0)
            fail(nameTok, f->name + " is already a global");
        expectPunct("(");
        // Parameters take slots 0, 1, … in order, before any var of the body.
        locals_.clear();
        if (!isPunct(")")) {
            do {
                const Token& p = peek();
                std::string name = expectName("a parameter name");
                refuseConstantName(p, name);
                if (locals_.count(name) != 0)
                    fail(p, "parameter " + name + " is named twice");
                addLocal(p, f->name, name);
                f->params.push_back(name);
            } while (acceptPunct(","));
        }
        expectPunct(")");

        fn_ = f.get();
        localFixups_.clear();
        globalUses_.clear();
        // start is the function's first code offset, which assignIndexes later uses to recover the
        // order of definition.
        f->record.start = static_cast<std::uint16_t>(code_.size());
        f->record.screen = f->screen ? 1 : 0;
        f->record.paramCount = static_cast<std::uint16_t>(f->params.size());

        // The body is a block; if control can reach its end, the function returns 0.
        if (!isPunct("{"))
            fail(peek(), "expected '{' to begin the body of " + f->name);
        if (statement()) {
            // Falling off the end returns 0.
            emit(kOpPushNumber, 0);
            emit(f->screen ? kOpScreenReturn : kOpReturn);
        }
        if (code_.size() > kMaxCodeLength)
            fail(nameTok,
                "the program's code is " + std::to_string(code_.size()) + " bytes by the end of " + f->name
                    + "; at most " + std::to_string(kMaxCodeLength) + " can be addressed");
        // The frame size is known only now, so each local operand is rewritten as slot -
        // frameSize. With 3 slots, slot 0 becomes -3 and slot 2 becomes -1.
        const int frameSize = static_cast<int>(locals_.size());
        f->record.frameSize = static_cast<std::uint16_t>(frameSize);
        for (const auto& [at, slot] : localFixups_)
            putOperand(code_, at + 1, slot - frameSize);
        functions_[f->name] = std::move(f);
        fn_ = nullptr;
    }

    // Checked as each one is declared, so a source declaring a great many stops at
    // the first one too many.
    void addLocal(const Token& at, const std::string& function, const std::string& name)
    {
        // The limit matches the negative operand range, -1 to -32768.
        if (locals_.size() >= kMaxFrameSize)
            fail(at, function + " has too many variables");
        locals_.emplace(name, static_cast<int>(locals_.size()));
    }

    // Functions are sorted by start offset, which gives their order of definition across all
    // sources. Explicit indexes are checked for duplicates, functions without an index fill the
    // free places from 0 upward, and an explicit index of count or more is a gap. For example, A
    // (no index), B (index 2) and C (no index) give A 0, C 1, B 2. If B had index 5, the program
    // would be refused.
    void assignIndexes()
    {
        std::map<int, FunctionInfo*> taken;
        std::vector<FunctionInfo*> rest;
        std::vector<FunctionInfo*> all;
        for (auto& [name, f] : functions_)
            all.push_back(f.get());
        std::sort(all.begin(), all.end(),
            [](const FunctionInfo* a, const FunctionInfo* b) { return a->record.start < b->record.start; });
        for (FunctionInfo* f : all) {
            if (f->index < 0) {
                rest.push_back(f);
            } else if (!taken.emplace(f->index, f).second) {
                fail(f->file, f->line,
                    "function index " + std::to_string(f->index) + " is given to both "
                        + taken[f->index]->name + " and " + f->name);
            }
        }
        const int count = static_cast<int>(all.size());
        if (count > kMaxIndex + 1)
            fail("", 0, "too many functions");
        // Functions without an index take the free places in order of definition.
        std::size_t r = 0;
        // The loop stops early once every unindexed function has a place; the free places left are
        // then caught as gaps below.
        for (int i = 0; i < count; ++i) {
            if (taken.count(i) == 0) {
                if (r >= rest.size())
                    break;
                rest[r]->index = i;
                taken[i] = rest[r++];
            }
        }
        // The map iterates in ascending index order, so byIndex_ ends up sorted by index.
        for (auto& [index, f] : taken) {
            if (index >= count)
                fail(f->file, f->line,
                    "function index " + std::to_string(index) + " of " + f->name
                        + " leaves a gap: the program has " + std::to_string(count)
                        + " functions, numbered from 0");
            byIndex_.push_back(f);
        }
    }

    const FunctionInfo* lookupFunction(const std::string& name) const
    {
        auto it = functions_.find(name);
        return it == functions_.end() ? nullptr : it->second.get();
    }

    // --- statements; each returns whether control can reach the next statement ---

    bool block()
    {
        // An empty block falls through. A block falls through when its last statement does, and
        // any statement after one that cannot fall through is refused.
        expectPunct("{");
        bool reachable = true;
        while (!isPunct("}")) {
            if (peek().kind == Token::kEnd)
                fail(peek(), "expected '}' before the end of the file");
            if (!reachable)
                fail(peek(), "statement can never run (it follows a return, halt, exit, break or continue)");
            reachable = statement();
        }
        next();
        return reachable;
    }

    bool statement()
    {
        const Token& t = peek();
        // Guards every statement, including nested blocks, if bodies and case bodies, against
        // runaway recursion.
        const Nested nested(*this, t);
        if (isPunct("{"))
            return block();
        // A var is a local from its declaration on, and later uses of the name take the slot. An
        // initializer compiles exactly like an assignment statement.
        if (acceptWord("var")) {
            do {
                const Token& nameTok = peek();
                std::string name = expectName("a variable name");
                refuseConstantName(nameTok, name);
                if (locals_.count(name) != 0)
                    fail(nameTok, name + " is already a variable of " + fn_->name);
                // Locals are function-wide, so an earlier use of the global would change meaning.
                if (auto it = globalUses_.find(name); it != globalUses_.end())
                    fail(nameTok,
                        name + " is declared as a variable of " + fn_->name + " after line "
                            + std::to_string(it->second) + " used the global " + name);
                addLocal(nameTok, fn_->name, name);
                if (acceptPunct("="))
                    assignment(nameTok, name);
            } while (acceptPunct(","));
            expectPunct(";");
            return true;
        }
        if (acceptWord("if"))
            return ifStatement();
        if (acceptWord("switch")) {
            expectPunct("(");
            expression();
            expectPunct(")");
            return caseBlock(kOpSwitch, t);
        }
        if (acceptWord("wait"))
            return waitStatement(t);
        if (acceptWord("return")) {
            if (isPunct(";"))
                emit(kOpPushNumber, 0);
            else
                expression();
            expectPunct(";");
            emit(fn_->screen ? kOpScreenReturn : kOpReturn);
            return false;
        }
        if (acceptWord("halt")) {
            expectPunct(";");
            emit(kOpHalt);
            return false;
        }
        if (acceptWord("exit")) {
            expression();
            expectPunct(";");
            emit(kOpExit);
            return false;
        }
        if (acceptWord("break")) {
            expectPunct(";");
            if (constructs_.empty())
                fail(t, "break outside a switch or wait");
            // The jump's operand is a placeholder, and the recorded offset is its opcode. It is
            // patched with the end when the innermost switch or wait closes.
            emit(kOpJump, 0);
            constructs_.back().breaks.push_back(static_cast<std::uint32_t>(code_.size() - 3));
            return false;
        }
        if (acceptWord("continue")) {
            expectPunct(";");
            // continue skips any switches inside the wait and jumps straight back to the innermost
            // wait's start, which is already known.
            auto it = std::find_if(
                constructs_.rbegin(), constructs_.rend(), [](const Construct& c) { return c.isWait; });
            if (it == constructs_.rend())
                fail(t, "continue outside a wait");
            emit(kOpJump, static_cast<int>(it->waitStart));
            return false;
        }
        // A name followed by '=' is an assignment statement, and one followed by '(' is a call
        // statement.
        if (t.kind == Token::kIdent && isPunct("=", 1) && !isKeyword(t.text)) {
            next();
            next();
            assignment(t, t.text);
            expectPunct(";");
            return true;
        }
        if (t.kind == Token::kIdent && isPunct("(", 1) && !isKeyword(t.text)) {
            next();
            // A call whose result is kept on the stack is popped, so the statement leaves the
            // stack as it found it.
            if (call(t))
                emit(kOpPop);
            if (!isPunct(";"))
                fail(peek(),
                    "expected ';' after the call of " + t.text + " (a result that is only computed is lost)");
            next();
            return true;
        }
        if (t.kind == Token::kIdent && isKeyword(t.text))
            fail(t, "'" + t.text + "' cannot begin a statement here");
        fail(t, "expected a statement but found " + describe(t));
    }

    void assignment(const Token& at, const std::string& name)
    {
        // The emitted order is the variable's reference, then the value, then kOpAssign.
        emitVariable(kOpPushVarNumber, at, name);
        expression();
        emit(kOpAssign);
    }

    bool ifStatement()
    {
        expectPunct("(");
        expression();
        expectPunct(")");
        // If the condition is false, the jump goes to the else branch, or past the statement when
        // there is none.
        const std::uint32_t toElse = emitJump(kOpJumpFalse);
        const bool thenFalls = statement();
        if (!acceptWord("else")) {
            patchHere(toElse);
            return true;
        }
        std::uint32_t toEnd = 0;
        // The jump over the else branch is emitted only if the then branch can fall through;
        // otherwise it would be dead code.
        if (thenFalls)
            toEnd = emitJump(kOpJump);
        patchHere(toElse);
        const bool elseFalls = statement();
        if (thenFalls)
            patchHere(toEnd);
        // Without an else, the false path always reaches the next statement, which is why that
        // branch returns true.
        return thenFalls || elseFalls;
    }

    // The event loop of a screen function: wait, switch on the code, and come back
    // to the wait for a code without a case or at the end of a case.
    bool waitStatement(const Token& t)
    {
        // The wait's construct is pushed before caseBlock, which reads waitStart from
        // constructs_.back(). A wait can be left only by a break, so it falls through only if it
        // has one.
        const std::uint32_t start = static_cast<std::uint32_t>(code_.size());
        emit(kOpBuiltin, findBuiltin("@wait_for_next_event")->index);
        constructs_.push_back({true, start, {}});
        caseBlock(kOpSwitchEvent, t);
        Construct done = std::move(constructs_.back());
        constructs_.pop_back();
        for (std::uint32_t at : done.breaks)
            patchHere(at);
        return !done.breaks.empty();
    }

    // The switch instruction with its table and the case bodies. A switch goes on
    // after its end; a wait goes back to its start.
    bool caseBlock(std::uint8_t op, const Token& at)
    {
        // Emits the switch opcode with its table's index. A plain switch pushes its own construct,
        // while a wait's construct is already pushed by waitStatement.
        const bool isWait = op == kOpSwitchEvent;
        if (switches_.size() > kMaxIndex)
            fail(at, "too many switch tables");
        const std::size_t table = switches_.size();
        switches_.emplace_back();
        emit(op, static_cast<int>(table));
        if (!isWait)
            constructs_.push_back({false, 0, {}});
        const std::uint32_t waitStart = isWait ? constructs_.back().waitStart : 0;

        // Without a default, a key without a case continues with the next
        // instruction: this jump to the end of the switch or back to the wait.
        std::uint32_t noCaseJump = 0;
        // The wait's no-case jump goes straight back to its start. The switch's jump is patched
        // once the switch ends.
        if (isWait)
            emit(kOpJump, static_cast<int>(waitStart));
        else
            noCaseJump = emitJump(kOpJump);

        expectPunct("{");
        std::set<int> keys;
        bool anyLabel = false;
        bool reachable = false;
        bool bodyEmpty = false;
        int lastLabelLine = at.line;
        while (!acceptPunct("}")) {
            const Token& label = peek();
            if (acceptWord("case") || acceptWord("default")) {
                // Labels with nothing between them share one body.
                if (reachable && !bodyEmpty)
                    endCaseBody(isWait, waitStart);
                bodyEmpty = true;
                lastLabelLine = label.line;
                anyLabel = true;
                // Every key of this label and a default here all target the same offset, the start
                // of the body that follows.
                const std::uint16_t here = static_cast<std::uint16_t>(code_.size());
                if (label.text == "default") {
                    if (switches_[table].hasDefault)
                        fail(label, "second default in one switch");
                    switches_[table].hasDefault = true;
                    switches_[table].defaultTarget = here;
                } else {
                    do {
                        const Token& keyTok = peek();
                        const bool negative = acceptPunct("-");
                        if (!numberAhead())
                            fail(peek(),
                                "expected a case key (a number or a constant) but found " + describe(peek()));
                        // numberAhead accepts defined constants, so a case key may be a constant
                        // or a negated one.
                        const std::int64_t key = negative ? -takeNumber() : takeNumber();
                        if (key < -32768 || key > 32767)
                            fail(keyTok, "case key " + std::to_string(key) + " is not a 16-bit number");
                        if (!keys.insert(static_cast<int>(key)).second)
                            fail(keyTok, "case " + std::to_string(key) + " appears twice");
                        switches_[table].cases.push_back({static_cast<std::int16_t>(key), here});
                    } while (acceptPunct(","));
                }
                expectPunct(":");
                reachable = true;
                continue;
            }
            if (peek().kind == Token::kEnd)
                fail(peek(), "expected '}' to close the switch");
            if (!anyLabel)
                fail(peek(), "expected 'case' or 'default' but found " + describe(peek()));
            if (!reachable)
                fail(peek(), "statement can never run (it follows a return, halt, exit, break or continue)");
            reachable = statement();
            bodyEmpty = false;
        }
        // An empty switch with no labels at all passes. A label left with no body after it is
        // refused.
        if (bodyEmpty)
            fail(file_, lastLabelLine, "the last case label has no statements");
        // A wait that reaches the end of its last body jumps back to the wait. It never falls
        // through here, because breaks are counted by waitStatement.
        if (isWait) {
            if (reachable)
                endCaseBody(true, waitStart);
            return false;
        }
        // The last body simply runs on into the end.
        Construct done = std::move(constructs_.back());
        constructs_.pop_back();
        for (std::uint32_t p : done.breaks)
            patchHere(p);
        const SwitchInfo& s = switches_[table];
        if (s.hasDefault)
            putOperand(code_, noCaseJump + 1, s.defaultTarget); // never taken: the default is
        else
            patchHere(noCaseJump);
        // A switch falls through when an unmatched key reaches its end (no default), when a break
        // exits it, or when its last body reaches the end.
        return !s.hasDefault || !done.breaks.empty() || reachable;
    }

    void endCaseBody(bool isWait, std::uint32_t waitStart)
    {
        // In a switch, the jump is recorded as a break, so it is patched with the end together
        // with the explicit breaks.
        if (isWait)
            emit(kOpJump, static_cast<int>(waitStart));
        else
            constructs_.back().breaks.push_back(emitJump(kOpJump));
    }

    // --- expressions: each pushes exactly one value ---

    void expression() { orExpression(); }

    void orExpression()
    {
        // kOpOr and kOpAnd carry a jump that is patched to just past the right operand. Each
        // operator in a chain is patched in turn, from left to right.
        andExpression();
        while (acceptPunct("||")) {
            const std::uint32_t skip = emitJump(kOpOr);
            andExpression();
            patchHere(skip);
        }
    }

    void andExpression()
    {
        comparison();
        while (acceptPunct("&&")) {
            const std::uint32_t skip = emitJump(kOpAnd);
            comparison();
            patchHere(skip);
        }
    }

    void comparison()
    {
        static const std::pair<const char*, std::uint8_t> kOps[]
            = {{"==", kOpEq}, {"!=", kOpNe}, {"<", kOpLt}, {">", kOpGt}, {"<=", kOpLe}, {">=", kOpGe}};
        // At most one comparison operator is taken. A second one right after it is refused rather
        // than chained.
        additive();
        for (const auto& [text, op] : kOps) {
            if (acceptPunct(text)) {
                additive();
                emit(op);
                for (const auto& [again, unused] : kOps) {
                    if (isPunct(again))
                        fail(peek(), "comparisons do not chain; use parentheses");
                }
                return;
            }
        }
    }

    void additive()
    {
        // Operators of the same level associate to the left, so a - b - c compiles as (a - b) - c.
        multiplicative();
        for (;;) {
            if (acceptPunct("+")) {
                multiplicative();
                emit(kOpAdd);
            } else if (acceptPunct("-")) {
                multiplicative();
                emit(kOpSub);
            } else {
                return;
            }
        }
    }

    void multiplicative()
    {
        unary();
        for (;;) {
            if (acceptPunct("*")) {
                unary();
                emit(kOpMul);
            } else if (acceptPunct("/")) {
                unary();
                emit(kOpDiv);
            } else if (acceptPunct("%")) {
                unary();
                emit(kOpMod);
            } else {
                return;
            }
        }
    }

    void unary()
    {
        // The guard covers expression recursion through repeated '!' or '-' and through
        // parentheses, which return via primary to expression.
        const Nested nested(*this, peek());
        if (acceptPunct("!")) {
            unary();
            emit(kOpNot);
        } else if (isPunct("-") && numberAhead(1)) {
            next();
            const Token& t = peek();
            pushNumber(t, -takeNumber());
        } else if (acceptPunct("-")) {
            unary();
            emit(kOpNeg);
        } else {
            primary();
        }
    }

    // A number literal or a defined constant, where a number may stand.
    bool numberAhead(std::size_t ahead = 0) const
    {
        const Token& t = peek(ahead);
        // A constant's name followed by '(' is not taken as a number, so call() can report that it
        // is not a function.
        return t.kind == Token::kNumber
            || (t.kind == Token::kIdent && constants_.count(t.text) != 0 && !isPunct("(", ahead + 1));
    }
    // The caller must have checked numberAhead first; for a constant, the value comes from its
    // definition.
    std::int64_t takeNumber()
    {
        const Token& t = next();
        return t.kind == Token::kNumber ? t.number : constants_.at(t.text).value;
    }

    void pushNumber(const Token& at, std::int64_t v)
    {
        if (v < -32768 || v > 32767)
            fail(at, "number " + std::to_string(v) + " is not a 16-bit number (-32768 to 32767)");
        emit(kOpPushNumber, static_cast<int>(v));
    }

    void primary()
    {
        if (numberAhead()) {
            const Token& t = peek();
            pushNumber(t, takeNumber());
            return;
        }
        const Token& t = next();
        switch (t.kind) {
        case Token::kString:
            // The operand is a placeholder; finish() writes the string's index in the sorted
            // table.
            stringFixups_.emplace_back(static_cast<std::uint32_t>(code_.size()), t.text);
            emit(kOpPushString, 0);
            return;
        case Token::kIdent:
            if (isKeyword(t.text))
                fail(t, "'" + t.text + "' cannot be used in an expression");
            if (isPunct("(")) {
                if (!call(t))
                    fail(t, t.text + " gives no value, so it cannot be used in an expression");
                return;
            }
            emitVariable(kOpPushVar, t, t.text);
            return;
        case Token::kPunct:
            if (t.text == "(") {
                expression();
                expectPunct(")");
                return;
            }
            [[fallthrough]];
        default:
            fail(t, "expected a value but found " + describe(t));
        }
    }

    // Compiles a call whose name has been read; returns whether it pushes a value.
    bool call(const Token& nameTok)
    {
        expectPunct("(");
        std::size_t count = 0;
        if (!isPunct(")")) {
            do {
                expression();
                ++count;
            } while (acceptPunct(","));
        }
        expectPunct(")");
        if (const Builtin* b = findBuiltin(nameTok.text)) {
            if (b->argCount == kVariableArgs) {
                emit(kOpPushNumber, static_cast<int>(count));
            } else if (count != static_cast<std::size_t>(b->argCount)) {
                fail(nameTok,
                    nameTok.text + " takes " + std::to_string(b->argCount) + " arguments, not "
                        + std::to_string(count));
            }
            // @wait_for_next_event is refused here because only waitStatement emits it, directly.
            if (b->index == findBuiltin("@wait_for_next_event")->index)
                fail(nameTok, "@wait_for_next_event is called by a wait statement only");
            emit(kOpBuiltin, b->index);
            return b->pushesResult;
        }
        if (findVariable(nameTok.text) != kNotFound)
            fail(nameTok, nameTok.text + " is a variable, not a function");
        if (constants_.count(nameTok.text) != 0)
            fail(nameTok, nameTok.text + " is a constant, not a function");
        calls_.push_back(
            {static_cast<std::uint32_t>(code_.size()), nameTok.text, count, file_, nameTok.line});
        emit(kOpCall, 0);
        return true;
    }

    // This lies outside every value findVariable returns otherwise, since globals are 0 to 0x7FFF
    // and locals are negative.
    static constexpr int kNotFound = 0x10000;

    // A frame slot (negative, resolved when the frame size is known) or a global.
    int findVariable(const std::string& name) const
    {
        // Locals come before globals of the same name. A local's slot s is returned as -1 - s, for
        // example slot 0 as -1, to tell it from a global index.
        if (fn_ != nullptr) {
            auto it = locals_.find(name);
            if (it != locals_.end())
                return -1 - it->second;
        }
        auto g = globals_.find(name);
        return g == globals_.end() ? kNotFound : g->second;
    }

    void emitVariable(std::uint8_t op, const Token& at, const std::string& name)
    {
        const int v = findVariable(name);
        // Names that are not variables are diagnosed in order: function or built-in, defined
        // constant, constant defined only later, and unknown.
        if (v == kNotFound) {
            if (functions_.count(name) != 0 || findBuiltin(name) != nullptr)
                fail(at, name + " is a function; call it with ()");
            if (constants_.count(name) != 0)
                fail(at, name + " is a constant and cannot be assigned");
            if (auto it = declaredConstants_.find(name); it != declaredConstants_.end())
                fail(at, "constant " + name + " is used before its definition at " + it->second);
            fail(at, "unknown variable " + name);
        }
        if (v < 0) {
            // The local's slot is recorded with the opcode's offset and patched at the end of the
            // function.
            localFixups_.emplace_back(static_cast<std::uint32_t>(code_.size()), -1 - v);
            emit(op, 0);
        } else {
            // emplace keeps the first line of each global's use, which the var check quotes.
            globalUses_.emplace(name, at.line);
            emit(op, v);
        }
    }

    // --- code ---

    static void putOperand(std::vector<std::uint8_t>& code, std::size_t at, int value)
    {
        // The operand is two bytes, high byte first. Negative values wrap into 16 bits, so -3 is
        // written as 0xFF 0xFD.
        const auto v = static_cast<std::uint16_t>(value);
        code[at] = static_cast<std::uint8_t>(v >> 8);
        code[at + 1] = static_cast<std::uint8_t>(v);
    }

    void emit(std::uint8_t op) { code_.push_back(op); }
    void emit(std::uint8_t op, int operand)
    {
        code_.push_back(op);
        code_.push_back(0);
        code_.push_back(0);
        putOperand(code_, code_.size() - 2, operand);
    }
    // Returns the opcode's offset; patchHere writes the target into the two bytes after it.
    std::uint32_t emitJump(std::uint8_t op)
    {
        emit(op, 0);
        return static_cast<std::uint32_t>(code_.size() - 3);
    }
    // Offsets beyond the reach of an operand are refused in finish().
    void patchHere(std::uint32_t jumpAt)
    {
        putOperand(code_, jumpAt + 1, static_cast<int>(code_.size() & 0xFFFF));
    }

    std::string file_;
    // The source being parsed: its name, its tokens and the read position.
    const std::vector<Token>* toks_ = nullptr;
    std::size_t pos_ = 0;

    std::string programName_;
    std::string version_;
    // "file:line" of the program and version declarations, empty before them.
    std::string programAt_;
    std::string versionAt_;
    std::string entryName_;
    std::string entryFile_;
    int entryLine_ = 0;
    std::map<std::string, int> globals_;
    std::map<std::string, Constant> constants_;
    std::map<std::string, std::string> declaredConstants_; // name -> "file:line" of its first definition
    std::map<std::string, std::unique_ptr<FunctionInfo>> functions_;
    std::vector<FunctionInfo*> byIndex_;

    // The function being compiled; it is null outside a function body.
    FunctionInfo* fn_ = nullptr;
    std::map<std::string, int> locals_; // parameters and variables by name, with their frame slot
    // Pairs of an opcode offset and a frame slot, rewritten in function() once the frame size is
    // known.
    std::vector<std::pair<std::uint32_t, int>> localFixups_;
    std::map<std::string, int> globalUses_; // globals the current function has used, by first line
    // The innermost switch or wait is last; break uses the back, and continue searches back for a
    // wait.
    std::vector<Construct> constructs_;
    int nesting_ = 0;

    std::vector<std::uint8_t> code_;
    std::vector<CallFixup> calls_;
    // Pairs of a kOpPushString opcode offset and its text, resolved in finish().
    std::vector<std::pair<std::uint32_t, std::string>> stringFixups_;
    std::vector<SwitchInfo> switches_;
};

} // namespace

bool Compiler::compile(const std::vector<SourceFile>& sources, Container& out, std::string& error)
{
    // Every source is tokenized and its constants noted before any declaration is parsed. A lexer
    // error in any source therefore stops the compile first, and out is assigned only on success.
    Unit unit;
    std::vector<std::vector<Token>> tokens(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        int line = 0;
        std::string message;
        if (!Lexer::tokenize(sources[i].text, tokens[i], line, message)) {
            error = sources[i].name + ":" + std::to_string(line) + ": " + message;
            return false;
        }
        unit.noteConstants(sources[i].name, tokens[i]);
    }
    try {
        for (std::size_t i = 0; i < sources.size(); ++i)
            unit.declarations(sources[i].name, tokens[i]);
        out = unit.finish();
    } catch (const CompileError& e) {
        error = e.file.empty() ? e.message : e.file + ":" + std::to_string(e.line) + ": " + e.message;
        return false;
    }
    return true;
}

} // namespace scenarioc
