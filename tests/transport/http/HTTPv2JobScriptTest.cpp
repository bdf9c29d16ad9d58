/*
 * Table-driven tests drive `CHTTPv2Job` through `ScriptedNetwork` on the driven clock.
 * `ScriptedHttpJob::run` loads a row's script and posts its requests in order. It drives the clock
 * until each request is answered, applies the row's cancel or stop once the job sits in the named
 * state, and then drains until nothing is left to run. The entered leaf states are turned into a
 * space-separated path through `kLeafStates`, and the path, per-request results, delivered body,
 * settle time and network mismatches are compared by `expectRow`. Rows come from `exchanges()` and
 * from `interruptions()`, which expands one `Waiting` entry into a row per interrupt. Standalone
 * tests cover a second requester posting mid-exchange and a stop arriving as an exchange ends, and
 * a final test checks that every listed state appears in some row's path.
 */
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "tests/support/ScriptedNetwork.h"
#include "tests/transport/HttpJobFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

// The HTTP job against a scripted dialer and connection on the driven clock:
// each row says what the job is to write, what it reads and when, and where
// the requester holds back or the exchange is cancelled or stopped; the row
// expects the states the job passes, the results, the body delivered and
// when all has settled.

namespace {

using Net = ScriptedNetwork;
using State = CVXLHsmState (CHTTPv2Job::*)(const CVXLEvent*);

// Maps each leaf state handler to the name used in row paths. `EveryStateIsReachedByARow` requires
// every name here to occur in some row path, so a new leaf state needs both an entry and a row
// that enters it.
const struct {
    State state;
    const char* name;
} kLeafStates[] = {
    {&CHTTPv2Job::Idle, "Idle"},
    {&CHTTPv2Job::Connecting, "Connecting"},
    {&CHTTPv2Job::SendingHead, "SendingHead"},
    {&CHTTPv2Job::AwaitingBodyPart, "AwaitingBodyPart"},
    {&CHTTPv2Job::SendingBodyPart, "SendingBodyPart"},
    {&CHTTPv2Job::AwaitingChunk, "AwaitingChunk"},
    {&CHTTPv2Job::SendingChunkHead, "SendingChunkHead"},
    {&CHTTPv2Job::SendingChunkData, "SendingChunkData"},
    {&CHTTPv2Job::ReadingHead, "ReadingHead"},
    {&CHTTPv2Job::AwaitingHeadAck, "AwaitingHeadAck"},
    {&CHTTPv2Job::ReadingBody, "ReadingBody"},
    {&CHTTPv2Job::AwaitingBodyAck, "AwaitingBodyAck"},
    {&CHTTPv2Job::AwaitingLastAck, "AwaitingLastAck"},
    {&CHTTPv2Job::KeptAlive, "KeptAlive"},
    {&CHTTPv2Job::CheckingKept, "CheckingKept"},
    {&CHTTPv2Job::ResendingOnKept, "ResendingOnKept"},
    {&CHTTPv2Job::CancellingConnection, "CancellingConnection"},
    {&CHTTPv2Job::CancellingRequester, "CancellingRequester"},
    {&CHTTPv2Job::CancellingDial, "CancellingDial"},
    {&CHTTPv2Job::ClosingAfterDone, "ClosingAfterDone"},
    {&CHTTPv2Job::ClosingAfterError, "ClosingAfterError"},
    {&CHTTPv2Job::ClosingAfterIdle, "ClosingAfterIdle"},
    {&CHTTPv2Job::ClosingForNewHost, "ClosingForNewHost"},
};

// Searches the table linearly, converting each member pointer with `CVXLHsm::toHandler` before
// comparing. An unlisted handler yields "?", which then shows up as a path mismatch.
std::string stateName(CVXLStateHandler state)
{
    for (const auto& leaf : kLeafStates) {
        if (CVXLHsm::toHandler(leaf.state) == state)
            return leaf.name;
    }
    return "?";
}

constexpr std::uint32_t kKeep = CVXLHttpRequest::kFlagKeepConnection;
// Marks a request whose content length is not set. With parts and no length, the rows expect the
// chunked framing.
constexpr std::int32_t kNoLength = -1;
// What a request's result reads until the requester has its answer.
constexpr std::int32_t kUnanswered = -1;
// A row that has not settled after this many clock moves never will.
constexpr int kScriptMaxRounds = 1000;

// One request a row posts. The defaults make the short aggregate initialisers below read as a
// plain GET with no body, sent at once.
struct Request {
    std::int32_t method;
    const char* url;
    std::uint32_t flags = 0;
    std::int32_t contentLength = kNoLength;
    std::vector<std::string> parts = {};
    std::uint32_t after = 0; // driven ms after the answer before it that it is posted
};

const Request kGetA {CVXLHttpRequest::kGet, "http://a.example/x"};
const Request kKeepA {CVXLHttpRequest::kGet, "http://a.example/x", kKeep};
const Request kKeepAAgain {CVXLHttpRequest::kGet, "http://a.example/y", kKeep};
const Request kKeepB {CVXLHttpRequest::kGet, "http://b.example:8080/z", kKeep};
// Posted exactly `kKeepAliveMs` after the previous answer, so it arrives just as the unused kept
// connection is being closed.
const Request kGetYAfterKeepAlive {
    CVXLHttpRequest::kGet, "http://a.example/y", 0, kNoLength, {}, CHTTPv2Job::kKeepAliveMs};
// The content length of 10 matches "hello" plus "world", which are sent part by part.
const Request kPostByLength {CVXLHttpRequest::kPost, "http://a.example/x", 0, 10, {"hello", "world"}};
// The empty last part ends the chunked body; the script expects it as "0\r\n\r\n".
const Request kPostInChunks {CVXLHttpRequest::kPost, "http://a.example/x", 0, kNoLength, {"hello", ""}};
// The content length of 5 matches the single "hello" part of this POST on a kept connection.
const Request kKeptPost {CVXLHttpRequest::kPost, "http://a.example/x", kKeep, 5, {"hello"}};

const std::string kScriptGetX = "GET /x HTTP/1.1\r\n";
const std::string kGetY = "GET /y HTTP/1.1\r\n";
const std::string kPostX = "POST /x HTTP/1.1\r\n";
// A complete length-framed reply whose body "hello" is delivered to the requester.
const std::string kHello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// `Cancel` withdraws the requester's events from the job via `cancelEventsWith`, while `Stop`
// calls `job.stop()`.
enum class Interrupt { None, Cancel, Stop };

// One scripted case. `results` holds one entry per request, in order. `settledAt` counts driven
// milliseconds from the row's start, not from the last request.
struct ScriptRow {
    std::string what;
    std::vector<Request> requests; // each starts once the one before was answered
    std::vector<Net::Step> script;
    std::int32_t hold = 0; // the requester holds its answer to the first event of this code
    Interrupt interrupt = Interrupt::None;
    // Only read when `interrupt` is not None, so it stays null in plain exchange rows.
    State at = nullptr; // ... once the job has settled in this state
    std::string path; // the leaf states entered, in order
    std::vector<std::int32_t> results;
    std::string body; // delivered over all requests
    std::uint32_t settledAt = 0; // driven ms until nothing is left to run
};

// The measured counterpart of a row. `mismatches` collects text lines and is empty when the script
// was met exactly and used up.
struct ScriptOutcome {
    std::string path;
    std::vector<std::int32_t> results;
    std::string body;
    std::uint32_t settledAt = 0;
    std::string mismatches;
};

struct ScriptedHttpJob : HttpJobAndRequester {
    // The job's dialer is the scripted one from construction on, so every dial, write, read and
    // close is checked against the row's script.
    ScriptedHttpJob() { attach(network.dialer()); }

