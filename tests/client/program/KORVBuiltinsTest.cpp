/*
 * Tests the built-in functions that compiled scenario programs call while running on a stack
 * machine. program() wraps a body in a main function. kScreens supplies screen functions that show
 * a UI job, wait on it and react to the codes it sends. The fixture helpers compile, attach and
 * start a program, and play answers each wait with the next code in pool.script. Tests check
 * several things: the rendered result, the requests queued to the Client, what each UI job
 * received, the depth of the UI job stack, and how a run ends when jobs stop on their own,
 * scenario loads are held or cancelled, or object references become stale. The last group calls
 * CKORVClientServices directly on the Client.
 */
#include "tests/client/KORVFixture.h"

#include "engine/client/program/KORVAlbumSummaryRequest.h"
#include "engine/client/program/Producer.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/scenario/ScenarioResultEvent.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"

#include <algorithm>
#include <functional>

namespace {

// The source gets an entry point main, a global g that the @start function zeroes, and main(code,
// arg) with locals a and b. The body goes inside main, and extra functions follow main's closing
// brace. Runs start main with code 1 and the given arg.
std::string program(const std::string& body, const std::string& extra = "")
{
    return "entry main;\nglobal g;\nfunction 0 @start() { g = 0; return 0; }\n"
           "function 1 main(code, arg) {\n    var a, b;\n"
        + body + "\n}\n" + extra;
}

// s_show(type, arg) shows a job of that type, tags it with "given", and handles each code the job
// sends: 10 returns the job's output, 20 and 21 set a resume event (21 then switches to job 0), 22
// sends itself 23, which returns "self", 24 sends 31 to the job, 26 forwards arg, 8 returns 0 and
// 9 halts. s_list, s_view and s_browser stack jobs 21, 31 and 13, and the browser's 22 uses
// _return_to back into s_list.
const char* const kScreens = R"(
screen function s_show(type, arg) {
    @switch_to_uijob(type);
    @uij_set("given", type);
    @uijob_go();
    wait {
    case 10: return "done " + @uij_get("output");
    case 20: _set_resume_event(13);
    case 21: _set_resume_event(13); @switch_to_uijob(0);
    case 22: _send_self(23);
    case 23: return "self";
    case 24: _send_to_uijob(31);
    case 26: _fwd_to_uijob(arg);
    case 8: return 0;
    case 9: halt;
    }
}
screen function s_list() {
    var r;
    @switch_to_uijob(21);
    @uijob_go();
    wait {
    case 53: r = s_view();
    case 8: return r;
    }
}
screen function s_view() {
    @switch_to_uijob(31);
    @uijob_go();
    wait {
    case 22: return s_browser();
    }
}
screen function s_browser() {
    @switch_to_uijob(13);
    @uijob_go();
    wait {
    case 22: _return_to("s_list", "back to the list");
    }
}
)";

class KORVBuiltinsTest : public KORVFixture {
public:
    // Runs `main(code, arg)` of the program to its end, answering screens
    // with the script.
    CVXLRunRequest& runProgram(const std::string& source, CVXLVariant arg = CVXLVariant())
    {
        // Programs are kept in programs until the fixture goes, so each compiled program lives as
        // long as the test that started it.
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), source);
        CStackMachine& m = attach(*programs.back());
        machine = &m;
        // The two values become main's code and arg. play then answers every screen from
        // pool.script until the script runs out or the run ends.
        CVXLRunRequest& r = start(m, {CVXLVariant(1), arg});
        play(r);
        return r;
    }
    // render gives texts such as "<empty>", "<null>" and "<ref>" for values that are not plain
    // strings or numbers, as the expectations below use.
    std::string result(const CVXLRunRequest& r) { return ScriptedUiJobPool::render(r.resultValue()); }
    // Starts a run whose program loads the scenario "blog", with
    // `scenarios` started under the Client as its Scenario Manager; the
    // run's machine is `machine`.
    CVXLRunRequest& startLoadingBlogWith(TraceJob& scenarios)
    {
        // The scenario job is started and run before services.scenarios points at it, so the load
        // posted by the program reaches a job that is already running.
        client->startChild(&scenarios);
        run();
        services.scenarios = &scenarios;
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), program("a = _load_scenario(\"blog\"); return 1;"));
        machine = &attach(*programs.back());
        // The run is started but not played, so the caller can inspect the load that the scenario
        // job is holding.
        return start(*machine, {CVXLVariant(1)});
    }

    // Starts s_outer: the list 21, then screen 5 over it on 53. onEnd is the
    // program's answer to the list's 8. The run's machine is `machine`, the
    // list `coveredList`.
    CVXLRunRequest& startCoveredList(const std::string& onEnd)
    {
        // s_outer shows list 21. On 53 it calls s_show(5, 0), which covers the list with screen 5.
        // On 8 it runs onEnd.
        const std::string outer = "screen function s_outer() {\n    @switch_to_uijob(21);\n    @uijob_go();\n"
                                  "    wait {\n    case 53: s_show(5, 0);\n    case 8: "
            + onEnd + "\n    }\n}\n";
        // An empty script leaves the run at the list's first wait, so stack.current() is the list
        // at that point.
        pool.script = {};
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), program("return s_outer();", std::string(kScreens) + outer));
        machine = &attach(*programs.back());
        CVXLRunRequest& r = start(*machine, {CVXLVariant(1)});
        coveredList = stack.current();
        // Screen 5 is pushed on 53 and then waits, because the script has nothing more to answer
        // it with.
        pool.script = {{53, {}}};
        play(r);
        return r;
    }

    std::vector<std::unique_ptr<CVXLScenarioProgram>> programs;
    CStackMachine* machine = nullptr;
    CVXLUiJob* coveredList = nullptr;
};

