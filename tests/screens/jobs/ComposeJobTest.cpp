#include "engine/screens/jobs/VXLComposeJob.h"

#include "engine/client/VXLClientScreensFace.h"
#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/platform/VXLPlatformMediaSource.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/records/OutboundItem.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "tests/screens/ComposeFixture.h"
#include "tests/support/ScreenText.h"
#include "tests/support/StringVoiceMemo.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class ComposeJobTest : public ComposeFixture {
public:
    void TearDown() override
    {
        if (job) {
            job->stop();
            run();
            pool->release(job);
        }
        ComposeFixture::TearDown();
    }

    COutboundQueueManager& queue() { return client->getOutboundQueueManager(); }

    // Messages queued straight through the queue, as earlier composers did.
    void fillQueue(std::uint32_t upTo)
    {
        if (!queued) {
            queued = std::make_unique<CScenarioLayout>();
            ASSERT_TRUE(load("__vxl_sendto_recipients", *queued));
        }
        while (queue().count() < upTo) {
            COutboundSubmitRequest request(kReply);
            request.screen = queued.get();
            request.recipients.insertAt("+15550999", -1);
            ASSERT_EQ(ask(&queue(), request), kResultSucceeded);
        }
    }

    // The program ends the composer from outside, whatever it waits for,
    // and the pool takes it back.
    void endFromOutside()
    {
        job->stop();
        run();
        ASSERT_EQ(job->runState(), kHandlerFinished);
        job->onLayoutReleased(&job->layout());
        pool->release(job);
        job = nullptr;
    }

    // A case of a table starts with no result told, no screen, no recipient
    // and nothing selected.
    void freshCase()
    {
        parent.signals.clear();
        requests.clear();
        client->getGlobalContacts().clear();
        media().clearAllSelections();
    }
    // A file the queue keeps below the device root.
    std::string queueFile(const CVXLString& name)
    {
        return engine.root().readFile(std::string("Application Data/Tessel/") + name.c_str());
    }
    // Loads the item file of the queue's message n; false when there is none.
    bool loadQueued(std::uint32_t n, COutboundItem& item)
    {
        if (n >= queue().count())
            return false;
        const std::string bytes
            = queueFile(COutboundQueueManager::itemFileName(queue().entryAt(static_cast<int>(n)).itemNumber));
        CVXLByteBuffer buffer;
        return buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size())) && item.load(buffer);
    }
    void emptyQueue()
    {
        CVXLEvent clear(kOutboundRequestDeleteAll, kReply);
        ask(&queue(), clear);
    }

    // Starts the pooled composer with the scenario, as the program does.
    void start(const char* scenario, std::function<void(CVXLComposeJob&)> handOver = {})
    {
        job = dynamic_cast<CVXLComposeJob*>(pool->acquire(CVXLComposeJob::kTypeId));
        ASSERT_NE(job, nullptr);
        job->setProperty(CVXLComposeJob::kPropertyScenario, CVXLVariant(CVXLString(scenario)));
        if (handOver)
            handOver(*job);
        job->startUnder(&parent);
        run();
    }

    // The screen the user sees: the last one shown and not taken down.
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
    // "composer <title>", "spinner", "info <message>" or "error <message>".
    std::string screen() const
    {
        CVXLLayout* layout = top();
        if (!layout)
            return "none";
        if (CVXLLayoutInformation* info = layout->asInformation())
            return std::string("info ") + info->message().c_str();
        if (CVXLLayoutError* error = layout->asError())
            return std::string("error ") + error->messageText().c_str();
        if (layout->asProgressSpinner())
            return "spinner";
        if (layout->asMessageComposer())
            return std::string("composer ") + layout->getTitle().c_str();
        return "layout " + std::to_string(layout->layoutType());
    }
    bool press(const char* label)
    {
        CVXLLayout* layout = top();
        const bool taken = layout && submitByLabel(*layout, label);
        run();
        return taken;
    }
    // The job has ended: it told the parent one result and let go of its
    // activity.
    std::vector<std::int32_t> ended()
    {
        EXPECT_EQ(job->runState(), kHandlerFinished);
        EXPECT_TRUE(client->hasNoActivity());
        job->onLayoutReleased(&job->layout());
        pool->release(job);
        job = nullptr;
        return parent.signals;
    }
    void typeSubject(const char* text)
    {
        CVXLLayoutMessageComposer& layout = job->layout();
        layout.setCurrentElement(layout.getField(static_cast<std::uint32_t>(layout.slotOfField(3))));
        CVXLUserInputTextElement* input = layout.getField(2)->value()->asUserInputText();
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(input->setText(text), 1);
        ASSERT_TRUE(press("Update"));
    }

    CVXLComposeJob* job = nullptr;
    std::unique_ptr<CScenarioLayout> queued;
};