    // Runs the tree until nothing can run now. Then, unless the request has
    // been answered, applies the row's interrupt if the job has settled in
    // its state, or else moves the clock to the next timer. False when there
    // is nothing more to do.
    bool runOn(const ScriptRow& row, bool waitingForAnswer, bool& interrupted)
    {
        driver.runUntilIdle();
        // A result other than `kUnanswered` means the requester has its answer, so the caller
        // stops driving for this request.
        if (waitingForAnswer && current.result != kUnanswered)
            return false;
        // The interrupt fires at most once, and only after `runUntilIdle` has let the job settle
        // in `row.at`. The `None` check comes first, so a null `at` is never looked up.
        if (row.interrupt != Interrupt::None && !interrupted && job.isIn(row.at)) {
            interrupted = true;
            if (row.interrupt == Interrupt::Cancel)
                requester.cancelEventsWith(&job);
            else
                job.stop();
            // Returns true so the caller's loop goes on driving the job after the interrupt.
            return true;
        }
        // False once no timer is pending, which ends the caller's loop.
        return driver.runToNextTimer();
    }

    ScriptOutcome run(const ScriptRow& row)
    {
        ScriptOutcome out;
        // Set before any request starts, so the very first event of that code is held.
        holdCode = row.hold;
        network.setScript(row.script);
        // Cleared so the path covers only this row's states.
        job.entered.clear();
        const std::uint32_t start = driver.now();
        bool interrupted = false;
        for (const Request& r : row.requests) {
            // A delayed request first advances the clock and runs what fell due, such as the
            // keep-alive close that `kGetYAfterKeepAlive` meets.
            if (r.after != 0) {
                driver.advance(r.after);
                driver.runUntilIdle();
            }
            // The parts must be in place before `start`, since the job asks the requester for body
            // parts while it sends.
            setParts(r.parts);
            // An empty proxy string makes the job dial the URL's own host, as each row's
            // `Net::dial` expects.
            CVXLHttpRequest& request = this->start(r.method, r.url, "", r.flags);
            if (r.contentLength != kNoLength)
                request.setContentLength(static_cast<std::uint32_t>(r.contentLength));
            // Drives until this request is answered or no timer remains. `kScriptMaxRounds` bounds
            // a row that would never settle.
            for (int round = 0; round < kScriptMaxRounds && runOn(row, true, interrupted); ++round) { }
            out.results.push_back(current.result);
            out.body += current.body;
        }
        // Keeps driving after the last answer so keep-alive timers and closes run out. For
        // example, kept rows settle at exactly `kKeepAliveMs`.
        for (int round = 0; round < kScriptMaxRounds && runOn(row, false, interrupted); ++round) { }
        out.settledAt = driver.now() - start;
        for (CVXLStateHandler state : job.entered)
            out.path += (out.path.empty() ? "" : " ") + stateName(state);
        out.mismatches = network.mismatches();
        if (!network.allUsed())
            out.mismatches += "script not used up\n";
        if (row.interrupt != Interrupt::None && !interrupted)
            out.mismatches += "never settled in the state to interrupt\n";
        return out;
    }