// Each case runs program(body, extra) with its own arg and checks the rendered result and,
// optionally, the side effects on the recording services. The setup before the table seeds what
// the cases read: events, the capture location, config strings, a contact and one new message key.
TEST_F(KORVBuiltinsTest, BuiltinCallsAndTheirEffects)
{
    TestSummary summary("m-17", "t-4");
    // A media event with value 5 and a text event carrying "k-new". _ev_cracker 0 reads the first
    // one's number and 1 reads the second one's text.
    CMediaAccessEvent numberEvent(80);
    numberEvent.setValue(5);
    CMenuTextEvent textEvent(104);
    textEvent.setText("k-new");
    client->setCaptureLocation(7);
    client->settings().setPersistentString("pers.account_mgmt", "http://acct.example/");
    client->settings().setPersistentString("pers.media_browse", "http://browse.example/");
    // Internal config 2 reads the empty key, so the third config value is "the empty key".
    client->settings().setPersistentString("", "the empty key");
    // A contact added beforehand shows that _reset_global_contacts leaves the global contacts
    // empty.
    client->getGlobalContacts().addNew()->set(1, "+15551234", "Ann");
    // _is_msg_new of textEvent finds "k-new" among the new messages and gives 1; for 0 it gives 0.
    // Together they render as "10".
    services.newMessages.insert("k-new");

    struct Case {
        const char* name;
        std::string body;
        CVXLVariant arg;
        const char* result;
        std::function<void(KORVBuiltinsTest&)> check;
    };
    const Case cases[] = {
        {"_print with no value pops only its count", "_print(); return \"after\";", {}, "after",
            [](KORVBuiltinsTest& t) { EXPECT_EQ(t.services.traces, std::vector<std::string> {""}); }},
        {"_print writes its values in order", "_print(\"Unknown launch command \", 84, \"!\");", {}, "0",
            [](KORVBuiltinsTest& t) {
                // Three values of mixed type print as one trace line, with no separators.
                EXPECT_EQ(t.services.traces, std::vector<std::string> {"Unknown launch command 84!"});
            }},
        {"contacts and media selection",
            "_reset_global_contacts(); _copy_oem_contacts_to_global_contact_container();"
            " _mam_deselect_all(); return 1;",
            {}, "1",
            [](KORVBuiltinsTest& t) {
                EXPECT_EQ(t.services.contactResets, 1);
                EXPECT_EQ(t.client->getGlobalContacts().count(), 0u);
                EXPECT_EQ(t.services.contactCopies, 1);
                EXPECT_EQ(t.services.deselects, 1);
            }},
        {"_enqueue_return_to_idle", "_enqueue_return_to_idle(); return 0;", {}, "0",
            [](KORVBuiltinsTest& t) {
                ASSERT_EQ(t.requests.size(), 1u);
                EXPECT_EQ(t.requests[0].kind, kUIRequestReturnToIdle);
            }},
        {"_launch_browser_uri_location skips an empty text; 35 does not",
            "_launch_browser_uri_location(\"\"); _launch_browser_uri_location(\"http://a.example/\");"
            " _enq_process_url_request_activity(\"\"); return 0;",
            {}, "0",
            [](KORVBuiltinsTest& t) {
                // The empty URL is queued only by _enq_process_url_request_activity.
                // _launch_browser_uri_location skips it, so two requests result.
                ASSERT_EQ(t.requests.size(), 2u);
                EXPECT_EQ(t.requests[0].kind, kUIRequestProcessUrl);
                EXPECT_EQ(t.requests[0].url, "http://a.example/");
                EXPECT_EQ(t.requests[1].kind, kUIRequestProcessUrl);
                EXPECT_EQ(t.requests[1].url, "");
            }},
        {"capture store 7 is a phone store", "return _get_capture_album_location();", {}, "458755", nullptr},
        {"default local store 2", "return _get_default_local_album_location();", {}, "131075", nullptr},
        {"locus of a packed location",
            "return _storage_location_to_locus(_media_storage_area_to_storage_location(8));", {}, "4",
            nullptr},
        {"unknown store", "return _media_storage_area_to_storage_location(9);", {}, "0", nullptr},
        {"third-party upload always, non-new summaries never",
            "return \"\" + _is_3rd_party_upload_supported() + _show_non_new_message_summaries();", {}, "10",
            nullptr},
        {"_get_internal_config 0, 1 and 2",
            "return _get_internal_config(0) + \"|\" + _get_internal_config(1) + \"|\" + "
            "_get_internal_config(2);",
            {}, "http://acct.example/|http://browse.example/|the empty key", nullptr},
        {"_refresh_destlist", "_refresh_destlist(); return 0;", {}, "0",
            [](KORVBuiltinsTest& t) {
                // Each key is seeded with "x" before the read, so a value left untouched would
                // show. _refresh_destlist leaves all three empty and writes "false" to
                // vrax.mdn_changed.
                for (const char* key : {"vrax.url", "pers.vrax.id", "vrax.ver_id"}) {
                    CVXLString value("x");
                    t.client->settings().getPersistentString(key, &value);
                    EXPECT_STREQ(value.c_str(), "") << key;
                }
                CVXLString changed;
                t.client->settings().getPersistentString("vrax.mdn_changed", &changed);
                EXPECT_STREQ(changed.c_str(), "false");
            }},
        {"@vxl_set and @vxl_get; absent is empty",
            "@vxl_set(\"k\", 5); a = @vxl_get(\"missing\"); return @vxl_get(\"k\") + a;", {}, "5", nullptr},
        {"@vxl_get of an absent name", "return @vxl_get(\"missing\");", {}, "<empty>", nullptr},
        {"@uij_get and @uij_set without a UI job", "@uij_set(\"x\", 1); return @uij_get(\"x\");", {},
            "<empty>", nullptr},
        {"message summary ids",
            "return _get_message_id(arg) + \"/\" + _get_thread_address(arg) + \"/\""
            " + _get_ThreadId_from_Message_Summary(arg);",
            CVXLVariant(static_cast<const void*>(static_cast<const CVXLObject*>(&summary))), "m-17/m-17/t-4",
            nullptr},
        {"ids of something that is no summary",
            "return _get_message_id(7) + _get_ThreadId_from_Message_Summary(arg);", {}, "", nullptr},
        {"_ev_cracker 0 reads the event's number",
            "return \"\" + _ev_cracker(0, arg) + \"|\" + _ev_cracker(1, arg) + \"|\" + _ev_cracker(2, arg);",
            CVXLVariant(static_cast<const void*>(static_cast<const CVXLObject*>(&numberEvent))), "5||",
            nullptr},
        {"_ev_cracker 1 reads the event's text", "return _ev_cracker(1, arg);",
            CVXLVariant(static_cast<const void*>(static_cast<const CVXLObject*>(&textEvent))), "k-new",
            nullptr},
        {"_ev_cracker of no event", "return _ev_cracker(0, 12345);", {}, "<empty>", nullptr},
        {"_is_msg_new asks the thread database by the event's text",
            "return \"\" + _is_msg_new(arg) + _is_msg_new(0);",
            CVXLVariant(static_cast<const void*>(static_cast<const CVXLObject*>(&textEvent))), "10", nullptr},
        {"_return_to a name no caller bears changes nothing", "a = f_inner(); return a;", {}, "inner went on",
            nullptr},
        {"_return_to a plain caller returns the value to its call", "return f_outer();", {}, "outer got 42",
            nullptr},
        {"_return_to never matches the current function", "return f_self();", {}, "self went on", nullptr},
    };
    // Shared by every case. f_inner names a function that is not on the call stack. f_deep names
    // f_outer two frames up. f_self names itself. The results show that only f_deep's call changes
    // the flow, with f_outer's call to f_middle returning 42.
    const std::string extra = "function f_inner() { _return_to(\"nobody\", 5); return \"inner went on\"; }\n"
                              "function f_outer() { var r; r = f_middle(); return \"outer got \" + r; }\n"
                              "function f_middle() { f_deep(); return \"middle went on\"; }\n"
                              "function f_deep() { _return_to(\"f_outer\", 42); return \"deep went on\"; }\n"
                              "function f_self() { _return_to(\"f_self\", 1); return \"self went on\"; }\n";
    // Worked locations: 458755 is 0x00070003 (capture store 7 in the upper 16 bits, 3 in the
    // lower), and 131075 is 0x00020003. Area 8's location gives locus 4, its low 16 bits, as
    // 524292 (0x00080004) in the album test shows. Area 9 is unknown and gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.traces.clear();
        requests.clear();
        CVXLRunRequest& r = runProgram(program(c.body, extra), c.arg);
        ASSERT_TRUE(answered(r));
        EXPECT_EQ(r.completion(), kCompletionReturned);
        EXPECT_EQ(result(r), c.result);
        if (c.check)
            c.check(*this);
    }
}

