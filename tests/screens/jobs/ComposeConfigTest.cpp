// A configuration scenario's settings go to tests/peers/vrax_server.py.
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/jobs/VXLComposeJob.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "tests/screens/ComposeFixture.h"
#include "tests/screens/jobs/VraxServerFixture.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestProcess.h"

#include <string>
#include <vector>

namespace {

class ComposeConfigTest : public VraxServerRig<ComposeFixture> {
public:
    // Replays the recorded UI requests in order, pushing each shown layout and erasing it when
    // released, so the last one still standing is on top; e.g. new A, new B, release B gives A,
    // and nothing left gives null.
    CVXLLayout* top() const
    {
        std::vector<CVXLLayout*> shown;
        for (const Request& r : requests) {
            if (r.kind == kUIRequestNewLayout)
                shown.push_back(r.layout);
            else if (r.kind == kUIRequestReleaseLayout)
                std::erase(shown, r.layout);
        }
        return shown.empty() ? nullptr : shown.back();
    }
    std::string notice() const
    {
        // Empty when no screen is up or the top one is not an information screen, so an empty
        // string means no notice has come yet.
        CVXLLayoutInformation* info = top() ? top()->asInformation() : nullptr;
        return info ? info->message().c_str() : "";
    }
};

// The settings are sent as the scenario's form; the service's answer
// decides the notice. A refusal leads back to the composer.
TEST_F(ComposeConfigTest, TheServiceConfiguresTheDestinationOrRefuses)
{
    // Needs xmllint on the host because the sent document is checked with it below.
    TESSEL_REQUIRE_TOOL(testToolXmllint());
    // Each row gives the script the server plays, the notice expected, the keys pressed on the
    // screens that follow, and the results the parent must have been told.
    const struct {
        const char* script;
        const char* notice;
        std::vector<const char*> keys;
        std::vector<std::int32_t> results;
    } cases[] = {
        {"done", "Your destination is configured.", {"Continue"}, {10}},
        {"error266", "Your destination configuration failed.", {"Continue", "Back"}, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        serve(c.script);
        client->settings().setPersistentString(kPersDatacommActive, "1");
        // Cleared for each row so top() and the result check see only this row's requests and
        // signals.
        parent.signals.clear();
        requests.clear();
        auto* job = dynamic_cast<CVXLComposeJob*>(pool->acquire(CVXLComposeJob::kTypeId));
        ASSERT_NE(job, nullptr);
        job->setProperty(CVXLComposeJob::kPropertyScenario, CVXLVariant(CVXLString("blog-setup")));
        job->startUnder(&parent);
        run();
        ASSERT_EQ(top(), &job->layout());
        EXPECT_EQ(screenText(job->layout()),
            "Blog Setup | unplaced Continue, -unplaced Modify, unplaced Update, unplaced Cancel, hard Back, "
            "hard Exit");
        ASSERT_TRUE(submitByLabel(job->layout(), "Continue"));
        // The answer comes from the outside server, so this polls for a notice for up to 10000
        // instead of a single run().
        ASSERT_TRUE(follow([&] { return !notice().empty(); }, 10000));
        EXPECT_EQ(notice(), c.notice);
        for (const char* key : c.keys) {
            ASSERT_NE(top(), nullptr);
            // Each key goes to whatever screen is on top at that moment, not to the composer's
            // layout.
            ASSERT_TRUE(submitByLabel(*top(), key)) << key << " on " << screenText(*top());
            run();
        }
        EXPECT_EQ(parent.signals, c.results);
        EXPECT_EQ(job->runState(), kHandlerFinished);
        EXPECT_TRUE(client->hasNoActivity());
        // Releases the layout and returns the job to the pool, so the next row acquires it anew.
        job->onLayoutReleased(&job->layout());
        pool->release(job);

        // The server must have seen exactly this one request for the whole row.
        EXPECT_EQ(received(), std::vector<std::string> {"request=mm-msg-xfer"});
        // The first logged document must be well-formed XML, so any nonzero xmllint status fails
        // the row.
        EXPECT_EQ(testRunCommand("xmllint --noout '" + log + ".1.xml' 2>&1").status, 0);
        const std::string sent = document(1);
        for (const char* part : {"blog-setup", "ck-blog", "fid=\"blog\"", "My Blog"})
            EXPECT_NE(sent.find(part), std::string::npos) << part << "\n" << sent;
        // Stopped for each row so the next serve() call starts with that row's script.
        stopServer();
    }
}

} // namespace