    ScriptedNetwork network {driver};
};

// A fresh fixture per row, so no connection, clock or held event carries over between rows.
ScriptOutcome runRow(const ScriptRow& row)
{
    ScriptedHttpJob f;
    return f.run(row);
}

void expectRow(const ScriptRow& row, const ScriptOutcome& out)
{
    // The row's description labels every failure below.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.path, out.path);
    EXPECT_EQ(row.results, out.results);
    EXPECT_EQ(row.body, out.body);
    EXPECT_EQ(row.settledAt, out.settledAt);
    EXPECT_EQ("", out.mismatches);
}

std::vector<ScriptRow> exchanges()
{
    // The path of a freshly dialled exchange up to the first body delivery. Rows extend it with
    // further reads, acks and closes.
    const std::string toBody
        = "Connecting SendingHead ReadingHead AwaitingHeadAck ReadingBody AwaitingBodyAck";
    // Fields in order: `what`, `requests`, `script`, `hold`, `interrupt`, `at`, `path`, `results`,
    // `body` and `settledAt`. `settledAt` follows the last timed step: 90 in the first row comes
    // from its read at 90 ms, kept rows end at `kKeepAliveMs` when the idle close fires, and the
    // row posting exactly at the keep-alive limit ends at `kKeepAliveMs` + 100 because its close
    // is answered 100 ms later.
    return {
        {"by length, the body in two reads at 40 and 90 ms", {kGetA},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", 40), Net::read("lo", 90),
                Net::close()},
            0, Interrupt::None, nullptr, toBody + " ReadingBody AwaitingBodyAck ClosingAfterDone Idle", {0},
            "hello", 90},
        {"in chunks with a trailer, the last read at 50 ms", {kGetA},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kChunkedHead),
                Net::read("5\r\nhello\r\n3\r\n"), Net::read("abc"), Net::read("\r\n0\r\nX: y\r\n\r\n", 50),
                Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " ReadingBody AwaitingBodyAck ReadingBody AwaitingLastAck ClosingAfterDone Idle", {0},
            "helloabc", 50},
        {"up to the peer's close", {kGetA},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read("HTTP/1.0 200 OK\r\n\r\nhello"),
                Net::peerClose(), Net::close()},
            0, Interrupt::None, nullptr, toBody + " ReadingBody ClosingAfterDone Idle", {0}, "hello", 0},
        {"HEAD: no body is read", {{CVXLHttpRequest::kHead, "http://a.example/x"}},
            {Net::dial("a.example:80"), Net::write("HEAD /x HTTP/1.1\r\n"),
                Net::read("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"), Net::close()},
            0, Interrupt::None, nullptr,
            "Connecting SendingHead ReadingHead AwaitingHeadAck ClosingAfterDone Idle", {0}, "", 0},
        {"POST by length, part by part", {kPostByLength},
            {Net::dial("a.example:80"), Net::write(kPostX), Net::write("hello"), Net::write("world"),
                Net::read("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), Net::close()},
            0, Interrupt::None, nullptr,
            "Connecting SendingHead AwaitingBodyPart SendingBodyPart AwaitingBodyPart SendingBodyPart "
            "ReadingHead "
            "AwaitingHeadAck ClosingAfterDone Idle",
            {0}, "", 0},
        {"POST in chunks", {kPostInChunks},
            {Net::dial("a.example:80"), Net::write(kPostX), Net::write("5\r\n"), Net::write("hello\r\n"),
                Net::write("0\r\n\r\n"), Net::read("HTTP/1.1 204 No Content\r\n\r\n"), Net::close()},
            0, Interrupt::None, nullptr,
            "Connecting SendingHead AwaitingChunk SendingChunkHead SendingChunkData AwaitingChunk "
            "SendingChunkHead "
            "ReadingHead AwaitingHeadAck ClosingAfterDone Idle",
            {0}, "", 0},
        {"the dial fails", {kGetA}, {Net::fail(kResultConnectFailed)}, 0, Interrupt::None, nullptr,
            "Connecting Idle", {kResultConnectFailed}, "", 0},
        {"a line end in the URL: refused before anything is dialled",
            {{CVXLHttpRequest::kGet, "http://a.example/x\r\nX-Injected: 1"}}, {}, 0, Interrupt::None, nullptr,
            "", {kResultMalformed}, "", 0},
        {"a malformed head", {kGetA},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.1 200 OK\r\nnot a header\r\n\r\n"), Net::close()},
            0, Interrupt::None, nullptr, "Connecting SendingHead ReadingHead ClosingAfterError Idle",
            {kResultMalformed}, "", 0},
        {"a malformed chunk after some body", {kGetA},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kChunkedHead + "3\r\nabcX"),
                Net::close()},
            0, Interrupt::None, nullptr, toBody + " ReadingBody ClosingAfterError Idle", {kResultMalformed},
            "abc", 0},
        {"a kept connection is reused, then closed after 13 s unused", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody
                + " KeptAlive CheckingKept ResendingOnKept SendingHead ReadingHead AwaitingHeadAck "
                  "ReadingBody "
                  "AwaitingBodyAck "
                  "KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"a kept connection is closed for a new host", {kKeepA, kKeepB},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::close(),
                Net::dial("b.example:8080"), Net::write("GET /z HTTP/1.1\r\n"), Net::read(kHello),
                Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive ClosingForNewHost Idle " + toBody + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"a request while the unused kept connection closes: dialled anew once it is closed",
            {kKeepA, kGetYAfterKeepAlive},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello),
                Net::close(CHTTPv2Job::kKeepAliveMs + 100), Net::dial("a.example:80"), Net::write(kGetY),
                Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive ClosingAfterIdle ClosingForNewHost Idle " + toBody
                + " ClosingAfterDone Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs + 100},
        // Bytes past a reply's framed end are read with it and dropped: a
        // connection that carried them is closed, and the next request is
        // dialled anew rather than reading them as the start of its reply.
        {"bytes past a length: the kept connection is closed, the next one dialled", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), Net::read("hello123456789"),
                Net::close(), Net::dial("a.example:80"), Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " ClosingAfterDone Idle " + toBody + " KeptAlive ClosingAfterIdle Idle", {0, 0},
            "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"bytes past the last chunk: the kept connection is closed", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kChunkedHead),
                Net::read("5\r\nhello\r\n0\r\n\r\nstray"), Net::close(), Net::dial("a.example:80"),
                Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " ReadingBody AwaitingLastAck ClosingAfterDone Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"bytes after a head that has no body: the kept connection is closed", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.1 204 No Content\r\n\r\nstray"), Net::close(), Net::dial("a.example:80"),
                Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            "Connecting SendingHead ReadingHead AwaitingHeadAck ClosingAfterDone Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hello", CHTTPv2Job::kKeepAliveMs},
        // A reply framed two ways may hide a second reply behind the one we
        // read: its connection is not used again.
        {"a length and chunks together: the kept connection is closed", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"),
                Net::read("5\r\nhello\r\n0\r\n\r\n"), Net::close(), Net::dial("a.example:80"),
                Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " ReadingBody AwaitingLastAck ClosingAfterDone Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"chunks in an HTTP/1.0 reply: the kept connection is closed", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"),
                Net::read("5\r\nhello\r\n0\r\n\r\n"), Net::close(), Net::dial("a.example:80"),
                Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " ReadingBody AwaitingLastAck ClosingAfterDone Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"an HTTP/1.0 keep-alive reply up to the peer's close: dialled anew", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX),
                Net::read("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\nhello"), Net::peerClose(),
                Net::close(), Net::dial("a.example:80"), Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " ReadingBody ClosingAfterDone Idle " + toBody + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"a kept connection that fails the send: dialled again, sent once more", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::fail(kResultTimedOut), Net::close(), Net::dial("a.example:80"), Net::write(kGetY),
                Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ResendingOnKept ClosingForNewHost Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"a kept connection the server closed meanwhile: sent once more", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kGetY), Net::peerClose(), Net::close(), Net::dial("a.example:80"),
                Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ResendingOnKept SendingHead ReadingHead ClosingForNewHost Idle "
                + toBody + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"a kept connection the server reset meanwhile: sent once more", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kGetY), Net::fail(static_cast<std::int32_t>(kPlatformReceiveFailed)), Net::close(),
                Net::dial("a.example:80"), Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ResendingOnKept SendingHead ReadingHead ClosingForNewHost Idle "
                + toBody + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        // The server has the request once its reply is slow to come or has
        // begun with an interim head: sending it again would make it twice.
        {"a kept connection whose reply times out: not sent again", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kGetY), Net::fail(kResultTimedOut), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ResendingOnKept SendingHead ReadingHead ClosingAfterError Idle",
            {0, kResultTimedOut}, "hello", 0},
        {"a kept connection closed after an interim head: not sent again", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kGetY), Net::read("HTTP/1.1 102 Processing\r\n\r\n"), Net::peerClose(),
                Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ResendingOnKept SendingHead ReadingHead ClosingAfterError Idle",
            {0, kResultTransactionFailed}, "hello", 0},
        // A POST is not safe to repeat: once its head and body have gone the
        // server may have acted on it, whatever becomes of the connection.
        // Only a head that never went whole is sent again.
        {"a POST on a kept connection the server closed before any reply: not sent again",
            {kKeepA, kKeptPost},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kPostX), Net::write("hello"), Net::peerClose(), Net::close()},
            0, Interrupt::None, nullptr,
            toBody
                + " KeptAlive CheckingKept ResendingOnKept SendingHead AwaitingBodyPart SendingBodyPart "
                  "ReadingHead ClosingAfterError Idle",
            {0, kResultTransactionFailed}, "hello", 0},
        {"a POST on a kept connection the server reset before any reply: not sent again", {kKeepA, kKeptPost},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::write(kPostX), Net::write("hello"),
                Net::fail(static_cast<std::int32_t>(kPlatformReceiveFailed)), Net::close()},
            0, Interrupt::None, nullptr,
            toBody
                + " KeptAlive CheckingKept ResendingOnKept SendingHead AwaitingBodyPart SendingBodyPart "
                  "ReadingHead ClosingAfterError Idle",
            {0, static_cast<std::int32_t>(kPlatformReceiveFailed)}, "hello", 0},
        {"a POST whose head fails to go on a kept connection: dialled again, sent once", {kKeepA, kKeptPost},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::read(""),
                Net::fail(kResultTimedOut), Net::close(), Net::dial("a.example:80"), Net::write(kPostX),
                Net::write("hello"), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ResendingOnKept ClosingForNewHost Idle "
                + "Connecting SendingHead AwaitingBodyPart SendingBodyPart ReadingHead AwaitingHeadAck "
                  "ReadingBody AwaitingBodyAck KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        // What comes on a kept connection while it is unused is looked for
        // before the next request goes on it: stray bytes (dropped) or the
        // peer's close make the job dial anew, so the reply read is the
        // request's own.
        {"a late 408 on a kept connection while unused: dropped, dialled anew", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello),
                Net::read("HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n"), Net::close(),
                Net::dial("a.example:80"), Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ClosingForNewHost Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
        {"a kept connection the peer closed while unused: dialled anew, sent once", {kKeepA, kKeepAAgain},
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::peerClose(),
                Net::close(), Net::dial("a.example:80"), Net::write(kGetY), Net::read(kHello), Net::close()},
            0, Interrupt::None, nullptr,
            toBody + " KeptAlive CheckingKept ClosingForNewHost Idle " + toBody
                + " KeptAlive ClosingAfterIdle Idle",
            {0, 0}, "hellohello", CHTTPv2Job::kKeepAliveMs},
    };
}