// _assert(1) lets the run go on. _assert(0) ends it as failed, before the return, with the
// machine's assertion error.
TEST_F(KORVBuiltinsTest, AssertionStopsTheRunWithErrorMinus2)
{
    CVXLRunRequest& r = runProgram(program("_assert(1); _assert(0); return 1;"));
    ASSERT_TRUE(answered(r));
    EXPECT_EQ(r.completion(), kCompletionFailed);
    EXPECT_EQ(machine->error(), kResultMachineAssertionFailed);
}

TEST_F(KORVBuiltinsTest, ScreenBuiltinsTalkToTheCurrentUiJob)
{
    // Each answer ends one wait of s_show in turn. 20, 21 and 24 lead back to the wait, and 10
    // returns the output set with it. Only one job is shown, because @switch_to_uijob(0) shows
    // nothing.
    pool.script = {{20, {}}, {21, {}}, {24, {}}, {10, {{"output", CVXLVariant("out")}}}};
    CVXLRunRequest& r = runProgram(program("return s_show(3, arg);", kScreens));
    ASSERT_TRUE(answered(r));
    EXPECT_STREQ(r.resultValue().toString().c_str(), "done out");
    ASSERT_EQ(pool.shown.size(), 1u);
    EXPECT_EQ(pool.shown[0].type, 3);
    EXPECT_EQ(pool.shown[0].properties.at("given"), "3");
    // Resume 13 is posted at the next wait; "@switch_to_uijob"(0) clears a
    // pending resume and shows nothing; "_send_to_uijob" posts at once.
    EXPECT_EQ(pool.shown[0].received, (std::vector<std::int32_t> {13, 31}));
    EXPECT_EQ(stack.depth(), 0u);
}

// The 22 from the pool makes s_show send itself 23. The next wait takes that 23 with no further
// answer from the pool and returns "self".
TEST_F(KORVBuiltinsTest, SendSelfMakesTheNextWaitReturnTheCode)
{
    pool.script = {{22, {}}};
    CVXLRunRequest& r = runProgram(program("return s_show(3, arg);", kScreens));
    ASSERT_TRUE(answered(r));
    EXPECT_STREQ(r.resultValue().toString().c_str(), "self");
}

// Codes from 68 up are the machine's own: sent by the program, an activity
// code would reach the Producer as one the user chose, and the continue code
// would wake the wait that follows before any job answered.
TEST_F(KORVBuiltinsTest, ASelfSentCodeEndsTheWaitButTheMachinesOwnCodesAreRefused)
{
    // The code is sent before the wait starts. A code the wait accepts ends it at once, with no
    // answer from the job; a refused code leaves it waiting.
    const char* const selfSend = R"(
screen function s_self(code) {
    @switch_to_uijob(5);
    @uijob_go();
    _send_self(code);
    wait {
    case 10: return "job answered";
    case 8: return "back";
    case 23: return "self";
    }
}
)";
    struct Case {
        std::int32_t code;
        const char* result;
        bool waitsForTheJob;
    };
    // 23 and kEvBack end the first wait without play. The continue code and the two activity codes
    // are refused, so the run waits until the pool's 10.
    const Case cases[] = {
        {23, "self", false},
        {kEvBack, "back", false},
        {kEventContinue, "job answered", true},
        {CProducer::kFirstMenuActivity, "job answered", true},
        {CProducer::kFirstNestedActivity, "job answered", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        pool.script = {};
        pool.shown.clear();
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), program("return s_self(arg);", selfSend));
        CStackMachine& m = attach(*programs.back());
        CVXLRunRequest& r = start(m, {CVXLVariant(1), CVXLVariant(static_cast<int>(c.code))});
        ASSERT_EQ(pool.shown.size(), 1u);
        EXPECT_EQ(answered(r), !c.waitsForTheJob);
        // While it waits, the run is still alive on one shown job, and the refused code never
        // reached the Producer.
        if (c.waitsForTheJob) {
            EXPECT_TRUE(m.interpreter().isRunning());
            EXPECT_EQ(stack.depth(), 1u);
            EXPECT_EQ(std::count(producer.codes.begin(), producer.codes.end(), c.code), 0);
            pool.script = {{10, {}}};
            play(r);
            ASSERT_TRUE(answered(r));
        }
        EXPECT_EQ(r.completion(), kCompletionReturned);
        EXPECT_EQ(result(r), c.result);
    }
    // The log is flushed so the file read below holds the refusal lines.
    CVXLLog::flush();
    const std::string log = engine.root().readFile("log/engine.log");
    EXPECT_NE(log.find("_send_self: continue code 118 refused"), std::string::npos);
    EXPECT_NE(log.find("_send_self: engine code 112 refused"), std::string::npos);
}