// From the start to the first screen and on to the end, one case per row:
// the steps are the screens the user meets and the key pressed on each.
TEST_F(ComposeJobTest, StartCases)
{
    struct Step {
        const char* screen;
        const char* key;
    };
    struct Case {
        const char* name;
        const char* scenario;
        std::function<void(ComposeJobTest&)> setUp;
        std::function<void(CVXLComposeJob&)> handOver;
        std::vector<Step> steps;
        std::vector<std::int32_t> results;
        const char* threadId;
        // Messages the composer queued.
        std::uint32_t queuedBy;
        // The subject field's value at the end, when given.
        const char* subject = nullptr;
    };
    CVXLMessageSummary summary;
    summary.setSubject("Lunch");
    const char* composer = "composer Send To Contacts";
    const char* queueFull = "info The message queue is full.  Try removing pending and failed messages.";
    const std::vector<Case> cases = {
        {"no such scenario", "nowhere", {}, {}, {{"error An internal error occurred.  (I95)", "Back"}}, {8},
            nullptr, 0},
        {"21 queued", "__vxl_sendto_recipients", [](ComposeJobTest& t) { t.fillQueue(21); }, {},
            {{composer, "Back"}}, {8}, nullptr, 0},
        {"22 queued", "__vxl_sendto_recipients", [](ComposeJobTest& t) { t.fillQueue(22); }, {},
            {{queueFull, "Continue"}}, {8}, nullptr, 0},
        {"22 queued, Exit", "__vxl_sendto_recipients", [](ComposeJobTest& t) { t.fillQueue(22); }, {},
            {{queueFull, "Exit"}}, {9}, nullptr, 0},
        {"a video and no videos field", "__vxl_sendto_recipients",
            [](ComposeJobTest& t) { ASSERT_NE(t.selectMedia("clip", "video/3gpp"), nullptr); }, {},
            {{"error This message composition scenario does not support videos.", "Ok"}}, {8}, nullptr, 0},
        {"a picture and no images field", "textonly",
            [](ComposeJobTest& t) { ASSERT_TRUE(t.selectPhonePicture()); }, {},
            {{"error This message composition scenario does not support images.", "Exit"}}, {9}, nullptr, 0},
        {"a recipient and no address field", "gallery", [](ComposeJobTest& t) { t.addRecipients(1); }, {},
            {{"error This message composition scenario does not support contacts.", "Ok"}}, {8}, nullptr, 0},
        {"four pictures of at most three", "__vxl_sendto_recipients",
            [](ComposeJobTest& t) {
                for (const char* id : {"a", "b", "c", "d"})
                    ASSERT_NE(t.selectMedia(id, "image/jpeg"), nullptr);
            },
            {}, {{"info Up to 3 pictures.", "Continue"}}, {8}, nullptr, 0},
        {"two videos of a list taking one", "gallery",
            [](ComposeJobTest& t) {
                ASSERT_NE(t.selectMedia("v1", "video/3gpp"), nullptr);
                ASSERT_NE(t.selectMedia("v2", "video/mp4"), nullptr);
            },
            {}, {{"info Two pictures and one video at most.", "Continue"}}, {8}, nullptr, 0},
        {"eleven recipients of ten", "__vxl_sendto_recipients",
            [](ComposeJobTest& t) { t.addRecipients(11); }, {}, {{"info Up to 10 recipients.", "Exit"}}, {9},
            nullptr, 0},
        // Nothing to fill in: sent without the composer ever shown.
        {"only title and help", "about", {}, {}, {{"info Your media will be sent.", "Continue"}}, {10},
            nullptr, 1},
        {"reply", "__vxl_sendto_recipients", {},
            [&summary](CVXLComposeJob& j) {
                j.setProperty(CVXLComposeJob::kPropertyGcOp, CVXLVariant(1));
                j.setProperty(CVXLComposeJob::kPropertyMessageSummary,
                    CVXLVariant(static_cast<const void*>(static_cast<CVXLObject*>(&summary))));
            },
            {{composer, "Cancel"}}, {17}, nullptr, 0, "Re:Lunch"},
        {"sent, entry 53 off, a recipient", "__vxl_sendto_recipients",
            [](ComposeJobTest& t) { t.addRecipients(2); }, {},
            {{composer, "type Beach"}, {composer, "Continue"},
                {"info Your message is being sent.", "Continue"}},
            {57}, "+15550100", 1, "Beach"},
        {"sent, entry 53 on", "__vxl_sendto_recipients",
            [](ComposeJobTest& t) {
                t.addRecipients(1);
                t.client->settings().setConfigString(kCfgOption53, "1");
            },
            {},
            {{composer, "type Beach"}, {composer, "Continue"},
                {"info Your message is being sent.", "Continue"}},
            {10}, nullptr, 1},
        // The recipients were taken away while the notice showed.
        {"sent, entry 53 off, no recipient left", "__vxl_sendto_recipients",
            [](ComposeJobTest& t) { t.addRecipients(1); }, {},
            {{composer, "type Beach"}, {composer, "Continue"},
                {"info Your message is being sent.", "clear,Continue"}},
            {10}, nullptr, 1},
        {"sent, Exit on the notice", "__vxl_sendto_recipients", [](ComposeJobTest& t) { t.addRecipients(1); },
            {},
            {{composer, "type Beach"}, {composer, "Continue"}, {"info Your message is being sent.", "Exit"}},
            {9}, nullptr, 1},
        {"incomplete: no recipient", "__vxl_sendto_recipients", {}, {},
            {{composer, "Continue"}, {"info Add a recipient first.", "Continue"}, {composer, "Back"}}, {8},
            nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        client->settings().setConfigString(kCfgOption53, "0");
        if (c.setUp)
            c.setUp(*this);
        const std::uint32_t queuedBefore = queue().count();
        start(c.scenario, c.handOver);
        for (const Step& step : c.steps) {
            ASSERT_EQ(screen(), step.screen);
            std::string key = step.key;
            if (key.rfind("type ", 0) == 0) {
                typeSubject(key.substr(5).c_str());
                continue;
            }
            if (key.rfind("clear,", 0) == 0) {
                client->getGlobalContacts().clear();
                key = key.substr(6);
            }
            ASSERT_TRUE(press(key.c_str())) << key << " on " << screenText(*top());
        }
        if (c.subject) {
            const CScenarioField* subject = job->scenario().findField(kFieldSubject);
            ASSERT_NE(subject, nullptr);
            EXPECT_EQ(std::string(subject->values().at(0).c_str()), c.subject);
        }
        const CVXLVariant thread = job->property(CVXLComposeJob::kPropertyThread);
        if (c.threadId)
            EXPECT_EQ(std::string(thread.toString().c_str()), c.threadId);
        else
            EXPECT_FALSE(job->hasProperty(CVXLComposeJob::kPropertyThread));
        EXPECT_EQ(ended(), c.results);
        // A queue filled this far has tried messages three times in vain, and
        // the program shows the failed-messages screen for each; they are left.
        for (int n = 0; n < 22 && screen() == "error Cannot send message due to network issues, Retry now?";
             ++n)
            ASSERT_TRUE(press("Back"));
        EXPECT_EQ(screen(), "none");
        EXPECT_EQ(queue().count() - queuedBefore, c.queuedBy);
        // Start the next case from an empty queue.
        emptyQueue();
    }
}

// A full queue met at Continue: the queue-full notice, and the composer
// again with the message as it was, its picture still selected; nothing
// more is queued.
TEST_F(ComposeJobTest, AQueueFilledWhileEditingRefusesTheSubmit)
{
    fillQueue(21);
    addRecipients(1);
    ASSERT_TRUE(selectPhonePicture());
    start("__vxl_sendto_recipients");
    ASSERT_EQ(screen(), "composer Send To Contacts");
    typeSubject("Kept");
    fillQueue(22);
    ASSERT_TRUE(press("Continue"));
    EXPECT_EQ(screen(), "info The message queue is full.  Try removing pending and failed messages.");
    ASSERT_TRUE(press("Continue"));
    EXPECT_EQ(screen(), "composer Send To Contacts");
    EXPECT_TRUE(job->isEditing());
    EXPECT_EQ(std::string(job->layout().getField(2)->value()->asUserInputText()->text().c_str()), "Kept");
    EXPECT_EQ(media().selectedMedia().size(), 1u);
    EXPECT_EQ(queue().count(), 22u);
    EXPECT_TRUE(parent.signals.empty());
    ASSERT_TRUE(press("Back"));
    EXPECT_FALSE(job->hasProperty(CVXLComposeJob::kPropertyThread));
    EXPECT_EQ(ended(), std::vector<std::int32_t> {8});
    EXPECT_EQ(queue().count(), 22u);
}

// Back, Cancel and Exit on the spinner never take a posted submit back: the
// message is queued once, and Exit ends with 9 once the queue has answered.
TEST_F(ComposeJobTest, KeysOnTheSendingSpinnerWaitForTheQueue)
{
    client->settings().setConfigString(kCfgOption53, "0");
    for (const char* key : {"Back", "Exit"}) {
        SCOPED_TRACE(key);
        parent.signals.clear();
        requests.clear();
        client->getGlobalContacts().clear();
        addRecipients(1);
        const std::uint32_t before = queue().count();
        start("__vxl_sendto_recipients");
        typeSubject("Once");
        ASSERT_TRUE(submitByLabel(*top(), "Continue"));
        // Step by step until the spinner shows, before the queue answers.
        for (int i = 0; i < 200 && screen() != "spinner"; ++i) {
            engine.tick();
            if (CVXLUIRequest* request = engine.popUIRequest())
                requests.push_back({request->kind(), request->layout()});
        }
        ASSERT_EQ(screen(), "spinner");
        ASSERT_TRUE(job->isSending());
        ASSERT_TRUE(press(key));
        if (std::string(key) == "Back") {
            EXPECT_EQ(screen(), "info Your message is being sent.");
            ASSERT_TRUE(press("Continue"));
            EXPECT_EQ(ended(), std::vector<std::int32_t> {57});
        } else {
            EXPECT_EQ(ended(), std::vector<std::int32_t> {9});
            EXPECT_EQ(screen(), "none");
        }
        EXPECT_EQ(queue().count(), before + 1);
    }
}

// Modify asks the program for the sub-flow of the focused field; a media or
// text field leaves the next media browse its filter.
TEST_F(ComposeJobTest, ModifyAsksForTheFieldsSubFlow)
{
    addRecipients(1);
    start("__vxl_sendto_recipients");
    CVXLScreenServices* services = client->getUiJobPool()->services();
    struct Case {
        std::int32_t field;
        std::int32_t result;
        std::int32_t filter;
    };
    const Case cases[] = {{1, 27, -1}, {2, 34, kMediaFilterImages}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CVXLLayoutMessageComposer& layout = job->layout();
        layout.setCurrentElement(layout.getField(static_cast<std::uint32_t>(layout.slotOfField(c.field))));
        ASSERT_TRUE(press("Modify"));
        ASSERT_FALSE(parent.signals.empty());
        EXPECT_EQ(parent.signals.back(), c.result);
        EXPECT_EQ(services->takeOneShotFilter(), c.filter);
        EXPECT_EQ(services->takeNoAutoSelect(), c.filter >= 0);
        EXPECT_TRUE(job->isEditing());
    }
    // The subject offers no Modify.
    CVXLLayoutMessageComposer& layout = job->layout();
    layout.setCurrentElement(layout.getField(2));
    EXPECT_FALSE(press("Modify"));
    ASSERT_TRUE(press("Exit"));
    EXPECT_EQ(ended(), (std::vector<std::int32_t> {27, 34, 9}));
}

// A destination's composer (gc_op 3) offers Help: the help field's texts
// under the composer's title; "More Help" opens the help link and ends the
// flow with 9.
TEST_F(ComposeJobTest, HelpShowsTheHelpFieldAndMoreHelpOpensItsLink)
{
    client->settings().addCoolSite("gallery", "Gallery", "http://i.example/g.png", "image/png", "", "");
    start("gallery", [](CVXLComposeJob& j) {
        j.setProperty(CVXLComposeJob::kPropertyGcOp, CVXLVariant(3));
        j.setProperty(CVXLComposeJob::kPropertyDestination, CVXLVariant(CVXLString("gallery")));
    });
    ASSERT_EQ(screen(), "composer Gallery");
    EXPECT_EQ(screenText(*top()),
        "Gallery | unplaced Continue, unplaced Modify, unplaced Update, unplaced Cancel, "
        "unplaced Help, hard Back, hard Exit");
    EXPECT_EQ(std::string(job->layout().mediaLink().c_str()), "http://i.example/g.png");
    ASSERT_TRUE(press("Help"));
    ASSERT_EQ(screen(), "info Your gallery.");
    EXPECT_EQ(screenText(*top()), "Gallery | hard More Help, hard Cancel, hard Back, hard Exit");
    EXPECT_TRUE(top()->asInformation()->media());
    ASSERT_TRUE(press("Back"));
    EXPECT_EQ(screen(), "composer Gallery");
    ASSERT_TRUE(press("Help"));
    ASSERT_TRUE(press("More Help"));
    std::uint32_t urls = 0;
    for (const Request& r : requests)
        urls += r.kind == kUIRequestProcessUrl ? 1 : 0;
    EXPECT_EQ(urls, 1u);
    EXPECT_EQ(ended(), std::vector<std::int32_t> {9});
    EXPECT_EQ(screen(), "none");
}

// The Client's services with some of its jobs swapped for stand-ins (none
// when null), in the pool while it lives.
class ServicesStandIn : public CVXLClientScreensFace {
public:
    explicit ServicesStandIn(CVXLClient* client)
        : CVXLClientScreensFace(client)
        , manager_(CVXLClientScreensFace::scenarioManager())
        , queue_(CVXLClientScreensFace::outboundQueue())
        , vrax_(CVXLClientScreensFace::vraxJob())
        , pool_(client->getUiJobPool())
        , own_(pool_->services())
    {
        pool_->setServices(this);
    }
    ~ServicesStandIn() override { pool_->setServices(own_); }
    CVXLEventHandler* scenarioManager() override { return manager_; }
    COutboundQueueManager* outboundQueue() override { return queue_; }
    CVXLEventHandler* vraxJob() override { return vrax_; }
    void setScenarioManager(CVXLEventHandler* manager) { manager_ = manager; }
    void setOutboundQueue(COutboundQueueManager* queue) { queue_ = queue; }
    void setVraxJob(CVXLEventHandler* vrax) { vrax_ = vrax; }

private:
    CVXLEventHandler* manager_;
    COutboundQueueManager* queue_;
    CVXLEventHandler* vrax_;
    CVXLUiJobPool* pool_;
    CVXLScreenServices* own_;
};

// The stand-in job hands its requests of the type to `take` and finishes
// anything else (a cancel notice) at once.
template <class Request> void takeRequests(TraceJob& job, std::function<void(TraceJob&, Request&)> take)
{
    job.handler = [take](TraceJob& self, CVXLEvent* event) {
        if (auto* request = dynamic_cast<Request*>(event))
            take(self, *request);
        else
            self.finishEvent(event);
    };
}

// With no Scenario Manager nothing would answer the load: it fails at once
// as a failed answer does, its error shown instead of a spinner left up for
// good, and each key of the error leaves the composer.
TEST_F(ComposeJobTest, WithNoScenarioManagerTheLoadFailsAndItsErrorLeaves)
{
    ServicesStandIn none(client);
    none.setScenarioManager(nullptr);
    for (const char* key : {"Back", "Exit"}) {
        SCOPED_TRACE(key);
        freshCase();
        start("__vxl_sendto_recipients");
        ASSERT_EQ(screen(), "error An internal error occurred.  (I1000)");
        ASSERT_TRUE(press(key)) << screenText(*top());
        EXPECT_EQ(ended(), std::vector<std::int32_t> {8});
        EXPECT_EQ(screen(), "none");
    }
}

// The spinner's keys while the scenario loads leave the load running: the
// composer comes up when it is in, and the program is told nothing.
TEST_F(ComposeJobTest, TheLoadsSpinnerKeysLeaveTheLoadRunning)
{
    for (const SpinnerKeyCase& c : kSpinnerKeyCases) {
        SCOPED_TRACE(c.key);
        freshCase();
        job = dynamic_cast<CVXLComposeJob*>(pool->acquire(CVXLComposeJob::kTypeId));
        ASSERT_NE(job, nullptr);
        job->setProperty(
            CVXLComposeJob::kPropertyScenario, CVXLVariant(CVXLString("__vxl_sendto_recipients")));
        job->startUnder(&parent);
        CVXLUiJob* spinner = childShownStepByStep(*job);
        ASSERT_NE(spinner, nullptr);
        ASSERT_EQ(spinner->typeId(), kSpinnerJobType);
        ASSERT_TRUE(submitByLabel(*spinner->getLayout(), c.key));
        run();
        EXPECT_TRUE(job->isEditing());
        EXPECT_TRUE(parent.signals.empty());
        job->stop();
        run();
        job->onLayoutReleased(&job->layout());
        pool->release(job);
        job = nullptr;
    }
}

// The composer ended while its scenario was loading, and is started again
// before that answer came: the late answer is not taken for the new run.
// The composer asks again once it is in, or, with no Scenario Manager left
// by then, fails its load as with a failed answer; a run that never loads
// (a full queue) does not ask at all.
TEST_F(ComposeJobTest, AnAnswerLeftFromAnEndedRunIsNotTakenForTheNextScenario)
{
    struct Case {
        const char* what;
        // The scenarios of the runs ended while loading, before the last.
        std::vector<const char*> ended;
        bool fullQueue;
        bool managerLeft;
        const char* screen;
        std::vector<std::string> asked;
    };
    const char* queueFull = "info The message queue is full.  Try removing pending and failed messages.";
    const Case cases[] = {
        // The failed load first: the next run's answer is its own.
        {"no manager left", {"gallery"}, false, false, "error An internal error occurred.  (I1000)",
            {"gallery"}},
        {"asked again", {"gallery"}, false, true, "composer Send To Contacts",
            {"gallery", "__vxl_sendto_recipients"}},
        {"two runs ended, then a full queue", {"gallery", "textonly"}, true, true, queueFull, {"gallery"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        // Holds the scenario requests until told, then hands them to the
        // real manager.
        std::vector<std::string> asked;
        std::vector<CVXLEvent*> held;
        bool holding = true;
        TraceJob manager("Held Scenario Manager");
        takeRequests<CScenarioResultEvent>(manager, [&](TraceJob& self, CScenarioResultEvent& request) {
            asked.push_back(request.text().c_str());
            if (holding)
                held.push_back(&request);
            else
                self.forward(&client->getScenarioManager(), &request);
        });
        client->startChild(&manager);
        run();
        ServicesStandIn standIn(client);
        standIn.setScenarioManager(&manager);

        for (const char* scenario : c.ended) {
            start(scenario);
            ASSERT_EQ(screen(), "spinner");
            endFromOutside();
        }
        if (c.fullQueue)
            fillQueue(22);
        start("__vxl_sendto_recipients");
        ASSERT_EQ(screen(), c.fullQueue ? queueFull : "spinner");
        ASSERT_EQ(held.size(), 1u);
        holding = false;
        if (!c.managerLeft)
            standIn.setScenarioManager(nullptr);
        manager.forward(&client->getScenarioManager(), held.front());
        run();
        EXPECT_EQ(screen(), c.screen);
        EXPECT_EQ(asked, c.asked);
        ASSERT_TRUE(press("Back"));
        EXPECT_EQ(ended(), std::vector<std::int32_t> {8});
        manager.stop();
        run();
        emptyQueue();
    }
}

// The first field of the composer the user types into, focused, and its
// text; null when there is none.
CVXLUserInputTextElement* focusText(CVXLLayoutMessageComposer& layout)
{
    for (std::uint32_t i = 0; i < layout.fieldCount(); ++i) {
        CVXLElement* value = layout.getField(i)->value();
        if (CVXLUserInputTextElement* input = value ? value->asUserInputText() : nullptr) {
            layout.setCurrentElement(layout.getField(i));
            return input;
        }
    }
    return nullptr;
}

class ComposeSendTest : public ComposeJobTest {
public:
    // Types the text into the composer's first text field, as the window
    // does: the text, then Update.
    void type(const char* text)
    {
        CVXLUserInputTextElement* input = focusText(job->layout());
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(input->setText(text), 1);
        ASSERT_TRUE(press("Update"));
    }
    std::string typed()
    {
        CVXLUserInputTextElement* input = focusText(job->layout());
        return input ? input->text().c_str() : "<no text field>";
    }
    std::string engineLog() { return engine.root().readFile("log/engine.log"); }
    // The texts of the queue's message n (its fields' values, one field a
    // line) and the bytes of its voice memo.
    std::string queuedTexts(std::uint32_t n)
    {
        COutboundItem item;
        if (!loadQueued(n, item))
            return "<no item " + std::to_string(n) + ">";
        std::string texts;
        for (std::uint32_t i = 0; i < item.fieldGroupCount(); ++i) {
            const CVXLStringArray& values = item.fieldGroupAt(static_cast<int>(i))->values;
            for (std::uint32_t v = 0; v < values.count(); ++v)
                texts += std::string(values.at(static_cast<int>(v)).c_str()) + "\n";
        }
        return texts;
    }
    std::string queuedMemo(std::uint32_t n)
    {
        if (n >= queue().count())
            return "<nothing queued>";
        return queueFile(
            COutboundQueueManager::audioFileName(queue().entryAt(static_cast<int>(n)).itemNumber));
    }

    // Starts the stand-in under the client; it keeps each request of the
    // type in `held` until answerHeld().
    template <class Request> void startHolding(TraceJob& standIn, std::vector<CVXLEvent*>& held)
    {
        takeRequests<Request>(standIn, [&held](TraceJob&, Request& request) { held.push_back(&request); });
        client->startChild(&standIn);
        run();
    }
    // The stand-in as the thread database the queue waits on for each
    // message it stores.
    void holdThreadDatabase(TraceJob& threads, std::vector<CVXLEvent*>& adds)
    {
        startHolding<CThreadAddRequest>(threads, adds);
        queue().setThreadDatabase(&threads);
    }
    // Another message, held at the thread database, keeps the queue busy.
    struct BusyMessage {
        CScenarioLayout screen;
        COutboundSubmitRequest request {kReply};
    };
    void keepQueueBusy(BusyMessage& busy)
    {
        ASSERT_TRUE(load("__vxl_sendto_recipients", busy.screen));
        busy.request.screen = &busy.screen;
        busy.request.recipients.insertAt("+15550999", -1);
        requester.post(&queue(), &busy.request);
        run();
    }
    // The queue's own thread database again, the stand-in stopped.
    void releaseThreadDatabase(TraceJob& threads)
    {
        queue().setThreadDatabase(&client->getThreadDB());
        threads.stop();
    }
    // Declared after the stand-ins of a case and the requests they hold: as
    // the case ends, however it ends, what the held thread database keeps is
    // answered and the stand-ins end, so that neither the queue nor the
    // client is left pointing at them once they are gone.
    struct StandInsEnd {
        ComposeSendTest& test;
        TraceJob& threads;
        std::vector<CVXLEvent*>& adds;
        TraceJob* other = nullptr;
        ~StandInsEnd()
        {
            test.answerHeld(threads, adds);
            test.releaseThreadDatabase(threads);
            if (other)
                other->stop();
            test.run();
        }
    };
    // Finishes the requests held so far.
    void answerHeld(TraceJob& standIn, std::vector<CVXLEvent*>& held)
    {
        for (CVXLEvent* event : std::exchange(held, {}))
            standIn.finishEvent(event);
        run();
    }

    // How an ended composer leaves the pool's use: a fresh composer (made
    // while the pooled one was in use) given back, else the pooled one as
    // the pool is destroyed.
    struct PoolEnd {
        const char* what;
        bool fresh;
    };
    // The pool is destroyed last.
    static constexpr PoolEnd kPoolEnds[] = {
        {"a fresh composer given back", true},
        {"the pooled composer as the pool is destroyed", false},
    };
    // For a fresh composer, holds the pooled one so that start() makes
    // another; pool->release() gives it back.
    CVXLUiJob* takePooled(const PoolEnd& end)
    {
        return end.fresh ? pool->acquire(CVXLComposeJob::kTypeId) : nullptr;
    }
    // The ended composer leaves as `end` says.
    void letGo(const PoolEnd& end)
    {
        job->onLayoutReleased(&job->layout());
        if (end.fresh)
            pool->release(job);
        else
            pool->destroyAll();
        job = nullptr;
    }
    // The jobs the pool still holds after its next look.
    std::uint32_t heldAfterLook()
    {
        pool->deleteUnused();
        return pool->heldCount();
    }
};

// Send with nothing to take it (no outbound queue for a message, no VRAX
// job for a configuration) is refused at once as a failed answer is: the
// failure notice, the refusal logged, and Continue leads back to the
// composer with what the user wrote; Back then leaves as after a failure.
TEST_F(ComposeSendTest, ASendWithNothingToTakeItFailsAndKeepsWhatWasWritten)
{
    struct Case {
        const char* scenario;
        const char* composer;
        // Typed before Send; none: sent at once, with nothing to fill in.
        const char* typed;
        const char* notice;
        const char* logged;
    };
    const char* sendFailed
        = "info This message could not be sent, because there are problems with the media.";
    const Case cases[] = {
        {"__vxl_sendto_recipients", "composer Send To Contacts", "Kept", sendFailed,
            "composer: no outbound queue to send \"__vxl_sendto_recipients\" to"},
        {"blog-setup", "composer Blog Setup", "Kept", "info Your destination configuration failed.",
            "composer: no VRAX job to send \"blog-setup\" to"},
        {"about", "composer About", nullptr, sendFailed, "composer: no outbound queue to send \"about\" to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        freshCase();
        if (c.typed)
            addRecipients(1);
        ServicesStandIn none(client);
        none.setOutboundQueue(nullptr);
        none.setVraxJob(nullptr);
        start(c.scenario);
        if (c.typed) {
            ASSERT_EQ(screen(), c.composer);
            type(c.typed);
            ASSERT_TRUE(press("Continue"));
        }
        EXPECT_EQ(screen(), c.notice);
        EXPECT_NE(engineLog().find(c.logged), std::string::npos) << engineLog();
        ASSERT_TRUE(press("Continue"));
        EXPECT_EQ(screen(), c.composer);
        EXPECT_TRUE(job->isEditing());
        if (c.typed) {
            EXPECT_EQ(typed(), c.typed);
        }
        EXPECT_TRUE(parent.signals.empty());
        ASSERT_TRUE(press("Back"));
        EXPECT_EQ(ended(), std::vector<std::int32_t> {8});
        EXPECT_EQ(screen(), "none");
    }
    EXPECT_EQ(queue().count(), 0u);
}

// The composer ended while its configuration was out (the program closed
// it), and is started again before the VRAX job answered. A Send then waits
// behind the spinner for that answer, which is not taken for its own: the
// settings held are not written over, and it goes once that answer is in,
// with what is written now.
TEST_F(ComposeSendTest, ASendWhileAnEarlierRunsRequestIsOutWaitsForItsAnswer)
{
    std::vector<CVXLEvent*> held;
    std::vector<std::string> sent;
    TraceJob vrax("Held VRAX Job");
    takeRequests<CVRAXJobRequest>(vrax, [&](TraceJob&, CVRAXJobRequest& request) {
        held.push_back(&request);
        sent.push_back(request.message->fields.at(1).values.at(0).c_str());
    });
    client->startChild(&vrax);
    run();
    ServicesStandIn standIn(client);
    standIn.setVraxJob(&vrax);

    start("blog-setup");
    ASSERT_EQ(screen(), "composer Blog Setup");
    type("First");
    ASSERT_TRUE(press("Continue"));
    ASSERT_EQ(screen(), "spinner");
    ASSERT_EQ(held.size(), 1u);
    endFromOutside();

    requests.clear();
    start("blog-setup");
    ASSERT_EQ(screen(), "composer Blog Setup");
    type("Second");
    ASSERT_TRUE(press("Continue"));
    EXPECT_EQ(screen(), "spinner");
    EXPECT_EQ(held.size(), 1u);
    const auto* first = dynamic_cast<CVRAXJobRequest*>(held.front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->message->fields.at(1).values.at(0).c_str()), "First");

    // The earlier run's request is answered: the Send that waited goes.
    held.front()->setResult(kResultFailed);
    vrax.finishEvent(held.front());
    run();
    EXPECT_EQ(screen(), "spinner");
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(sent, (std::vector<std::string> {"First", "Second"}));
    vrax.finishEvent(held.back());
    run();
    EXPECT_EQ(screen(), "info Your destination is configured.");
    ASSERT_TRUE(press("Continue"));
    EXPECT_EQ(ended(), std::vector<std::int32_t> {10});
    vrax.stop();
    run();
}

// A recorded memo as the window hands it to the composer: an engine object.
class EngineVoiceMemo : public CVXLObject, public StringVoiceMemo {
public:
    using StringVoiceMemo::StringVoiceMemo;
};

// The composer ended while its message waited in the outbound queue (busy
// with another), and is started again before the queue read it. The message
// is stored as that run wrote it, with its voice memo, whatever the next run
// loads and writes meanwhile; its answer is not taken for the next run's,
// whether that sends a message or a configuration.
TEST_F(ComposeSendTest, AnEndedRunsMessageIsStoredAsThatRunWroteIt)
{
    struct Case {
        const char* next;
        const char* composer;
        const char* done;
        // The next run's Send queues a message (else a configuration).
        bool queued;
    };
    const Case cases[] = {
        {"__vxl_sendto_recipients", "composer Send To Contacts", "info Your message is being sent.", true},
        {"blog-setup", "composer Blog Setup", "info Your destination is configured.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        freshCase();
        client->settings().setConfigString(kCfgOption53, "0");
        addRecipients(1);
        // The queue waits on the thread database for each message it takes.
        std::vector<CVXLEvent*> threadAdds;
        TraceJob threads("Held Thread Database");
        holdThreadDatabase(threads, threadAdds);
        std::vector<CVXLEvent*> configs;
        TraceJob vrax("Held VRAX Job");
        startHolding<CVRAXJobRequest>(vrax, configs);
        ServicesStandIn standIn(client);
        standIn.setVraxJob(&vrax);

        BusyMessage busy;
        const StandInsEnd end {*this, threads, threadAdds, &vrax};
        ASSERT_NO_FATAL_FAILURE(keepQueueBusy(busy));
        ASSERT_EQ(threadAdds.size(), 1u);

        start("__vxl_sendto_recipients");
        ASSERT_EQ(screen(), "composer Send To Contacts");
        type("First");
        job->layout().restoreAudio(new EngineVoiceMemo(std::string(3000, 'v')));
        ASSERT_TRUE(press("Continue"));
        ASSERT_EQ(screen(), "spinner");
        endFromOutside();

        requests.clear();
        start(c.next);
        ASSERT_EQ(screen(), c.composer);
        type("Second");
        ASSERT_TRUE(press("Continue"));
        EXPECT_EQ(screen(), "spinner");

        // The busy message is stored, then the ended run's; the next run
        // still waits for its own answer.
        answerHeld(threads, threadAdds);
        answerHeld(threads, threadAdds);
        EXPECT_EQ(screen(), "spinner");
        ASSERT_EQ(queue().count(), 2u);
        EXPECT_NE(queuedTexts(1).find("First\n"), std::string::npos) << queuedTexts(1);
        EXPECT_EQ(queuedTexts(1).find("Second"), std::string::npos) << queuedTexts(1);
        EXPECT_TRUE(queuedMemo(1) == std::string(3000, 'v')) << queuedMemo(1).size() << " bytes";

        // The next run's own Send goes and is answered.
        answerHeld(threads, threadAdds);
        answerHeld(vrax, configs);
        EXPECT_EQ(screen(), c.done);
        ASSERT_EQ(queue().count(), c.queued ? 3u : 2u);
        if (c.queued) {
            EXPECT_NE(queuedTexts(2).find("Second\n"), std::string::npos) << queuedTexts(2);
        }
        endFromOutside();
        releaseThreadDatabase(threads);
        vrax.stop();
        run();
        emptyQueue();
    }
}

// The program ends while the outbound queue holds a Send, waiting on the
// thread database: the shut-down stops the program's jobs first, so the
// composer ends and goes back to the pool before the queue has answered. A
// fresh composer (made while the pooled one was in use) given back then, and
// the pooled one as the pool is destroyed, are kept with their voice memo
// until the queue has answered; the message is stored with its memo, and the
// job goes at the pool's next look.
TEST_F(ComposeSendTest, AComposerEndedWhileTheQueueHoldsItsSendIsKeptUntilTheAnswer)
{
    for (const PoolEnd& c : kPoolEnds) {
        SCOPED_TRACE(c.what);
        freshCase();
        client->settings().setConfigString(kCfgOption53, "0");
        addRecipients(1);
        std::vector<CVXLEvent*> threadAdds;
        TraceJob threads("Held Thread Database");
        holdThreadDatabase(threads, threadAdds);
        const StandInsEnd end {*this, threads, threadAdds};

        CVXLUiJob* pooled = takePooled(c);
        start("__vxl_sendto_recipients");
        ASSERT_EQ(job->isPooled(), !c.fresh);
        ASSERT_EQ(screen(), "composer Send To Contacts");
        type("Held");
        job->layout().restoreAudio(new EngineVoiceMemo(std::string(3000, 'v')));
        ASSERT_TRUE(press("Continue"));
        ASSERT_EQ(screen(), "spinner");
        ASSERT_EQ(threadAdds.size(), 1u);

        job->stop();
        run();
        ASSERT_EQ(job->runState(), kHandlerFinished);
        letGo(c);
        ASSERT_EQ(heldAfterLook(), 1u) << "the composer waits for the queue's answer";

        answerHeld(threads, threadAdds);
        ASSERT_EQ(queue().count(), 1u);
        EXPECT_NE(queuedTexts(0).find("Held\n"), std::string::npos) << queuedTexts(0);
        EXPECT_TRUE(queuedMemo(0) == std::string(3000, 'v')) << queuedMemo(0).size() << " bytes";
        EXPECT_EQ(heldAfterLook(), 0u);

        pool->release(pooled);
        releaseThreadDatabase(threads);
        run();
        emptyQueue();
    }
}

// Exit on the spinner of a configuration cancels it at the VRAX job, which
// still holds the request, and the composer ends with 9. Until the VRAX job
// has answered, the request and the record it fills stay: a fresh composer
// given back, and the pooled one as the pool is destroyed, wait in the
// pool's held list, and go at its next look after the answer.
TEST_F(ComposeSendTest, AComposerLeftWhileItsConfigurationIsCancelledIsKeptUntilTheAnswer)
{
    for (const PoolEnd& c : kPoolEnds) {
        SCOPED_TRACE(c.what);
        freshCase();
        std::vector<CVXLEvent*> configs;
        TraceJob vrax("Held VRAX Job");
        startHolding<CVRAXJobRequest>(vrax, configs);
        ServicesStandIn standIn(client);
        standIn.setVraxJob(&vrax);

        CVXLUiJob* pooled = takePooled(c);
        start("blog-setup");
        ASSERT_EQ(job->isPooled(), !c.fresh);
        ASSERT_EQ(screen(), "composer Blog Setup");
        type("Held");
        ASSERT_TRUE(press("Continue"));
        ASSERT_EQ(screen(), "spinner");
        ASSERT_EQ(configs.size(), 1u);
        ASSERT_TRUE(press("Exit"));
        ASSERT_EQ(job->runState(), kHandlerFinished);
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {9});
        letGo(c);
        ASSERT_EQ(heldAfterLook(), 1u) << "the composer waits for the VRAX job's answer";

        answerHeld(vrax, configs);
        EXPECT_EQ(heldAfterLook(), 0u);

        pool->release(pooled);
        vrax.stop();
        run();
    }
}

// A Send the queue refuses (full by then) once the user has left it: Exit
// on its spinner ends the composer with 9 and shows nothing, and a run
// ended from outside has nothing to show it on, whether a next run has
// started by the answer or none ever does. The refusal is logged as a
// failure, so that the message lost is found in the engine log.
TEST_F(ComposeSendTest, ASendRefusedAfterTheUserLeftIsLogged)
{
    const char* logged = "composer: a message sent before the composer was left was not queued (1000)";
    enum class Left { ByExit, EndedNextShown, EndedNoneAfter };
    const struct {
        const char* what;
        Left left;
    } cases[] = {
        {"Exit on the spinner", Left::ByExit},
        {"the run ended, the next shown", Left::EndedNextShown},
        {"the run ended, none after", Left::EndedNoneAfter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        const std::size_t logFrom = engineLog().size();
        client->settings().setConfigString(kCfgOption53, "0");
        addRecipients(1);
        fillQueue(21);
        // Another message keeps the queue busy on the thread database; the
        // queue is full once it is stored.
        std::vector<CVXLEvent*> threadAdds;
        TraceJob threads("Held Thread Database");
        holdThreadDatabase(threads, threadAdds);
        BusyMessage busy;
        const StandInsEnd end {*this, threads, threadAdds};
        ASSERT_NO_FATAL_FAILURE(keepQueueBusy(busy));
        ASSERT_EQ(threadAdds.size(), 1u);

        start("__vxl_sendto_recipients");
        ASSERT_EQ(screen(), "composer Send To Contacts");
        type("Lost");
        ASSERT_TRUE(press("Continue"));
        ASSERT_EQ(screen(), "spinner");
        if (c.left == Left::ByExit) {
            ASSERT_TRUE(press("Exit"));
        } else {
            endFromOutside();
            requests.clear();
            if (c.left == Left::EndedNextShown)
                start("__vxl_sendto_recipients");
        }
        EXPECT_EQ(engineLog().find(logged, logFrom), std::string::npos);

        answerHeld(threads, threadAdds);
        EXPECT_EQ(queue().count(), 22u);
        const std::string log = engineLog();
        const std::size_t at = log.find(logged, logFrom);
        ASSERT_NE(at, std::string::npos) << log.substr(logFrom);
        const std::size_t line = log.rfind('\n', at) + 1;
        EXPECT_NE(log.substr(line, at - line).find("failure "), std::string::npos) << log.substr(line);
        // The pooled composer's next run still finds the answer queued.
        if (c.left == Left::EndedNoneAfter)
            start("__vxl_sendto_recipients");
        EXPECT_EQ(engineLog().find(logged, at + 1), std::string::npos) << "logged twice";
        if (c.left == Left::ByExit) {
            EXPECT_EQ(ended(), std::vector<std::int32_t> {9});
        } else if (c.left == Left::EndedNoneAfter) {
            endFromOutside();
        } else {
            EXPECT_EQ(screen(), "composer Send To Contacts");
            EXPECT_TRUE(job->isEditing());
            ASSERT_TRUE(press("Back"));
            EXPECT_EQ(ended(), std::vector<std::int32_t> {8});
        }
        releaseThreadDatabase(threads);
        run();
        emptyQueue();
    }
}

// A Send that waits behind an earlier run's message still in the queue is
// lost when the program stops the composer: nothing would post it. The loss
// is logged as a refusal is, once, and only the earlier run's message is
// stored.
TEST_F(ComposeSendTest, ASendWaitingBehindAnEarlierRunIsLoggedWhenTheComposerIsStopped)
{
    const char* logged = "composer: a message sent before the composer was left was not queued (24)";
    const std::size_t logFrom = engineLog().size();
    client->settings().setConfigString(kCfgOption53, "0");
    addRecipients(1);
    std::vector<CVXLEvent*> threadAdds;
    TraceJob threads("Held Thread Database");
    holdThreadDatabase(threads, threadAdds);
    BusyMessage busy;
    const StandInsEnd end {*this, threads, threadAdds};
    ASSERT_NO_FATAL_FAILURE(keepQueueBusy(busy));

    start("__vxl_sendto_recipients");
    type("First");
    ASSERT_TRUE(press("Continue"));
    ASSERT_EQ(screen(), "spinner");
    endFromOutside();

    requests.clear();
    start("__vxl_sendto_recipients");
    ASSERT_EQ(screen(), "composer Send To Contacts");
    type("Second");
    ASSERT_TRUE(press("Continue"));
    ASSERT_EQ(screen(), "spinner");
    endFromOutside();
    const std::string log = engineLog();
    const std::size_t at = log.find(logged, logFrom);
    EXPECT_NE(at, std::string::npos) << log.substr(logFrom);

    answerHeld(threads, threadAdds);
    answerHeld(threads, threadAdds);
    EXPECT_EQ(queue().count(), 2u);
    EXPECT_NE(queuedTexts(1).find("First\n"), std::string::npos) << queuedTexts(1);
    EXPECT_TRUE(threadAdds.empty()) << "the lost Send went out";
    if (at != std::string::npos) {
        EXPECT_EQ(engineLog().find(logged, at + 1), std::string::npos) << "logged twice";
    }
    releaseThreadDatabase(threads);
    run();
    emptyQueue();
}

} // namespace

namespace {

// The composer's first media list field, or null.
CVXLFieldElement* mediaField(CVXLLayoutMessageComposer& layout)
{
    for (std::uint32_t i = 0; i < layout.fieldCount(); ++i) {
        CVXLElement* value = layout.getField(i)->value();
        if (value && value->asMediaList())
            return layout.getField(i);
    }
    return nullptr;
}

int mediaShown(CVXLLayoutMessageComposer& layout)
{
    CVXLFieldElement* field = mediaField(layout);
    return field ? static_cast<int>(field->value()->asMediaList()->count()) : -1;
}

// A file the window adds by its path to the focused media list: the spinner
// while the Media Access Manager imports it, then the composer again with the
// file selected and listed; a file that is not there leaves the composition
// as it was.
TEST_F(ComposeJobTest, AFileAddedByItsPathIsSelectedAndListed)
{
    addRecipients(1);
    ASSERT_TRUE(selectPhonePicture());
    start("__vxl_sendto_recipients");
    ASSERT_TRUE(job->isEditing());
    ASSERT_EQ(mediaShown(job->layout()), 1);
    job->layout().setCurrentElement(mediaField(job->layout()));
    const std::string screenBefore = screen();
    ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/Trip/new.jpg", std::string(700, 'n')));

    struct Case {
        const char* path;
        int shown;
        std::uint32_t selected;
    } cases[] = {
        {"\\My Documents\\My Pictures\\Trip\\new.jpg", 2, 2},
        {"\\My Documents\\My Pictures\\Trip\\gone.jpg", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t before = requests.size();
        job->addMediaFile(c.path, CVXLPlatformMediaSource::kStoreId);
        run();
        // One screen came and went between: the spinner.
        std::vector<std::uint32_t> kinds;
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].layout != &job->layout())
                kinds.push_back(requests[i].kind);
        EXPECT_EQ(kinds, (std::vector<std::uint32_t> {kUIRequestNewLayout, kUIRequestReleaseLayout}));
        EXPECT_TRUE(job->isEditing());
        EXPECT_EQ(screen(), screenBefore);
        EXPECT_EQ(mediaShown(job->layout()), c.shown);
        EXPECT_EQ(media().countSelected(), c.selected);
    }
    ASSERT_TRUE(press("Exit"));
    EXPECT_EQ(ended(), (std::vector<std::int32_t> {9}));
}

} // namespace

namespace {

// The names of the files in the media lists of the composer, in order.
std::string listedNames(CVXLLayoutMessageComposer& layout)
{
    std::string names;
    for (std::uint32_t i = 0; i < layout.fieldCount(); ++i) {
        CVXLElement* value = layout.getField(i)->value();
        CVXLMediaListElement* list = value ? value->asMediaList() : nullptr;
        for (std::uint32_t j = 0; list && j < list->count(); ++j) {
            const std::string id = list->at(j)->id().c_str();
            names += (names.empty() ? "" : " ") + id.substr(id.rfind('\\') + 1);
        }
    }
    return names;
}

class ComposerWindowMediaTest : public ComposeJobTest {
public:
    // What the window's media container does on Store after Add: an item
    // of its own, made from the path, adopted by the list.
    void windowAdds(const std::string& path, bool run = true)
    {
        auto* item = new CVXLMediaItem;
        item->setId(path.c_str());
        item->setName(path.substr(path.rfind('\\') + 1).c_str());
        item->setIsImage("image/jpeg");
        item->mediaRef().setMimeType("image/jpeg");
        ASSERT_TRUE(list()->adopt(item));
        // The window submits Update; the engine may take it later.
        ASSERT_TRUE(run ? press("Update") : submitByLabel(*top(), "Update"));
    }
    // ... and on Store after Remove: the item of that file out of the list.
    void windowRemoves(const std::string& name)
    {
        CVXLMediaListElement* shown = list();
        for (std::uint32_t j = 0; j < shown->count(); ++j) {
            const std::string id = shown->at(j)->id().c_str();
            if (id.substr(id.rfind('\\') + 1) == name) {
                ASSERT_TRUE(shown->remove(shown->at(j)));
                ASSERT_TRUE(press("Update"));
                return;
            }
        }
        FAIL() << name << " is not listed: " << listedNames(job->layout());
    }
    CVXLMediaListElement* list()
    {
        CVXLFieldElement* field = mediaField(job->layout());
        return field ? field->value()->asMediaList() : nullptr;
    }
    // The file names of the media parts of the message the queue holds last.
    std::string sentNames()
    {
        COutboundItem item;
        if (queue().count() == 0 || !loadQueued(queue().count() - 1, item))
            return "<nothing queued>";
        std::string names;
        for (std::uint32_t i = 0; i < item.partCount(); ++i) {
            const std::string id = item.partAt(static_cast<int>(i))->identity.second().c_str();
            names += (names.empty() ? "" : " ") + id.substr(id.rfind('\\') + 1);
        }
        return names;
    }
};

// Pictures added with the window's Add and taken out with its Remove are
// what the message carries, as the composer lists them: the phone's picture
// selected before the composer started is listed first; once the message
// holds them, nothing stays selected for a next one. A file that cannot
// be added leaves the list (and the message) as it was. A Continue that
// comes before the added file is in sends once it is. A second file added
// while the first is asked for is not lost when the list is built again.
TEST_F(ComposerWindowMediaTest, TheMessageCarriesThePicturesTheComposerLists)
{
    ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/Trip/new.jpg", std::string(700, 'n')));
    const std::string added = "\\My Documents\\My Pictures\\Trip\\new.jpg";
    ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/Trip/more.jpg", std::string(600, 'm')));
    const std::string second = "\\My Documents\\My Pictures\\Trip\\more.jpg";
    struct Case {
        const char* name;
        std::function<void(ComposerWindowMediaTest&)> edit;
        const char* listed;
    } cases[] = {
        {"one added", [&](ComposerWindowMediaTest& t) { t.windowAdds(added); }, "Beach.jpg new.jpg"},
        {"the first removed, one added",
            [&](ComposerWindowMediaTest& t) {
                t.windowRemoves("Beach.jpg");
                t.windowAdds(added);
            },
            "new.jpg"},
        {"one added and removed again",
            [&](ComposerWindowMediaTest& t) {
                t.windowAdds(added);
                t.windowRemoves("new.jpg");
            },
            "Beach.jpg"},
        {"a file that is not there",
            [](ComposerWindowMediaTest& t) { t.windowAdds("\\My Documents\\My Pictures\\Trip\\gone.jpg"); },
            "Beach.jpg"},
        // Two files added in the window before the engine took its Update.
        {"two added at once",
            [&](ComposerWindowMediaTest& t) {
                t.windowAdds(added, false);
                t.windowAdds(second);
            },
            "Beach.jpg new.jpg more.jpg"},
        // Send pressed on the subject before the engine took the window's
        // Update.
        {"one added, Send at once",
            [&](ComposerWindowMediaTest& t) {
                t.typeSubject("Trip");
                t.windowAdds(added, false);
                ASSERT_TRUE(submitByLabel(*t.top(), "Continue"));
                t.run();
            },
            "Beach.jpg new.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        addRecipients(1);
        ASSERT_TRUE(selectPhonePicture());
        start("__vxl_sendto_recipients");
        ASSERT_TRUE(job->isEditing());
        ASSERT_EQ(listedNames(job->layout()), "Beach.jpg");
        job->layout().setCurrentElement(mediaField(job->layout()));
        const std::uint32_t before = queue().count();
        c.edit(*this);
        EXPECT_EQ(listedNames(job->layout()), c.listed);
        if (job->isEditing()) {
            typeSubject("Trip");
            ASSERT_TRUE(press("Continue"));
        }
        ASSERT_EQ(screen(), "info Your message is being sent.");
        EXPECT_EQ(queue().count(), before + 1);
        EXPECT_EQ(sentNames(), c.listed);
        EXPECT_TRUE(media().selectedMedia().empty());
        ASSERT_TRUE(press("Exit"));
        EXPECT_EQ(ended(), std::vector<std::int32_t> {9});
        emptyQueue();
    }
}

} // namespace