TEST(HttpJobScript, ExchangesRunAsScripted)
{
    // Each row runs in its own fixture, and a failure names the row through the trace in
    // `expectRow`.
    for (const ScriptRow& row : exchanges())
        expectRow(row, runRow(row));
}

// A state in which the job waits: how it is reached, and how a cancel or a
// stop there ends.
struct Waiting {
    // The state to interrupt in; it becomes the row's `at`.
    State state;
    std::vector<Request> requests;
    std::vector<Net::Step> script;
    // The event code the requester holds back, which keeps the job in an Awaiting state. Zero is
    // used where a stalled or delayed step keeps the job waiting instead.
    std::int32_t hold;
    // `pathTo` and `pathOut` are joined with one space into the row's expected path: how the state
    // is reached, then how the interrupt ends.
    std::string pathTo;
    std::string pathOut;
    // The last request's result; a request its sender cancelled comes back
    // with 24 whatever the job set.
    std::int32_t onCancel;
    // The last request's result after a stop. For example, `ClosingAfterDone` keeps
    // `kResultSucceeded` because its answer was already given.
    std::int32_t onStop;
    std::string body;
    std::uint32_t settledAt;
    // Both interrupts by default. The `KeptAlive` entry lists only Stop, since no request is held
    // there for a cancel to reach.
    std::vector<Interrupt> interrupts = {Interrupt::Cancel, Interrupt::Stop};
};