TEST_F(KORVBuiltinsTest, ReturnToUnwindsScreenFunctionsAndTheirJobs)
{
    // 53 opens s_view (31), 22 opens s_browser (13), and 22 makes _return_to unwind both screen
    // functions back to s_list. There the pending call s_view() yields "back to the list", and the
    // list's 8 returns it.
    pool.script = {{53, {}}, {22, {}}, {22, {}}, {8, {}}};
    CVXLRunRequest& r = runProgram(program("return s_list();", kScreens));
    ASSERT_TRUE(answered(r));
    EXPECT_STREQ(r.resultValue().toString().c_str(), "back to the list");
    EXPECT_EQ(pool.shownTypes(), (std::vector<int> {21, 31, 13}));
    // The list goes on waiting and is told to go on after a sub-flow.
    EXPECT_EQ(pool.shown[0].received, std::vector<std::int32_t> {kResumeAfterSubflow});
    // Jobs 31 and 13 were popped together with their frames, and neither is still being released.
    EXPECT_EQ(stack.depth(), 0u);
    EXPECT_EQ(stack.releasingCount(), 0u);
}

// What a function unwound by "_return_to" had pushed for the expression it
// was in (a variable to assign, an operand) is gone with its frame: the
// caller's next instruction must find its own values on top.
TEST_F(KORVBuiltinsTest, ReturnToDropsTheValuesOfTheFramesItUnwinds)
{
    // inner jumps straight back to main's call of mid with "back", skipping mid (and mid2) and
    // anything they had on the stack.
    const char* const inner = R"(
function inner() {
    _return_to("main", "back");
    return "inner";
}
)";
    struct Case {
        const char* mid;
        const char* result;
    };
    const Case cases[] = {
        // r is mid's second to last variable, as a is main's.
        {"function mid() { var r, s; r = inner(); return \"mid\"; }", "kept|back"},
        {"function mid() { return 100 + inner(); }", "kept|back"},
        {"function mid() { return \"x\" + mid2(); }\nfunction mid2() { var r, s; s = 1; r = inner(); }",
            "kept|back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mid);
        // a is set before the call. If values left by the unwound frames stayed on top, a or b
        // would read them instead of "kept" and "back".
        CVXLRunRequest& r = runProgram(
            program("a = \"kept\"; b = mid(); return a + \"|\" + b;", std::string(c.mid) + inner));
        ASSERT_TRUE(answered(r));
        EXPECT_EQ(r.completion(), kCompletionReturned);
        EXPECT_EQ(result(r), c.result);
    }
}

TEST_F(KORVBuiltinsTest, ForwardedActivityEventGoesToTheCurrentUiJob)
{
    // The Producer keeps the activity event in progress while the run lasts.
    CVXLFlagEvent activity(100);
    // The handler finishes every event except activity, which stays pending with the Producer like
    // an activity it is still running.
    producer.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e != &activity)
            job.finishEvent(e);
    };
    TraceJob sender("sender");
    client->startChild(&sender);
    run();
    sender.post(&producer, &activity);
    run();
    // Both 26 answers forward arg, the activity event, but the job receives it only once.
    pool.script = {{26, {}}, {26, {}}, {8, {}}};
    CVXLRunRequest& r = runProgram(program("return s_show(28, arg);", kScreens),
        CVXLVariant(static_cast<const void*>(static_cast<const CVXLObject*>(&activity))));
    ASSERT_TRUE(answered(r));
    ASSERT_EQ(pool.shown.size(), 1u);
    // Once only: the second time the event is no longer the Producer's.
    EXPECT_EQ(pool.shown[0].received, std::vector<std::int32_t> {100});
    EXPECT_EQ(producer.findPending(100), nullptr);
    // The sender is stopped and the engine run so the job winds down before the test ends.
    sender.stop();
    run();
}

TEST_F(KORVBuiltinsTest, SignalElevenGoesToTheUiJobAndNeverResumesTheProgram)
{
    // With an empty script the run stops at its first wait on job 5.
    pool.script = {};
    programs.push_back(std::make_unique<CVXLScenarioProgram>());
    compile(*programs.back(), program("return s_show(5, arg);", kScreens));
    CStackMachine& m = attach(*programs.back());
    CVXLRunRequest& r = start(m, {CVXLVariant(1)});
    ASSERT_EQ(pool.shown.size(), 1u);
    // The resume code posted to the machine goes to the shown job. The wait stays open, and only
    // the later 8 ends the run, with 0.
    producer.post(&m, new CVXLSimpleEvent(kResumeRefresh));
    run();
    EXPECT_FALSE(answered(r));
    EXPECT_EQ(pool.shown[0].received, std::vector<std::int32_t> {kResumeRefresh});
    pool.script = {{8, {}}};
    play(r);
    ASSERT_TRUE(answered(r));
    EXPECT_EQ(r.resultValue().toInt(), 0);
}

TEST_F(KORVBuiltinsTest, AJobTypeThePoolCannotGiveStopsTheRun)
{
    // No job of type 47 is available, so nothing is shown. The run fails with the bad-program
    // error and logs the type it could not get.
    CVXLRunRequest& r = runProgram(program("return s_show(47, arg);", kScreens));
    ASSERT_TRUE(answered(r));
    EXPECT_EQ(r.completion(), kCompletionFailed);
    EXPECT_EQ(machine->error(), kResultMachineBadProgram);
    EXPECT_TRUE(pool.shown.empty());
    CVXLLog::flush();
    EXPECT_NE(engine.root().readFile("log/engine.log").find("no UI job of type 47"), std::string::npos);
}

// Only a reference the engine handed to the run is read as an object: one the
// program moved with "+" reads as null and is never cast (ASan would see it).
TEST_F(KORVBuiltinsTest, AReferenceMovedByPlusReadsAsNull)
{
    // arg refers to a live summary. The program may pass it on, and arg + 0 still reads as the
    // same reference.
    TestSummary summary("m-17", "t-4");
    const CVXLVariant arg(static_cast<const void*>(static_cast<const CVXLObject*>(&summary)));
    struct Case {
        const char* body;
        const char* result;
    };
    // arg + 1 and arg + 2 read as null, so both built-ins give empty text and only "/" remains.
    const Case cases[] = {
        {"return _get_message_id(arg) + \"/\" + _get_ThreadId_from_Message_Summary(arg);", "m-17/t-4"},
        {"return _get_message_id(arg + 1) + \"/\" + _get_ThreadId_from_Message_Summary(arg + 2);", "/"},
        {"return _get_message_id(arg + 0);", "m-17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CVXLRunRequest& r = runProgram(program(c.body), arg);
        ASSERT_TRUE(answered(r));
        EXPECT_STREQ(r.resultValue().toString().c_str(), c.result);
    }

    // A job is handed the moved reference as null.
    pool.script = {{8, {}}};
    const char* const hand = R"(
screen function s_hand(arg) {
    @switch_to_uijob(5);
    @uij_set("xferobject", arg + 1);
    @uij_set("kept", arg);
    @uijob_go();
    wait {
    case 8: return 0;
    }
}
)";
    // The job gets "xferobject" as null and "kept" as the original reference.
    CVXLRunRequest& r = runProgram(program("return s_hand(arg);", hand), arg);
    ASSERT_TRUE(answered(r));
    ASSERT_FALSE(pool.shown.empty());
    EXPECT_EQ(pool.shown[0].properties.at("xferobject"), "<null>");
    EXPECT_EQ(pool.shown[0].properties.at("kept"), "<ref>");
}

// A reference whose object is destroyed while the run waits on a screen reads
// as null afterwards: a deleted one (ASan would see the read) and one whose
// address a new object took at once.
TEST_F(KORVBuiltinsTest, AReferenceFreedDuringTheRunReadsAsNull)
{
    // The id is read once before the screen and twice after it. The expected "m-17//" shows that
    // only the first read, made while the summary was alive, found it.
    const char* const body = R"(
a = _get_message_id(arg);
s_show(5, 0);
return a + "/" + _get_message_id(arg) + "/" + _get_ThreadId_from_Message_Summary(arg);)";
    // Buffer for the placement case, so a second object can take exactly the first one's address.
    alignas(TestSummary) unsigned char storage[sizeof(TestSummary)];
    for (const bool sameAddress : {false, true}) {
        SCOPED_TRACE(sameAddress ? "a newcomer at the address" : "deleted");
        TestSummary* summary
            = sameAddress ? new (storage) TestSummary("m-17", "t-4") : new TestSummary("m-17", "t-4");
        ASSERT_NE(summary, nullptr);
        pool.script = {};
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), program(body, kScreens));
        CStackMachine& m = attach(*programs.back());
        CVXLRunRequest& r = start(m,
            {CVXLVariant(1), CVXLVariant(static_cast<const void*>(static_cast<const CVXLObject*>(summary)))});
        ASSERT_EQ(pool.shown.size(), 1u);
        ASSERT_FALSE(answered(r));

        if (sameAddress) {
            // The old summary is destroyed and a different one built at the same address. An
            // address comparison alone would take it for the old object, yet the run still reads
            // null.
            summary->~TestSummary();
            summary = new (storage) TestSummary("other", "other");
        } else {
            delete summary;
        }
        pool.script = {{8, {}}};
        play(r);
        ASSERT_TRUE(answered(r));
        EXPECT_EQ(result(r), "m-17//");
        // The placement object is destroyed by hand, because storage is a stack buffer that delete
        // must not touch.
        if (sameAddress)
            summary->~TestSummary();
        pool.shown.clear();
    }
}

TEST_F(KORVBuiltinsTest, AJobThatEndsOnItsOwnStaysUntilTheReturnPopsIt)
{
    // The list (21) shows a second screen (5) for 53; that screen ends
    // without an answer. The program waiting on it learns 8 and returns,
    // which pops the ended screen and not the list below it.
    const std::string outer = R"(
screen function s_outer() {
    @switch_to_uijob(21);
    @uijob_go();
    wait {
    case 53: s_show(5, 0);
    case 8: return "outer";
    }
}
)";
    // Answering 53 once leaves screen 5 on top of list 21 with both waiting.
    pool.script = {{53, {}}};
    programs.push_back(std::make_unique<CVXLScenarioProgram>());
    compile(*programs.back(), program("return s_outer();", std::string(kScreens) + outer));
    CStackMachine& m = attach(*programs.back());
    CVXLRunRequest& r = start(m, {CVXLVariant(1)});
    play(r);
    ASSERT_EQ(stack.depth(), 2u);
    CVXLUiJob* inner = stack.current();
    ASSERT_EQ(inner->typeId(), 5);
    // Screen 5 is stopped without sending an answer.
    inner->stop();
    run();
    EXPECT_FALSE(answered(r));
    ASSERT_EQ(stack.depth(), 1u);
    EXPECT_EQ(stack.current()->typeId(), 21);
    EXPECT_TRUE(stack.current()->isCurrentActive());
    EXPECT_EQ(stack.releasingCount(), 0u);

    // The list itself ends without an answer: the run ends through 8 too.
    stack.current()->stop();
    run();
    ASSERT_TRUE(answered(r));
    EXPECT_EQ(r.completion(), kCompletionReturned);
    EXPECT_STREQ(r.resultValue().toString().c_str(), "outer");
    EXPECT_EQ(stack.depth(), 0u);
}