std::vector<ScriptRow> interruptions()
{
    // The exit path where the connection has an operation outstanding.
    const std::string out = "CancellingConnection ClosingAfterDone Idle";
    // The exit path where the requester is holding one of the job's events.
    const std::string outRequester = "CancellingRequester ClosingAfterDone Idle";
    const std::string toHead = "Connecting SendingHead ReadingHead AwaitingHeadAck";
    const std::string toBody = toHead + " ReadingBody AwaitingBodyAck";
    const Net::Step dialA = Net::dial("a.example:80");
    const std::int32_t cancelled = kResultCancelled;
    // `Net::stall` leaves a step unanswered so the job stays in the state. `Net::close(100)`
    // answers the close at 100 ms, which gives these entries their `settledAt` of 100.
    const Waiting waiting[] = {
        {&CHTTPv2Job::Connecting, {kGetA}, {Net::stall()}, 0, "Connecting", "CancellingDial Idle", cancelled,
            cancelled, "", 0},
        {&CHTTPv2Job::SendingHead, {kGetA}, {dialA, Net::stall(), Net::close()}, 0, "Connecting SendingHead",
            out, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::ReadingHead, {kGetA}, {dialA, Net::write(kScriptGetX), Net::stall(), Net::close()}, 0,
            "Connecting SendingHead ReadingHead", out, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::AwaitingHeadAck, {kGetA},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::close()}, CVXLHttpResponse::kRequestCode,
            toHead, outRequester, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::ReadingBody, {kGetA},
            {dialA, Net::write(kScriptGetX), Net::read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"),
                Net::stall(), Net::close()},
            0, toHead + " ReadingBody", out, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::AwaitingBodyAck, {kGetA},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::close()}, CVXLHttpBodyData::kCode,
            toBody, outRequester, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::AwaitingLastAck, {kGetA},
            {dialA, Net::write(kScriptGetX), Net::read(kChunkedHead + "0\r\n\r\n"), Net::close()},
            CVXLHttpBodyData::kCode, toHead + " ReadingBody AwaitingLastAck", outRequester, cancelled,
            cancelled, "", 0},
        {&CHTTPv2Job::AwaitingBodyPart, {kPostByLength}, {dialA, Net::write(kPostX), Net::close()},
            CVXLHttpBodyRequest::kCode, "Connecting SendingHead AwaitingBodyPart", outRequester, cancelled,
            cancelled, "", 0},
        {&CHTTPv2Job::SendingBodyPart, {kPostByLength},
            {dialA, Net::write(kPostX), Net::stall(), Net::close()}, 0,
            "Connecting SendingHead AwaitingBodyPart SendingBodyPart", out, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::AwaitingChunk, {kPostInChunks}, {dialA, Net::write(kPostX), Net::close()},
            CVXLHttpBodyRequest::kCode, "Connecting SendingHead AwaitingChunk", outRequester, cancelled,
            cancelled, "", 0},
        {&CHTTPv2Job::SendingChunkHead, {kPostInChunks},
            {dialA, Net::write(kPostX), Net::stall(), Net::close()}, 0,
            "Connecting SendingHead AwaitingChunk SendingChunkHead", out, cancelled, cancelled, "", 0},
        {&CHTTPv2Job::SendingChunkData, {kPostInChunks},
            {dialA, Net::write(kPostX), Net::write("5\r\n"), Net::stall(), Net::close()}, 0,
            "Connecting SendingHead AwaitingChunk SendingChunkHead SendingChunkData", out, cancelled,
            cancelled, "", 0},
        {&CHTTPv2Job::CheckingKept, {kKeepA, kKeepAAgain},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::stall(), Net::close()}, 0,
            toBody + " KeptAlive CheckingKept", out, cancelled, cancelled, "hello", 0},
        {&CHTTPv2Job::ResendingOnKept, {kKeepA, kKeepAAgain},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::read(""), Net::stall(), Net::close()}, 0,
            toBody + " KeptAlive CheckingKept ResendingOnKept", out, cancelled, cancelled, "hello", 0},
        // Waiting for the dialer to close: the close is answered at 100 ms.
        {&CHTTPv2Job::ClosingAfterDone, {kGetA},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::close(100)}, 0,
            toBody + " ClosingAfterDone", "Idle", cancelled, kResultSucceeded, "hello", 100},
        {&CHTTPv2Job::ClosingAfterError, {kGetA},
            {dialA, Net::write(kScriptGetX), Net::read("HTTP/1.1 200 OK\r\nnot a header\r\n\r\n"),
                Net::close(100)},
            0, "Connecting SendingHead ReadingHead ClosingAfterError", "Idle", cancelled, kResultMalformed,
            "", 100},
        // The request waiting for the new host is answered, not sent.
        {&CHTTPv2Job::ClosingForNewHost, {kKeepA, kKeepB},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::close(100)}, 0,
            toBody + " KeptAlive ClosingForNewHost", "Idle", cancelled, cancelled, "hello", 100},
        // No request is held: a stop closes the connection at once.
        {&CHTTPv2Job::KeptAlive, {kKeepA}, {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::close()},
            0, toBody + " KeptAlive", "ClosingAfterIdle Idle", kResultSucceeded, kResultSucceeded, "hello", 0,
            {Interrupt::Stop}},
        {&CHTTPv2Job::ClosingAfterIdle, {kKeepA},
            {dialA, Net::write(kScriptGetX), Net::read(kHello), Net::close(CHTTPv2Job::kKeepAliveMs + 100)},
            0, toBody + " KeptAlive ClosingAfterIdle", "Idle", kResultSucceeded, kResultSucceeded, "hello",
            CHTTPv2Job::kKeepAliveMs + 100},
    };
    std::vector<ScriptRow> rows;
    for (const Waiting& w : waiting) {
        for (Interrupt interrupt : w.interrupts) {
            const bool cancel = interrupt == Interrupt::Cancel;
            // Every request before the last is expected to succeed. Only the last one carries the
            // interrupt's result; for example, a cancel in `CheckingKept` expects
            // {`kResultSucceeded`, `kResultCancelled`}.
            std::vector<std::int32_t> results(w.requests.size(), kResultSucceeded);
            results.back() = cancel ? w.onCancel : w.onStop;
            // Rows are named like "cancel in CheckingKept", after the state.
            rows.push_back(
                {std::string(cancel ? "cancel in " : "stop in ") + stateName(CVXLHsm::toHandler(w.state)),
                    w.requests, w.script, w.hold, interrupt, w.state, w.pathTo + " " + w.pathOut, results,
                    w.body, w.settledAt});
        }
    }
    return rows;
}