// A screen that ends on its own while another covers it is told to its
// program once it is on top again: the program waits on it next.
TEST_F(KORVBuiltinsTest, AJobThatEndsWhileCoveredTellsTheProgramOnceUncovered)
{
    // With screen 5 on top, the list under it stops. The program is not told yet, since it is
    // waiting on screen 5.
    CVXLRunRequest& r = startCoveredList("return \"outer\";");
    CVXLUiJob* list = coveredList;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->typeId(), 21);
    ASSERT_EQ(stack.depth(), 2u);
    ASSERT_EQ(stack.current()->typeId(), 5);
    list->stop();
    run();
    EXPECT_FALSE(answered(r));

    // The covering screen is left: the run goes back to the list's wait.
    pool.script = {{8, {}}};
    // The 8 for screen 5 returns s_show. s_outer's wait then learns the list's end as 8 and
    // returns "outer".
    play(r);
    ASSERT_TRUE(answered(r));
    EXPECT_EQ(r.completion(), kCompletionReturned);
    EXPECT_STREQ(r.resultValue().toString().c_str(), "outer");
    EXPECT_EQ(stack.depth(), 0u);
    EXPECT_EQ(stack.releasingCount(), 0u);
}

// The end is told once: a program that asks the ended screen to go on and
// waits again is not told again at every wait, which would never let the
// engine rest.
TEST_F(KORVBuiltinsTest, AnEndedJobIsToldOnce)
{
    // The 8 handler counts the end in g and asks for resume 13, but does not return, so s_outer
    // waits again.
    CVXLRunRequest& r = startCoveredList("g = g + 1; _set_resume_event(13);");
    CStackMachine& m = *machine;
    CVXLUiJob* list = coveredList;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(stack.depth(), 2u);
    list->stop();
    run();
    // Every reading of the clock moves it, so that a tick that never runs
    // out of work still ends.
    engine.clock().autoAdvance = 1;
    pool.script = {{8, {}}};
    play(r);
    EXPECT_FALSE(answered(r));
    // g is 1 after the repeated waits, so the end of the list was delivered only once, and the run
    // sits waiting for an event.
    EXPECT_EQ(m.interpreter().global(0).toInt(), 1);
    EXPECT_TRUE(m.helper().isWaitingForEvent());
}

TEST_F(KORVBuiltinsTest, StartingAJobThatHasEndedTellsTheProgramSo)
{
    // The list ends without an answer; the program starts it again, and its
    // next wait must learn 8 instead of waiting for a screen that is gone.
    const std::string outer = R"(
screen function s_outer() {
    @switch_to_uijob(21);
    @uijob_go();
    wait {
    case 8:
        @uijob_go();
        wait {
        case 8: return "told";
        }
    }
}
)";
    programs.push_back(std::make_unique<CVXLScenarioProgram>());
    compile(*programs.back(), program("return s_outer();", outer));
    CStackMachine& m = attach(*programs.back());
    CVXLRunRequest& r = start(m, {CVXLVariant(1)});
    // The list, stopped before any answer, makes the first wait take 8. The second @uijob_go on
    // the ended job makes the next wait take 8 too, all within one run.
    ASSERT_EQ(stack.depth(), 1u);
    stack.current()->stop();
    run();
    ASSERT_TRUE(answered(r));
    EXPECT_EQ(r.completion(), kCompletionReturned);
    EXPECT_STREQ(r.resultValue().toString().c_str(), "told");
    EXPECT_EQ(stack.depth(), 0u);
}

TEST_F(KORVBuiltinsTest, ScenarioLoadsAnswerTheProgramsQuestions)
{
    struct Case {
        const char* id;
        const char* answers; // 16 17 22 23 24 25 26 27
    };
    // Readings of the test configuration: "blog" needs its configuration
    // scenario "blog_setup" run first; "photosite" is configured and names an
    // http configuration link; an id the file does not hold reads as an empty
    // definition.
    const Case cases[] = {
        {"__vxl_sendto_recipients", "1 0 0 1  1 1 1"},
        {"blog", "0 1 1 0 blog_setup 1 0 0"},
        {"photosite", "1 1 0 1 http://photos.example/setup 0 0 0"},
        {"nosuch", "1 0 0 1  0 0 0"},
    };
    // The answers appear in the order of the built-ins in the return expression. Where
    // _get_config_scenario gives empty text, the two separating spaces meet, as in "1 0 0 1  1 1
    // 1".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CVXLRunRequest& r = runProgram(program(std::string("a = _load_scenario(\"") + c.id
            + "\"); return \"\" + _is_scenario_configured(a) + \" \" + _has_config_scenario(a) + \" \""
              " + _destination_url_check(a) + \" \" + _config_scenario_url_check(a) + \" \""
              " + _get_config_scenario(a) + \" \" + _scenario_supports_image(a) + \" \""
              " + _scenario_supports_video(a) + \" \" + _scenario_supports_txtonly(a);"));
        ASSERT_TRUE(answered(r));
        EXPECT_STREQ(r.resultValue().toString().c_str(), c.answers);
    }
}

TEST_F(KORVBuiltinsTest, EachLoadHasItsOwnResultUntilTheRunEnds)
{
    pool.script = {{8, {}}};
    programs.push_back(std::make_unique<CVXLScenarioProgram>());
    compile(*programs.back(),
        program("a = _load_scenario(\"blog\"); b = _load_scenario(\"photosite\");"
                " _launch_browser_dest_location(a); _launch_browser_dest_location(b);"
                " s_show(3, arg); return _get_config_scenario(a) + \"|\" + _get_config_scenario(b);",
            kScreens));
    CStackMachine& m = attach(*programs.back());
    // Each _load_scenario result is held by the helper as a run object until the run ends.
    CVXLRunRequest& r = start(m, {CVXLVariant(1)});
    // Both results are held while the run waits on its screen.
    EXPECT_EQ(m.helper().runObjectCount(), 2u);
    play(r);
    ASSERT_TRUE(answered(r));
    EXPECT_STREQ(r.resultValue().toString().c_str(), "blog_setup|http://photos.example/setup");
    EXPECT_EQ(m.helper().runObjectCount(), 0u);
    // Only "blog" has a destination URL.
    ASSERT_EQ(requests.size(), 1u);
    // The two _launch_browser_dest_location calls queue one request, for blog's URL.
    EXPECT_EQ(requests[0].url, "http://blog.example/");
}

TEST_F(KORVBuiltinsTest, WithoutAScenarioManagerALoadFailsAtOnce)
{
    services.scenarios = nullptr;
    // With no Scenario Manager the load is answered at once, yet it gives a non-zero result that
    // reads as configured: "1" followed by "1".
    CVXLRunRequest& r = runProgram(
        program("a = _load_scenario(\"blog\"); return \"\" + _is_scenario_configured(a) + (a != 0);"));
    ASSERT_TRUE(answered(r));
    EXPECT_STREQ(r.resultValue().toString().c_str(), "11");
}

TEST_F(KORVBuiltinsTest, AlbumSummaryRequestsGoToTheLocalMediaManager)
{
    TestSummary album("album", "");
    TraceJob media("Local Media Manager");
    std::vector<std::uint32_t> asked;
    // The handler records each location asked for. It answers store 2 with an album of 3 items and
    // fails every other store, after filling in a summary anyway.
    media.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (auto* request = dynamic_cast<CKORVAlbumSummaryRequest*>(e)) {
            asked.push_back(request->location());
            // Store 2 has an album of 3 items; others fail.
            if (request->location() == TestServices::locationOf(2)) {
                request->setSummary(&album, 3);
            } else {
                request->setSummary(&album, 9);
                request->setResult(kResultFailed);
            }
        }
        job.finishEvent(e);
    };
    client->startChild(&media);
    run();
    const std::string body
        = "a = _local_album_summary_for_storage_location(_get_default_local_album_location());"
          " b = _local_album_summary_for_storage_location(_media_storage_area_to_storage_location(8));"
          " _assert(a); _assert(b);"
          " return \"\" + _get_storage_location_from_album(a) + \"|\" + _get_storage_location_from_album(b);";
    // Both runs return the locations they asked for, 131075 (0x00020003) and 524292 (0x00080004),
    // and both asserts pass. This holds whether the manager answered, failed, or was absent and
    // asked nothing.
    for (bool withManager : {true, false}) {
        SCOPED_TRACE(withManager);
        services.media = withManager ? &media : nullptr;
        asked.clear();
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), program(body));
        CStackMachine& m = attach(*programs.back());
        CVXLRunRequest& r = start(m, {CVXLVariant(1)});
        ASSERT_TRUE(answered(r));
        EXPECT_EQ(r.completion(), kCompletionReturned);
        EXPECT_STREQ(r.resultValue().toString().c_str(), "131075|524292");
        EXPECT_EQ(asked.size(), withManager ? 2u : 0u);
    }
    media.stop();
    run();
}

TEST_F(KORVBuiltinsTest, FailedAlbumSummaryLeavesNoSummary)
{
    TraceJob media("Local Media Manager");
    TestSummary album("album", "");
    CKORVAlbumSummaryRequest* seen = nullptr;
    media.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (auto* request = dynamic_cast<CKORVAlbumSummaryRequest*>(e)) {
            seen = request;
            request->setSummary(&album, 9);
            request->setResult(kResultFailed);
        }
        job.finishEvent(e);
    };
    client->startChild(&media);
    services.media = &media;
    pool.script = {};
    programs.push_back(std::make_unique<CVXLScenarioProgram>());
    compile(*programs.back(),
        program("a = _local_album_summary_for_storage_location(3); s_show(3, a); return 0;", kScreens));
    CStackMachine& m = attach(*programs.back());
    CVXLRunRequest& r = start(m, {CVXLVariant(1)});
    ASSERT_FALSE(answered(r));
    // The failed load is still held as a run object while the run waits on its screen.
    ASSERT_EQ(m.helper().runObjectCount(), 1u);
    ASSERT_NE(seen, nullptr);
    // The summary and count that the handler set are cleared, because the request failed.
    EXPECT_EQ(seen->summary(), nullptr);
    EXPECT_EQ(seen->itemCount(), 0u);
    pool.script = {{8, {}}};
    play(r);
    EXPECT_TRUE(answered(r));
    media.stop();
    run();
}

TEST_F(KORVBuiltinsTest, ClearNewCountsPostsAHeapRequestToTheThreadDatabase)
{
    TraceJob threads("Thread Database");
    client->startChild(&threads);
    run();
    services.threads = &threads;
    CVXLRunRequest& r = runProgram(program("_clear_all_new_counts(); return 0;"));
    ASSERT_TRUE(answered(r));
    ASSERT_FALSE(threads.codes.empty());
    // The last code the job recorded is the clear-new-counts request.
    EXPECT_EQ(threads.codes.back(), CKORVBuiltins::kRequestClearNewCounts);
    threads.stop();
    run();
}

TEST_F(KORVBuiltinsTest, StoppingARunDuringALoadCancelsItAndFreesTheResult)
{
    // A Scenario Manager that holds the request until the requester cancels
    // it, then answers it (cancelled) and the notice.
    TraceJob slow("Scenario Manager");
    CVXLEvent* held = nullptr;
    // The load request is held. When the cancel notice arrives, the handler finishes the held
    // request first and then the notice.
    slow.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == CScenarioResultEvent::kRequestCode) {
            held = e;
            return;
        }
        if (e->effectiveCode() == kEventCancelNotice && held) {
            job.finishEvent(held);
            held = nullptr;
        }
        job.finishEvent(e);
    };
    CVXLRunRequest& r = startLoadingBlogWith(slow);
    CStackMachine& m = *machine;
    ASSERT_FALSE(answered(r));
    ASSERT_TRUE(m.helper().isWaiting());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(m.helper().runObjectCount(), 1u);
    // Stopping the machine cancels the held load. Once the load comes back cancelled, the machine
    // leaves its parent and frees the result.
    m.stop();
    run();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(m.parent(), nullptr);
    EXPECT_EQ(m.helper().runObjectCount(), 0u);
    slow.stop();
    run();
}