TEST(HttpJobScript, CancelAndStopInEachWaitingState)
{
    // Each generated row runs in its own fixture, like the exchange rows.
    for (const ScriptRow& row : interruptions())
        expectRow(row, runRow(row));
}

// A second requester posts while the job is busy with the first's request,
// in each state the first's exchange waits in (one step answered at 100 ms).
// The job holds its request in progress until it answers it, and a handler
// takes no other incoming event meanwhile: the second waits in the queue, is
// served afterwards, and each answer reaches its own requester.
TEST(HttpJobScript, ARequestPostedDuringAnExchangeWaitsUntilTheFirstIsAnswered)
{
    // A dial step answered at 100 ms, so the job is still `Connecting` when the second request is
    // posted.
    const Net::Step dialLater {Net::Kind::Dial, "a.example:80", 0, 100};
    const std::string lengthHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    // Each entry delays one step of the first exchange by 100 ms, which pins the job in `state` at
    // the moment the second request arrives.
    const struct {
        State state;
        std::vector<Net::Step> first;
    } rows[] = {
        {&CHTTPv2Job::Connecting, {dialLater, Net::write(kScriptGetX), Net::read(kHello), Net::close()}},
        {&CHTTPv2Job::SendingHead,
            {Net::dial("a.example:80"), Net::write(kScriptGetX, 100), Net::read(kHello), Net::close()}},
        {&CHTTPv2Job::ReadingHead,
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello, 100), Net::close()}},
        {&CHTTPv2Job::ReadingBody,
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(lengthHead),
                Net::read("hello", 100), Net::close()}},
        {&CHTTPv2Job::ClosingAfterDone,
            {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::close(100)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(stateName(CVXLHsm::toHandler(row.state)));
        ScriptedHttpJob f;
        // Records the codes, events and results that reach the second requester, in arrival order.
        TraceJob other {"second requester"};
        f.driver.attach(&other);
        // Lets the second requester start first; its start is `other.codes[0]`.
        f.driver.runUntilIdle();
        std::vector<Net::Step> script = row.first;
        // The second exchange's steps follow the first's close, since the job serves it only after
        // answering the first.
        for (const Net::Step& step : {Net::dial("b.example:8080"), Net::write("HEAD /z HTTP/1.1\r\n"),
                 Net::read("HTTP/1.1 204 No Content\r\n\r\n"), Net::close()})
            script.push_back(step);
        f.network.setScript(script);
        f.start(CVXLHttpRequest::kGet, "http://a.example/x");
        f.driver.runUntilIdle();
        // The first exchange must be waiting in the row's state, or posting the second tests
        // nothing.
        ASSERT_TRUE(f.job.isIn(row.state));

        CVXLHttpRequest second(CVXLHttpRequest::kHead, 29);
        // The request is reset with an empty string before its URL is set, and only then posted.
        second.reset(CVXLString(""));
        second.setUrl(CVXLString("http://b.example:8080/z"));
        other.post(&f.job, &second);
        f.driver.runUntilIdle();
        EXPECT_TRUE(f.job.isIn(row.state)) << "the first exchange goes on";
        // `isInProgress` being false shows the job did not take up the second request while the
        // first is out.
        EXPECT_FALSE(f.job.isInProgress(&second)) << "the second is not taken while the first is out";

        // Drives through the delayed step and both exchanges until no timer remains.
        for (int round = 0; round < kScriptMaxRounds && f.driver.runToNextTimer(); ++round) { }
        EXPECT_EQ(kResultSucceeded, f.current.result);
        EXPECT_EQ(200, f.current.status);
        EXPECT_EQ("hello", f.current.body);
        // The second requester saw the start, its head (204), then its answer.
        ASSERT_EQ(3u, other.codes.size());
        // `codes[1]` is the 204 head; `events[2]` is the posted request coming back with its
        // result.
        EXPECT_EQ(CVXLHttpResponse::kRequestCode, other.codes[1]);
        EXPECT_EQ(&second, other.events[2]);
        EXPECT_EQ(kResultSucceeded, other.results[2]);
        EXPECT_EQ("", f.network.mismatches());
        EXPECT_TRUE(f.network.allUsed());
        // After both exchanges the job is back in Idle, with both scripts used up.
        EXPECT_TRUE(f.job.isIn(&CHTTPv2Job::Idle));
    }
}