// Other events that reach the helper while it waits for the cancelled load
// to come back must not end its stop: the load would be freed while the
// Scenario Manager still holds it.
TEST_F(KORVBuiltinsTest, AStrayEventDuringTheStopDoesNotFreeALoadStillOut)
{
    TraceJob slow("Scenario Manager");
    CVXLEvent* held = nullptr;
    // This handler finishes the cancel notice but keeps holding the load request.
    slow.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == CScenarioResultEvent::kRequestCode)
            held = e;
        else
            job.finishEvent(e);
    };
    CVXLRunRequest& r = startLoadingBlogWith(slow);
    CStackMachine& m = *machine;
    ASSERT_FALSE(answered(r));
    ASSERT_NE(held, nullptr);
    m.stop();
    run();
    // Codes 5 and 6 are posted to the helper during its stop. They must not end the stop while the
    // load is still out.
    for (std::int32_t code : {5, 6}) {
        auto* stray = new CVXLSimpleEvent(code);
        stray->setHeapAllocated(true);
        producer.post(&m.helper(), stray);
    }
    run();
    EXPECT_EQ(m.helper().runObjectCount(), 1u);
    EXPECT_NE(m.parent(), nullptr);
    // The guard keeps the test from finishing a request that the helper may already have freed, if
    // the check above failed.
    if (m.helper().runObjectCount() == 1u)
        slow.finishEvent(held);
    run();
    EXPECT_EQ(m.parent(), nullptr);
    EXPECT_EQ(m.helper().runObjectCount(), 0u);
    slow.stop();
    run();
}

// A screen that ends while its program waits on something else (a scenario
// load) is told at the program's next wait for an event, not lost to the
// wait under way; so is one started again after its end, with a load before
// the wait.
TEST_F(KORVBuiltinsTest, AJobThatEndsDuringALoadIsToldAtTheNextWait)
{
    // The handler holds each load request until the test finishes it by hand.
    TraceJob slow("Scenario Manager");
    CVXLEvent* held = nullptr;
    slow.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == CScenarioResultEvent::kRequestCode) {
            held = e;
            return;
        }
        job.finishEvent(e);
    };
    client->startChild(&slow);
    run();
    services.scenarios = &slow;
    // In the first screen the load comes after @uijob_go and before the wait. In the second the
    // job is started again inside case 8 and the load comes before the inner wait.
    const char* const screens[] = {
        R"(
screen function s_load() {
    var s;
    @switch_to_uijob(5);
    @uijob_go();
    s = _load_scenario("blog");
    wait {
    case 8: return "ended";
    }
}
)",
        R"(
screen function s_load() {
    var s;
    @switch_to_uijob(5);
    @uijob_go();
    wait {
    case 8:
        @uijob_go();
        s = _load_scenario("blog");
        wait {
        case 8: return "ended";
        }
    }
}
)",
    };
    for (const char* screen : screens) {
        SCOPED_TRACE(screen);
        pool.script = {};
        programs.push_back(std::make_unique<CVXLScenarioProgram>());
        compile(*programs.back(), program("return s_load();", screen));
        CStackMachine& m = attach(*programs.back());
        CVXLRunRequest& r = start(m, {CVXLVariant(1)});
        ASSERT_NE(stack.current(), nullptr);
        ASSERT_EQ(stack.current()->typeId(), 5);
        // The screen ends while the load is held, so the run cannot be told until the load returns
        // and the next wait begins.
        stack.current()->stop();
        run();
        EXPECT_FALSE(answered(r));

        ASSERT_NE(held, nullptr);
        // Finishing the load lets the program reach its wait, which takes 8 and returns "ended".
        slow.finishEvent(held);
        held = nullptr;
        run();
        ASSERT_TRUE(answered(r));
        EXPECT_EQ(r.completion(), kCompletionReturned);
        EXPECT_EQ(result(r), "ended");
        EXPECT_EQ(stack.depth(), 0u);
    }
    slow.stop();
    run();
}

} // namespace

namespace {

// Built-ins 17 and 18 on the Client's own services: a summary's thread id is
// the thread key of its display address.
TEST_F(KORVBuiltinsTest, ClientServicesReadMessageSummaries)
{
    // For a received summary the thread id is the sender's bare address, lowercased. A summary
    // with no message id set gives empty text.
    CKORVClientServices services(client);
    CVXLMessageSummary received;
    received.setBoxType(CVXLMessageSummary::kReceived);
    received.setFromAddress("\"Ann\" <Ann@Example.COM>");
    EXPECT_STREQ(services.threadId(&received).c_str(), "ann@example.com");
    EXPECT_STREQ(services.messageId(&received).c_str(), "");

    CVXLMessageSummary sent;
    sent.setBoxType(CVXLMessageSummary::kSent);
    sent.addTo(CVXLAddressee::kEmail, "bob@example.org", "bob@example.org");
    sent.addTo(CVXLAddressee::kPhone, "5551234", "5551234");
    EXPECT_STREQ(services.threadId(&sent).c_str(), "bob@example.org");

    CVXLString notASummary("x");
    // An object that is not a message summary, or services with no Client, gives empty text.
    EXPECT_STREQ(services.threadId(&notASummary).c_str(), "");
    EXPECT_STREQ(CKORVClientServices(nullptr).threadId(&received).c_str(), "");
}

// The Client's services answer the media built-ins from its media store
// manager: a store's packed location (0 for an id it does not know), the
// default store when none is marked current, an album's own location.
TEST_F(KORVBuiltinsTest, ClientServicesReadTheMediaStores)
{
    // Store ids map to the manager's store locations, and an unknown id gives 0. With no current
    // store, the default store is the first one.
    CKORVClientServices services(client);
    CVXLMediaStoreManager& stores = client->getMediaStoreManager();
    ASSERT_GT(stores.getStoreCount(), 0u);
    const std::uint16_t first = stores.storeIdAt(0);
    EXPECT_NE(services.storeLocation(first), 0u);
    EXPECT_EQ(services.storeLocation(first), stores.getStoreLocation(0));
    EXPECT_EQ(services.storeLocation(0x7777), 0u);
    EXPECT_EQ(services.defaultLocalStoreId(), stores.currentIndex() >= 0 ? stores.currentStoreId() : first);
    EXPECT_NE(services.defaultLocalStoreId(), 0u);

    CVXLAlbum album;
    album.setLocation(stores.getStoreLocation(0));
    // An album reports its own location. An object that is not an album, or services with no
    // Client, gives 0.
    EXPECT_EQ(services.albumLocation(&album), stores.getStoreLocation(0));
    CVXLString notAnAlbum("x");
    EXPECT_EQ(services.albumLocation(&notAnAlbum), 0u);
    EXPECT_EQ(CKORVClientServices(nullptr).storeLocation(first), 0u);
}

} // namespace