// A stop that comes after the last acknowledgement was taken, while the
// exchange's end is still on its way to the machine, must not leave the
// connection kept: the stop would wait for the keep-alive time.
TEST(HttpJobScript, AStopAsTheExchangeEndsClosesAtOnce)
{
    ScriptedHttpJob f;
    f.network.setScript(
        {Net::dial("a.example:80"), Net::write(kScriptGetX), Net::read(kHello), Net::close()});
    // Holding body data keeps the job in `AwaitingBodyAck` with the ack in the test's hands.
    f.holdCode = CVXLHttpBodyData::kCode;
    f.start(kKeepA.method, kKeepA.url, "", kKeepA.flags);
    f.driver.runUntilIdle();
    ASSERT_TRUE(f.job.isIn(&CHTTPv2Job::AwaitingBodyAck));
    ASSERT_NE(nullptr, f.held);

    // Finishing the held event acknowledges the last body part, and clearing `held` keeps it from
    // being finished twice.
    f.requester.finishEvent(f.held);
    f.held = nullptr;
    // A single driver step lets the ack in but leaves the exchange's end still queued, so the stop
    // lands in that gap.
    f.driver.step();
    // Stopping here must close the kept connection straight away, not after `kKeepAliveMs`.
    f.job.stop();
    f.driver.runUntilIdle();

    EXPECT_EQ(kResultCancelled, f.current.result);
    EXPECT_TRUE(f.job.isIn(&CHTTPv2Job::Idle));
    // `kHandlerFinished` shows the stop completed within `runUntilIdle`, with no keep-alive timer
    // left waiting.
    EXPECT_EQ(kHandlerFinished, f.job.runState());
    EXPECT_EQ("", f.network.mismatches());
    EXPECT_TRUE(f.network.allUsed());
}

TEST(HttpJobScript, EveryStateIsReachedByARow)
{
    std::set<std::string> reached;
    // Builds both row tables and collects every whitespace-separated state name from their paths.
    for (const auto& rows : {exchanges(), interruptions()}) {
        for (const ScriptRow& row : rows) {
            std::istringstream path(row.path);
            for (std::string state; path >> state;)
                reached.insert(state);
        }
    }
    for (const auto& leaf : kLeafStates)
        EXPECT_EQ(1u, reached.count(leaf.name)) << leaf.name;
}

} // namespace
