// The single-screen and hand-over jobs from the pool of a started engine,
// under a parent that records what they tell the program: their screens and
// results, and what they leave in the engine's managers and state files.
#include "engine/access/MediaAccessManager.h"
#include "engine/client/VXLClientScreensFace.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/records/FailedMessageReport.h"
#include "engine/screens/elements/VXLChoiceElement.h"
#include "engine/screens/elements/VXLFieldElement.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "engine/screens/jobs/VXLAlertChoiceJob.h"
#include "engine/screens/jobs/VXLAudioJob.h"
#include "engine/screens/jobs/VXLCaptureTypeJob.h"
#include "engine/screens/jobs/VXLContactChooserJob.h"
#include "engine/screens/jobs/VXLDestAlbumJob.h"
#include "engine/screens/jobs/VXLFailureJob.h"
#include "engine/screens/jobs/VXLPasswordJob.h"
#include "engine/screens/jobs/VXLProgressBarJob.h"
#include "engine/screens/jobs/VXLScreenJob17.h"
#include "engine/screens/jobs/VXLStorageLocationJob.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "engine/service/VRAXListReplyParser.h"
#include "engine/service/VRAXPromptEvent.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/screens/ScreenJobFixture.h"
#include "tests/service/FakeVraxEnvironment.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestProcess.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

CVXLByteBuffer bytes(const std::string& text)
{
    CVXLByteBuffer out;
    out.append(text.data(), static_cast<std::uint32_t>(text.size()));
    return out;
}

// The service's list-choice alert as the service protocol job hands it over.
struct Alert {
    explicit Alert(const std::string& document)
    {
        parser.parse(bytes(document));
        event.list = &parser;
    }
    FakeVraxEnvironment environment;
    CVRAXListReplyParser parser {environment};
    CVRAXPromptEvent event {kEventVraxChoicePrompt, kReplyVraxChoicePrompt};
};

constexpr const char* kTwoChoices
    = "<VRAX><list-choice-alert msg=\"Pick an album\" time=\"0\"><list>"
      "<li id=\"a1\">Home</li><li id=\"a2\">Work</li></list></list-choice-alert>";

class HandOverJobTest : public ScreenJobFixture {
public:
    CVXLUiJob* job(int type)
    {
        CVXLUiJob* j = pool->acquire(type);
        EXPECT_NE(j, nullptr) << type;
        return j;
    }
    // Starts the job under the parent with the properties given.
    void start(CVXLUiJob& j, const std::vector<std::pair<const char*, CVXLVariant>>& properties = {})
    {
        for (const auto& [name, value] : properties)
            j.setProperty(name, value);
        j.startUnder(&parent);
        run();
    }
    bool press(CVXLLayout& layout, const char* label)
    {
        const bool taken = submitByLabel(layout, label);
        run();
        return taken;
    }
    // The notice or error a job shows over its own screen.
    CVXLLayout* childScreen(CVXLUiJob& j)
    {
        return j.currentChild() ? j.currentChild()->getLayout() : nullptr;
    }
    // Ends the job as the program does when it goes on.
    void finish(CVXLUiJob& j)
    {
        confirmReleases(j);
        j.stop();
        run();
        pool->release(&j);
    }
    std::uint16_t phoneStore() { return client->getMediaStoreManager().storeIdAt(0); }
    // Opens the phone's store and selects the files on the object list
    // through the real Media Access Manager, as for an upload; the opening
    // job is left for the test to finish.
    CVXLUiJob* openThePhonesStoreAndSelect()
    {
        const CVXLVariant location(static_cast<int>(client->getMediaStoreManager().getStoreLocation(0)));
        CVXLUiJob* open = job(CVXLStorageLocationJob::kTypeId);
        start(*open, {{"storage_location", location}});
        CVXLUiJob* selected = job(CVXLScreenJob17::kTypeId);
        start(*selected);
        EXPECT_EQ(parent.signals, (std::vector<std::int32_t> {10, 10}));
        finish(*selected);
        return open;
    }
};

// Every job's start and its results, one row per way through: the screen it
// shows (as the user interface reads it), the keys the user presses, the
// results the program is told and the requests the user interface got.
TEST_F(HandOverJobTest, JobStartsAndResults)
{
    std::unique_ptr<Alert> alert;
    auto newAlert = [&](const char* document) {
        alert = std::make_unique<Alert>(document);
        return CVXLVariant(static_cast<const void*>(&alert->event));
    };
    CVRAXPromptEvent password(kEventVraxPasswordPrompt, kReplyVraxPasswordPrompt);
    auto typePassword = [&](CVXLUiJob& j, const char* text) {
        auto& layout = static_cast<CVXLPasswordJob&>(j).layout();
        ASSERT_GE(layout.slotOfField(1), 0) << layout.fieldCount();
        CVXLFieldElement* pass = layout.getField(static_cast<std::uint32_t>(layout.slotOfField(1)));
        ASSERT_NE(pass, nullptr);
        layout.setCurrentElement(pass);
        ASSERT_EQ(pass->value()->asUserInputText()->setText(text), 1);
    };
    using Props = std::vector<std::pair<const char*, CVXLVariant>>;
    struct Case {
        const char* what;
        int type;
        std::function<Props()> properties;
        const char* screen; // "" for none
        std::function<void(CVXLUiJob&)> act;
        std::vector<std::int32_t> results;
        const char* requests;
        std::function<void(CVXLUiJob&)> check = nullptr;
    };
    const Case cases[] = {
        {"alert without choices or time-out answers at once", 3,
            [&] {
                return Props({{"ia_event", newAlert("<VRAX><list-choice-alert msg=\"m\"/>")}});
            },
            "", nullptr, {10}, "",
            [&](CVXLUiJob&) {
                EXPECT_EQ(alert->event.result(), kResultSucceeded);
                EXPECT_STREQ(alert->event.text.c_str(), "");
            }},
        {"alert: Select the second, Continue", 3,
            [&] {
                return Props({{"ia_event", newAlert(kTwoChoices)}});
            },
            "Tessel Info Alert | hard Select, hard Continue, hard Cancel, hard Back, hard Exit",
            [&](CVXLUiJob& j) {
                auto& layout = static_cast<CVXLAlertChoiceJob&>(j).layout();
                EXPECT_STREQ(layout.titleText().c_str(), "Pick an album");
                ASSERT_EQ(layout.getItemCount(), 2u);
                layout.setSelectedIndex(1);
                ASSERT_TRUE(press(layout, "Select"));
                EXPECT_TRUE(layout.choiceAt(1)->isSelected());
                ASSERT_TRUE(press(layout, "Continue"));
            },
            {10}, "NEW_LAYOUT UPDATED_LAYOUT RELEASE_LAYOUT",
            [&](CVXLUiJob&) {
                EXPECT_EQ(alert->event.result(), kResultSucceeded);
                EXPECT_STREQ(alert->event.text.c_str(), "Work");
            }},
        {"alert: Continue with nothing selected keeps the screen, then Cancel", 3,
            [&] {
                return Props({{"ia_event", newAlert(kTwoChoices)}});
            },
            "Tessel Info Alert | hard Select, hard Continue, hard Cancel, hard Back, hard Exit",
            [&](CVXLUiJob& j) {
                auto& layout = static_cast<CVXLAlertChoiceJob&>(j).layout();
                ASSERT_TRUE(press(layout, "Continue"));
                EXPECT_TRUE(parent.signals.empty());
                ASSERT_TRUE(press(layout, "Cancel"));
            },
            {8}, "NEW_LAYOUT UPDATED_LAYOUT RELEASE_LAYOUT",
            [&](CVXLUiJob&) { EXPECT_EQ(alert->event.result(), kResultFailed); }},
        {"alert with a time-out only is shown; Exit", 3,
            [&] {
                return Props({{"ia_event", newAlert("<VRAX><list-choice-alert msg=\"m\" time=\"5\"/>")}});
            },
            "Tessel Info Alert | -hard Select, hard Continue, hard Cancel, hard Back, hard Exit",
            [&](CVXLUiJob& j) { ASSERT_TRUE(press(*j.getLayout(), "Exit")); }, {9},
            "NEW_LAYOUT RELEASE_LAYOUT",
            [&](CVXLUiJob&) { EXPECT_EQ(alert->event.result(), kResultFailed); }},
        {"contacts known: no screen", 4,
            [] {
                return Props({{"has_contact_flag", CVXLVariant(1)}});
            },
            "", nullptr, {10}, ""},
        {"contacts: flag 0 shows the chooser; Continue", 4,
            [] {
                return Props({{"has_contact_flag", CVXLVariant(0)}});
            },
            "Local Contact Chooser | unplaced Continue, unplaced Back, unplaced Exit",
            [&](CVXLUiJob& j) { ASSERT_TRUE(press(*j.getLayout(), "Continue")); }, {10},
            "NEW_LAYOUT RELEASE_LAYOUT"},
        {"contacts: Back, then resumed the chooser comes back", 4, [] { return Props(); },
            "Local Contact Chooser | unplaced Continue, unplaced Back, unplaced Exit",
            [&](CVXLUiJob& j) {
                ASSERT_TRUE(press(*j.getLayout(), "Back"));
                confirmReleases(j);
                j.postSignal(kResumeAfterSubflow);
                run();
                ASSERT_TRUE(press(*j.getLayout(), "Exit"));
            },
            {8, 9}, "NEW_LAYOUT RELEASE_LAYOUT NEW_LAYOUT RELEASE_LAYOUT"},
        {"storage location of the phone opens", 1,
            [&] {
                return Props({{"storage_location",
                    CVXLVariant(static_cast<int>(client->getMediaStoreManager().getStoreLocation(0)))}});
            },
            "", nullptr, {10}, "",
            [&](CVXLUiJob& j) {
                EXPECT_TRUE(static_cast<CVXLStorageLocationJob&>(j).isOpen());
                EXPECT_NE(client->getMediaAccessManager().currentCollection(), nullptr);
            }},
        {"nothing selected: no upload", 18,
            [] {
                return Props({{"dest_album", CVXLVariant("a1")}});
            },
            "", nullptr, {8}, ""},
        {"password typed: the prompt's text", 40,
            [&] {
                return Props({{"password_event", CVXLVariant(static_cast<const void*>(&password))}});
            },
            "Enter Password | unplaced Continue, hard Back, hard Exit",
            [&](CVXLUiJob& j) {
                typePassword(j, "secret");
                ASSERT_TRUE(press(*j.getLayout(), "Continue"));
            },
            {10}, "NEW_LAYOUT RELEASE_LAYOUT",
            [&](CVXLUiJob&) {
                EXPECT_STREQ(password.text.c_str(), "secret");
                EXPECT_EQ(password.result(), kResultSucceeded);
            }},
        {"password empty: refused with the field's error, then Back", 40,
            [&] {
                return Props({{"password_event", CVXLVariant(static_cast<const void*>(&password))}});
            },
            "Enter Password | unplaced Continue, hard Back, hard Exit",
            [&](CVXLUiJob& j) {
                typePassword(j, "");
                ASSERT_TRUE(press(*j.getLayout(), "Continue"));
                EXPECT_TRUE(parent.signals.empty());
                CVXLLayout* notice = childScreen(j);
                ASSERT_NE(notice, nullptr);
                ASSERT_NE(notice->asInformation(), nullptr);
                EXPECT_STREQ(notice->asInformation()->message().c_str(),
                    "Password for Tessel must be at least 1 character.");
                ASSERT_TRUE(press(*notice, "Continue"));
                EXPECT_TRUE(j.isLayoutShown());
                ASSERT_TRUE(press(*j.getLayout(), "Back"));
            },
            {8}, "NEW_LAYOUT NEW_LAYOUT RELEASE_LAYOUT UPDATED_LAYOUT RELEASE_LAYOUT",
            [&](CVXLUiJob&) {
                EXPECT_STREQ(password.text.c_str(), "");
                EXPECT_EQ(password.result(), kResultCancelled);
            }},
        {"audio: Ok gives 10", 2, [] { return Props(); }, "Assign Audio | hard Ok, hard Back, hard Exit",
            [&](CVXLUiJob& j) { ASSERT_TRUE(press(*j.getLayout(), "Ok")); }, {10},
            "NEW_LAYOUT RELEASE_LAYOUT"},
        {"audio: Back gives 8", 2, [] { return Props(); }, "Assign Audio | hard Ok, hard Back, hard Exit",
            [&](CVXLUiJob& j) { ASSERT_TRUE(press(*j.getLayout(), "Back")); }, {8},
            "NEW_LAYOUT RELEASE_LAYOUT"},
        {"audio: Exit gives 9", 2, [] { return Props(); }, "Assign Audio | hard Ok, hard Back, hard Exit",
            [&](CVXLUiJob& j) { ASSERT_TRUE(press(*j.getLayout(), "Exit")); }, {9},
            "NEW_LAYOUT RELEASE_LAYOUT"},
        {"capture choice: Back gives 8; resumed it shows again; Exit gives 9", 16,
            [] {
                return Props({{"capture_type", CVXLVariant(2)}});
            },
            "Capture Media | unplaced Update, unplaced Next, unplaced Back, unplaced Exit",
            [&](CVXLUiJob& j) {
                EXPECT_EQ(static_cast<CVXLCaptureTypeJob&>(j).captureType(), 2);
                ASSERT_TRUE(press(*j.getLayout(), "Back"));
                confirmReleases(j);
                j.postSignal(kResumeAfterSubflow);
                run();
                ASSERT_TRUE(j.isLayoutShown());
                ASSERT_TRUE(press(*j.getLayout(), "Exit"));
            },
            {8, 9}, "NEW_LAYOUT RELEASE_LAYOUT NEW_LAYOUT RELEASE_LAYOUT"},
        {"capture choice: Next with nothing captured gives 10", 16, [] { return Props(); },
            "Capture Media | unplaced Update, unplaced Next, unplaced Back, unplaced Exit",
            [&](CVXLUiJob& j) { ASSERT_TRUE(press(*j.getLayout(), "Next")); }, {10},
            "NEW_LAYOUT RELEASE_LAYOUT"},
        {"progress bar: its keys change nothing", 44, [] { return Props(); }, "", nullptr, {}, "NEW_LAYOUT",
            [&](CVXLUiJob& j) {
                EXPECT_EQ(j.getLayout()->state(), 2u);
                EXPECT_TRUE(j.isLayoutShown());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.signals.clear();
        requests.clear();
        password.text.clear();
        password.setResult(kResultSucceeded);
        CVXLUiJob* j = job(c.type);
        ASSERT_NE(j, nullptr);
        start(*j, c.properties());
        if (*c.screen) {
            ASSERT_TRUE(j->isLayoutShown());
            EXPECT_EQ(screenText(*j->getLayout()), c.screen);
        } else if (j->getLayout()) {
            EXPECT_FALSE(j->isLayoutShown() && c.type != 44);
        }
        if (c.act)
            c.act(*j);
        EXPECT_EQ(parent.signals, c.results);
        EXPECT_EQ(kinds(), c.requests);
        if (c.check)
            c.check(*j);
        finish(*j);
    }
}

// The screen stays up until the job's release reaches the user interface, so
// a second key can come before the job has taken the first: only the first
// is answered, and the contact chooser and the capture choice, resumed by
// the program, are shown again and answer their keys.
TEST_F(HandOverJobTest, ASecondKeyBeforeTheFirstIsTakenIsNotAnsweredAgain)
{
    Alert alert(kTwoChoices);
    CVRAXPromptEvent password(kEventVraxPasswordPrompt, kReplyVraxPasswordPrompt);
    CFailedMessageReport failure;
    failure.setHeapAllocated(false);
    using Props = std::vector<std::pair<const char*, CVXLVariant>>;
    struct Case {
        const char* what;
        int type;
        Props properties;
        const char* first;
        const char* second;
        std::int32_t result;
        bool shownAgain;
    };
    const Case cases[] = {
        {"contacts: Continue then Back", 4, {}, "Continue", "Back", 10, true},
        {"contacts: Back then Exit", 4, {}, "Back", "Exit", 8, true},
        {"alert: Cancel then Exit", 3, {{"ia_event", CVXLVariant(static_cast<const void*>(&alert.event))}},
            "Cancel", "Exit", 8, false},
        {"password: Exit then Back", 40,
            {{"password_event", CVXLVariant(static_cast<const void*>(&password))}}, "Exit", "Back", 9, false},
        {"failure: Back then Ok", 41, {{"fail_event", CVXLVariant(static_cast<const void*>(&failure))}},
            "Back", "Ok", 8, false},
        {"audio: Ok then Back", 2, {}, "Ok", "Back", 10, false},
        {"capture choice: Back then Exit", 16, {}, "Back", "Exit", 8, true},
        {"capture choice: Next with nothing captured then Back", 16, {}, "Next", "Back", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.signals.clear();
        requests.clear();
        CVXLUiJob* j = job(c.type);
        ASSERT_NE(j, nullptr);
        start(*j, c.properties);
        ASSERT_TRUE(j->isLayoutShown());
        ASSERT_TRUE(submitByLabel(*j->getLayout(), c.first)) << screenText(*j->getLayout());
        ASSERT_TRUE(submitByLabel(*j->getLayout(), c.second)) << screenText(*j->getLayout());
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        confirmReleases(*j);

        requests.clear();
        j->postSignal(kResumeAfterSubflow);
        run();
        EXPECT_EQ(j->isLayoutShown(), c.shownAgain);
        if (c.shownAgain) {
            ASSERT_TRUE(press(*j->getLayout(), "Exit"));
            EXPECT_EQ(parent.signals, (std::vector<std::int32_t> {c.result, 9}));
        } else {
            EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        }
        finish(*j);
    }
}

// The phone builds no window for the audio screen nor the capture choice:
// its user interface submits Back or Exit by the layout type's ids and,
// when the screen takes neither, releases it, which the job takes as the
// user leaving. The audio screen's ids carry 0x87, not its type: the
// release is what ends it.
TEST_F(HandOverJobTest, AScreenReleasedByTheFrontEndEndsWithBack)
{
    struct Case {
        const char* what;
        int type;
        // The front end's own Back by the layout type is taken.
        bool typeBackTaken;
    };
    const Case cases[] = {
        {"audio", CVXLAudioJob::kTypeId, false},
        {"capture choice", CVXLCaptureTypeJob::kTypeId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.signals.clear();
        requests.clear();
        CVXLUiJob* j = job(c.type);
        ASSERT_NE(j, nullptr);
        start(*j);
        ASSERT_TRUE(j->isLayoutShown());
        CVXLLayout& layout = *j->getLayout();
        const bool taken = layout.submitAction(layoutEventId(layout.layoutType(), kLayoutActionBack)) == 1;
        EXPECT_EQ(taken, c.typeBackTaken);
        if (!taken)
            j->onLayoutReleased(&layout);
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
        EXPECT_FALSE(j->isLayoutShown());
        finish(*j);
    }
}

// A key the password screen sent before the notice of its refused password
// took the screen is dropped: only the notice's answer ends the job, once.
TEST_F(HandOverJobTest, APasswordKeyBeforeItsRefusalIsTakenIsNotAnswered)
{
    CVRAXPromptEvent password(kEventVraxPasswordPrompt, kReplyVraxPasswordPrompt);
    for (const char* key : {"Back", "Exit", "Continue"}) {
        SCOPED_TRACE(key);
        parent.signals.clear();
        password.setResult(kResultSucceeded);
        CVXLUiJob* j = job(CVXLPasswordJob::kTypeId);
        ASSERT_NE(j, nullptr);
        start(*j, {{"password_event", CVXLVariant(static_cast<const void*>(&password))}});
        ASSERT_TRUE(submitByLabel(*j->getLayout(), "Continue"));
        ASSERT_TRUE(submitByLabel(*j->getLayout(), key));
        run();
        EXPECT_TRUE(parent.signals.empty());
        CVXLLayout* notice = childScreen(*j);
        ASSERT_NE(notice, nullptr);
        ASSERT_NE(notice->asInformation(), nullptr);
        ASSERT_TRUE(press(*notice, "Exit"));
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {9});
        EXPECT_EQ(password.result(), kResultCancelled);
        EXPECT_EQ(j->currentChild(), nullptr);
        finish(*j);
    }
}

// The capture flow's jobs over the phone's real store: job 1 opens the
// capture location, job 17 (or job 16 on Next) hands the captured files
// over (each selected), job 18 queues the selection for the background
// upload ("state.uq", read by tests/peers/upload_queue_file.py); a file that
// is missing shows the manager's error, which gives 7 in job 17 and the
// capture choice again in job 16 (left with Exit, 9); a key pressed on the
// choice while its files go is dropped.
TEST_F(HandOverJobTest, CapturedFilesAreHandedOverAndQueuedForUpload)
{
    const std::string jpeg = testJpeg(16, 12, 3, 80, [](unsigned y, unsigned char* row) {
        for (unsigned x = 0; x < 16 * 3; ++x)
            row[x] = static_cast<unsigned char>(x * 5 + y);
    });
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(engine.root().writeFile(std::string("My Documents/My Pictures/") + name, jpeg));
    // Nothing leaves the phone.
    client->settings().setPersistentString(kPersDatacommActive, "0");
    client->setCaptureLocation(phoneStore());
    CMediaAccessManager& media = client->getMediaAccessManager();
    const CVXLVariant location(static_cast<int>(client->getMediaStoreManager().getStoreLocation(0)));

    struct Case {
        const char* what;
        int type;
        std::vector<const char*> captured;
        std::vector<std::int32_t> handOver;
        std::uint32_t selected;
        // Pressed after Next, while the files are handed over.
        const char* meanwhile;
    };
    const Case cases[] = {
        {"two files", 17, {"a.jpg", "b.jpg"}, {10}, 2, nullptr},
        {"none", 17, {}, {10}, 0, nullptr},
        {"the second is missing", 17, {"a.jpg", "gone.jpg"}, {7}, 1, nullptr},
        {"two files on Next", 16, {"a.jpg", "b.jpg"}, {10}, 2, nullptr},
        {"the first is missing on Next", 16, {"gone.jpg", "b.jpg"}, {9}, 0, nullptr},
        {"two files on Next, Back while they go", 16, {"a.jpg", "b.jpg"}, {10}, 2, "Back"},
        {"the first is missing on Next, Exit while it goes", 16, {"gone.jpg", "b.jpg"}, {9}, 0, "Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (CVXLList::Node* node = client->getObjectList().head()) {
            CVXLObject* object = node->object;
            client->getObjectList().remove(object);
            delete object;
        }
        for (const char* name : c.captured)
            client->getObjectList().append(
                new CVXLString((std::string("\\My Documents\\My Pictures\\") + name).c_str()));
        media.clearAllSelections();
        parent.signals.clear();
        requests.clear();

        CVXLUiJob* open = job(CVXLStorageLocationJob::kTypeId);
        start(*open, {{"storage_location", location}});
        ASSERT_EQ(parent.signals, std::vector<std::int32_t> {10});
        parent.signals.clear();
        CVXLUiJob* handOver = job(c.type);
        start(*handOver);
        if (c.type == CVXLCaptureTypeJob::kTypeId) {
            ASSERT_TRUE(handOver->isLayoutShown());
            ASSERT_TRUE(submitByLabel(*handOver->getLayout(), "Next"));
            if (c.meanwhile) {
                ASSERT_TRUE(submitByLabel(*handOver->getLayout(), c.meanwhile));
            }
            run();
        }
        if (c.handOver.front() != 10) {
            CVXLLayout* error = childScreen(*handOver);
            ASSERT_NE(error, nullptr);
            ASSERT_NE(error->asError(), nullptr);
            EXPECT_TRUE(parent.signals.empty());
            ASSERT_TRUE(press(*error, "Back"));
        }
        if (c.type == CVXLCaptureTypeJob::kTypeId && c.handOver.front() != 10) {
            // The choice again, and the user leaves it.
            EXPECT_TRUE(parent.signals.empty());
            ASSERT_TRUE(handOver->isLayoutShown());
            ASSERT_TRUE(press(*handOver->getLayout(), "Exit"));
        }
        EXPECT_EQ(parent.signals, c.handOver);
        EXPECT_EQ(media.countSelected(), c.selected);
        finish(*handOver);
        if (c.selected == 2) {
            // The selection queued into the album "a1".
            parent.signals.clear();
            CVXLUiJob* upload = job(CVXLDestAlbumJob::kTypeId);
            start(*upload, {{"dest_album", CVXLVariant("a1")}});
            CVXLLayout* notice = childScreen(*upload);
            ASSERT_NE(notice, nullptr);
            ASSERT_NE(notice->asInformation(), nullptr);
            EXPECT_STREQ(notice->asInformation()->message().c_str(), "Your media is queued for uploading.");
            ASSERT_TRUE(press(*notice, "Continue"));
            EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
            finish(*upload);
            const TestCommandResult dump = testRunCommand(testPython()
                + " '" TESSEL_SOURCE_DIR "/tests/peers/upload_queue_file.py' --dump '"
                + engine.storeFile("state.uq") + "'");
            ASSERT_EQ(dump.status, 0) << dump.output;
            const std::vector<std::string> lines = testLines(dump.output);
            ASSERT_EQ(lines.size(), 2u) << dump.output;
            for (const std::string& line : lines)
                EXPECT_EQ(line.substr(line.rfind(' ')), " a1") << line;
        }
        // The location is ended as the program lets the job go.
        finish(*open);
        EXPECT_EQ(media.currentCollection(), nullptr);
    }
}

// A manager that answers every request with the result given.
template <class Manager> class Refusing : public Manager {
public:
    void onEvent(CVXLEvent* event) override
    {
        const std::int32_t code = event->effectiveCode();
        if (code != kEventStart && code != kEventStop)
            event->setResult(result, text);
        this->finishEvent(event);
    }
    std::int32_t result = kResultFailed;
    CVXLString text;
};

// The Client's services with the managers set here in place of its own (its
// own where null), in the pool while it lives.
class RefusingServices : public CVXLClientScreensFace {
public:
    explicit RefusingServices(CVXLClient* client)
        : CVXLClientScreensFace(client)
        , pool_(client->getUiJobPool())
        , own_(pool_->services())
    {
        pool_->setServices(this);
    }
    ~RefusingServices() override { pool_->setServices(own_); }
    CMediaAccessManager* mediaAccess() override
    {
        return media ? media : CVXLClientScreensFace::mediaAccess();
    }
    COutboundQueueManager* outboundQueue() override
    {
        return queue ? queue : CVXLClientScreensFace::outboundQueue();
    }
    CVXLEventHandler* backgroundUpload() override
    {
        return uploads ? uploads : CVXLClientScreensFace::backgroundUpload();
    }
    CMediaAccessManager* media = nullptr;
    COutboundQueueManager* queue = nullptr;
    CVXLEventHandler* uploads = nullptr;

private:
    CVXLUiJobPool* pool_;
    CVXLScreenServices* own_;
};

// Managers of one kind started under the Client and set in its services in
// place of its outbound queue and upload managers (and of its media manager
// where a row sets it), with the report of one failed message a resend
// starts from.
template <template <class> class Stand> class HandOverStandInManagers {
public:
    explicit HandOverStandInManagers(HandOverJobTest& test)
        : services(startedUnder(test))
        , test_(test)
    {
        services.queue = &queue;
        services.uploads = &uploads;
        report.setHeapAllocated(false);
        report.records.push_back({"o-1", "+15550101", "", 0, 3, COutboundQueueManager::kReasonAttemptsUsed});
    }
    void stop()
    {
        for (CVXLEventHandler* manager : all())
            manager->stop();
        test_.run();
    }

    Stand<CMediaAccessManager> media;
    Stand<COutboundQueueManager> queue;
    Stand<CVXLEventHandler> uploads;
    RefusingServices services;
    CFailedMessageReport report;

private:
    std::vector<CVXLEventHandler*> all() { return {&media, &queue, &uploads}; }
    // The Client, once the managers are started under it.
    CVXLClient* startedUnder(HandOverJobTest& test)
    {
        for (CVXLEventHandler* manager : all())
            test.client->startChild(manager);
        test.run();
        return test.client;
    }

    HandOverJobTest& test_;
};

// A job's request refused by its manager shows the refusal's code, or its
// text when it has one, on the job's error screen: the opening of a storage
// location (job 1), the hand-over of a captured file (job 17), the upload of
// the selection (job 18, over a picture selected in the phone's store) and
// the resend of a failed message.
TEST_F(HandOverJobTest, ARefusedRequestShowsTheRefusalsError)
{
    ASSERT_TRUE(engine.root().writeFile("My Documents/My Pictures/a.jpg",
        testJpeg(8, 8, 3, 80, [](unsigned, unsigned char* row) { std::fill(row, row + 8 * 3, 128); })));
    client->settings().setPersistentString(kPersDatacommActive, "0");
    client->setCaptureLocation(phoneStore());
    client->getObjectList().append(new CVXLString("\\My Documents\\My Pictures\\a.jpg"));
    const CVXLVariant location(static_cast<int>(client->getMediaStoreManager().getStoreLocation(0)));
    CVXLUiJob* open = openThePhonesStoreAndSelect();
    ASSERT_EQ(client->getMediaAccessManager().countSelected(), 1u);

    HandOverStandInManagers<Refusing> managers(*this);

    struct Case {
        const char* what;
        int type;
        std::int32_t result;
        const char* text;
    };
    const Case cases[] = {
        {"storage location", CVXLStorageLocationJob::kTypeId, 17, ""},
        {"storage location, with a text", CVXLStorageLocationJob::kTypeId, 4, "The card is locked."},
        {"captured file", CVXLScreenJob17::kTypeId, 4, ""},
        {"captured file, with a text", CVXLScreenJob17::kTypeId, 17, "The store is full."},
        {"upload", CVXLDestAlbumJob::kTypeId, 17, ""},
        {"upload, with a text", CVXLDestAlbumJob::kTypeId, 4, "No uploads today."},
        {"resend", CVXLFailureJob::kTypeId, 4, ""},
        {"resend, with a text", CVXLFailureJob::kTypeId, 17, "The queue is busy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* refusing : {&managers.media.result, &managers.queue.result, &managers.uploads.result})
            *refusing = c.result;
        managers.media.text = managers.queue.text = managers.uploads.text = c.text;
        // The upload's selection is the real manager's.
        managers.services.media = c.type == CVXLDestAlbumJob::kTypeId ? nullptr : &managers.media;
        parent.signals.clear();
        CVXLUiJob* j = job(c.type);
        ASSERT_NE(j, nullptr);
        if (c.type == CVXLStorageLocationJob::kTypeId) {
            start(*j, {{"storage_location", location}});
        } else if (c.type == CVXLDestAlbumJob::kTypeId) {
            start(*j, {{"dest_album", CVXLVariant("a1")}});
        } else if (c.type == CVXLFailureJob::kTypeId) {
            start(*j, {{"fail_event", CVXLVariant(static_cast<const void*>(&managers.report))}});
            ASSERT_TRUE(press(*j->getLayout(), "Ok"));
        } else {
            start(*j);
        }
        CVXLLayout* screen = childScreen(*j);
        ASSERT_NE(screen, nullptr);
        CVXLLayoutError* error = screen->asError();
        ASSERT_NE(error, nullptr);
        if (*c.text) {
            EXPECT_EQ(error->errorCode(), CVXLLayoutError::kTextCode);
            EXPECT_STREQ(error->messageText().c_str(), c.text);
        } else {
            EXPECT_EQ(error->errorCode(), static_cast<std::uint32_t>(c.result));
        }
        EXPECT_TRUE(parent.signals.empty());
        ASSERT_TRUE(press(*screen, "Back"));
        finish(*j);
    }
    managers.stop();
    finish(*open);
}

// A manager that keeps every request until answer() finishes it as done.
template <class Manager> class HoldingRequests : public Manager {
public:
    void onEvent(CVXLEvent* event) override
    {
        const std::int32_t code = event->effectiveCode();
        if (code == kEventStart || code == kEventStop || event->kind() != kEventRequest) {
            this->finishEvent(event);
            return;
        }
        held.push_back(event);
    }
    void answer()
    {
        for (CVXLEvent* event : std::exchange(held, {}))
            this->finishEvent(event);
    }
    std::vector<CVXLEvent*> held;
};

// A job stopped from outside while its request is with a manager ends only
// once the manager has answered: until then the manager still writes into
// the job's request, which a pool must not free and a next run must not post
// again. The answer then goes no further (no next file, no notice, nothing
// told to the program). Rows: the resend of a failed message (job 41), the
// upload of the selection (job 18), a captured file (job 17) and the capture
// choice's Next (job 16).
TEST_F(HandOverJobTest, AJobStoppedWhileItsRequestIsOutEndsOnceItIsAnswered)
{
    const std::string jpeg
        = testJpeg(8, 8, 3, 80, [](unsigned, unsigned char* row) { std::fill(row, row + 8 * 3, 128); });
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(engine.root().writeFile(std::string("My Documents/My Pictures/") + name, jpeg));
    client->settings().setPersistentString(kPersDatacommActive, "0");
    client->setCaptureLocation(phoneStore());
    // Two files: the answer to the first would hand over the second.
    for (const char* name : {"a.jpg", "b.jpg"})
        client->getObjectList().append(
            new CVXLString((std::string("\\My Documents\\My Pictures\\") + name).c_str()));
    CVXLUiJob* open = openThePhonesStoreAndSelect();
    ASSERT_GE(client->getMediaAccessManager().countSelected(), 1u);

    HandOverStandInManagers<HoldingRequests> managers(*this);

    struct Case {
        const char* what;
        int type;
        std::vector<CVXLEvent*>& held;
    };
    const Case cases[] = {
        {"resend", CVXLFailureJob::kTypeId, managers.queue.held},
        {"upload", CVXLDestAlbumJob::kTypeId, managers.uploads.held},
        {"captured file", CVXLScreenJob17::kTypeId, managers.media.held},
        {"capture choice's Next", CVXLCaptureTypeJob::kTypeId, managers.media.held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The upload's selection is the real manager's.
        managers.services.media = c.type == CVXLDestAlbumJob::kTypeId ? nullptr : &managers.media;
        parent.signals.clear();
        CVXLUiJob* j = job(c.type);
        ASSERT_NE(j, nullptr);
        if (c.type == CVXLDestAlbumJob::kTypeId)
            start(*j, {{"dest_album", CVXLVariant("a1")}});
        else if (c.type == CVXLFailureJob::kTypeId)
            start(*j, {{"fail_event", CVXLVariant(static_cast<const void*>(&managers.report))}});
        else
            start(*j);
        if (c.type == CVXLFailureJob::kTypeId || c.type == CVXLCaptureTypeJob::kTypeId) {
            ASSERT_TRUE(press(*j->getLayout(), c.type == CVXLFailureJob::kTypeId ? "Ok" : "Next"));
        }
        ASSERT_EQ(c.held.size(), 1u);

        confirmReleases(*j);
        j->stop();
        run();
        EXPECT_NE(j->runState(), kHandlerFinished) << "ended with its request still out";
        managers.media.answer();
        managers.queue.answer();
        managers.uploads.answer();
        run();
        EXPECT_EQ(j->runState(), kHandlerFinished);
        EXPECT_TRUE(c.held.empty()) << "a request posted after the stop";
        EXPECT_TRUE(parent.signals.empty());
        EXPECT_EQ(j->currentChild(), nullptr);
        confirmReleases(*j);
        pool->release(j);
    }
    managers.stop();
    finish(*open);
}

// The user interface may still send a key of a screen whose job was stopped
// from outside (by the program or the Client) until it takes the release:
// the key is dropped, with the stop still queued or the job ended, so
// nothing is sent, handed over or cancelled for a screen the user left.
// Rows: the failure screen's Ok (a resend at the outbound queue), the
// capture choice's Next (a captured file at the Media Access Manager), the
// password's Back (the prompt cancelled), the alert's Cancel (the alert
// answered) and the keys of the contact chooser and the audio screen (the
// program told a result).
TEST_F(HandOverJobTest, AKeyOfAStoppedJobsScreenIsDropped)
{
    Alert alert(kTwoChoices);
    client->getObjectList().append(new CVXLString("\\My Documents\\My Pictures\\a.jpg"));
    HandOverStandInManagers<HoldingRequests> managers(*this);
    managers.services.media = &managers.media;
    CVRAXPromptEvent password(kEventVraxPasswordPrompt, kReplyVraxPasswordPrompt);
    using Props = std::vector<std::pair<const char*, CVXLVariant>>;
    const Props failure {{"fail_event", CVXLVariant(static_cast<const void*>(&managers.report))}};
    const Props prompt {{"password_event", CVXLVariant(static_cast<const void*>(&password))}};
    const Props choices {{"ia_event", CVXLVariant(static_cast<const void*>(&alert.event))}};
    struct Case {
        const char* what;
        int type;
        Props properties;
        const char* key;
        bool ended;
    };
    const Case cases[] = {
        {"failure: Ok, the stop queued", CVXLFailureJob::kTypeId, failure, "Ok", false},
        {"failure: Ok, the job ended", CVXLFailureJob::kTypeId, failure, "Ok", true},
        {"capture choice: Next, the stop queued", CVXLCaptureTypeJob::kTypeId, {}, "Next", false},
        {"capture choice: Next, the job ended", CVXLCaptureTypeJob::kTypeId, {}, "Next", true},
        {"password: Back, the stop queued", CVXLPasswordJob::kTypeId, prompt, "Back", false},
        {"password: Back, the job ended", CVXLPasswordJob::kTypeId, prompt, "Back", true},
        {"alert: Cancel, the stop queued", CVXLAlertChoiceJob::kTypeId, choices, "Cancel", false},
        {"alert: Cancel, the job ended", CVXLAlertChoiceJob::kTypeId, choices, "Cancel", true},
        {"contacts: Continue, the stop queued", CVXLContactChooserJob::kTypeId, {}, "Continue", false},
        {"contacts: Back, the job ended", CVXLContactChooserJob::kTypeId, {}, "Back", true},
        {"audio: Ok, the stop queued", CVXLAudioJob::kTypeId, {}, "Ok", false},
        {"audio: Exit, the job ended", CVXLAudioJob::kTypeId, {}, "Exit", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parent.signals.clear();
        password.setResult(kResultSucceeded);
        alert.event.setResult(kResultSucceeded);
        CVXLUiJob* j = job(c.type);
        ASSERT_NE(j, nullptr);
        start(*j, c.properties);
        ASSERT_TRUE(j->isLayoutShown());
        j->stop();
        if (c.ended) {
            run();
            ASSERT_EQ(j->runState(), kHandlerFinished);
        }
        submitByLabel(*j->getLayout(), c.key);
        run();
        EXPECT_EQ(j->runState(), kHandlerFinished);
        EXPECT_TRUE(managers.queue.held.empty()) << "a resend posted";
        EXPECT_TRUE(managers.media.held.empty()) << "a file handed over";
        EXPECT_EQ(password.result(), kResultSucceeded);
        EXPECT_EQ(alert.event.result(), kResultSucceeded);
        EXPECT_TRUE(parent.signals.empty());
        managers.queue.answer();
        managers.media.answer();
        // The screen goes as the UI-job stack takes it down.
        j->releaseLayout();
        run();
        confirmReleases(*j);
        pool->release(j);
    }
    managers.stop();
}

// The failure job over the real outbound queue: two messages whose attempts
// are used up (written so into "state.oq" between two engines on one device
// root); Ok sends both again (their attempts back to 0, as
// tests/peers/msgstore.py reads the file), a message the queue does not know
// stops the walk with the queue's error, and Cancel deletes them when sent
// messages are not kept (configuration item 53).
TEST(HandOverJobFailureTest, FailedMessagesAreSentAgainOrDeleted)
{
    TempDeviceRoot root;
    std::vector<std::string> ids;
    std::string stateFile;
    {
        EngineDriver first(&root);
        ASSERT_TRUE(first.startUp());
        first.client()->settings().setPersistentString(kPersDatacommActive, "0");
        TraceJob asker("composer");
        first.client()->startChild(&asker);
        first.runUntilIdle();
        CScenarioLayout screen;
        screen.setId("__vxl_sendto_recipients");
        for (const char* to : {"+15550101", "+15550102"}) {
            COutboundSubmitRequest submit(1);
            submit.screen = &screen;
            submit.recipients.insertAt(to, 0);
            asker.post(&first.client()->getOutboundQueueManager(), &submit);
            first.runUntilIdle();
            ASSERT_FALSE(submit.isBusy());
            ASSERT_EQ(submit.result(), kResultSucceeded);
        }
        COutboundQueueManager& queue = first.client()->getOutboundQueueManager();
        ASSERT_EQ(queue.count(), 2u);
        for (std::uint32_t i = 0; i < queue.count(); ++i)
            ids.push_back(queue.entryAt(i).summary.messageId.c_str());
        asker.stop();
        first.runUntilIdle();
        ASSERT_TRUE(first.shutDown());
        stateFile = first.storeFile("state.oq");
    }
    {
        const std::string bytes = readHost(stateFile);
        CVXLByteBuffer in;
        in.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        COutboundQueueManager::Loaded loaded;
        ASSERT_TRUE(COutboundQueueManager::parse(in, loaded));
        for (COutboundQueueEntry& e : loaded.entries)
            e.attempts = COutboundQueueManager::kMaxAttempts;
        CVXLByteBuffer out;
        COutboundQueueManager::serialise(loaded.entries.data(),
            static_cast<std::uint32_t>(loaded.entries.size()), loaded.nextItemNumber, loaded.currentIndex,
            out);
        writeHost(stateFile, std::string(reinterpret_cast<const char*>(out.data()), out.length()));
    }
    const std::string folder = stateFile.substr(0, stateFile.rfind('/'));
    auto attempts = [&](int n) {
        int status = -1;
        const std::string read = msgstore({"queue-read", folder}, &status);
        std::size_t count = 0;
        const std::string key = "\"attempts\": " + std::to_string(n);
        for (std::size_t at = read.find(key); at != std::string::npos; at = read.find(key, at + 1))
            ++count;
        return status == 0 ? static_cast<int>(count) : -1;
    };
    ASSERT_EQ(attempts(3), 2);

    EngineDriver engine(&root);
    ASSERT_TRUE(engine.startUp());
    CVXLClient* client = engine.client();
    client->settings().setPersistentString(kPersDatacommActive, "0");
    ParentJob parent;
    parent.setPool(client->getUiJobPool());
    client->startChild(&parent);
    engine.runUntilIdle();
    ASSERT_EQ(client->getOutboundQueueManager().count(), 2u);

    struct Case {
        const char* what;
        std::vector<std::string> ids;
        bool deleteSent;
        const char* key;
        // The key on the queue's error, when one is shown.
        const char* errorKey;
        std::vector<std::int32_t> results;
        int attemptsUsed;
        std::uint32_t left;
    };
    const Case cases[] = {
        {"Back", {ids[0], ids[1]}, false, "Back", nullptr, {8}, 2, 2},
        {"an unknown message stops the walk; its error's Exit", {"o-none", ids[0]}, false, "Ok", "Exit", {9},
            2, 2},
        {"Cancel keeps them when sent messages are kept", {ids[0], ids[1]}, false, "Cancel", nullptr, {8}, 2,
            2},
        {"Ok sends both again", {ids[0], ids[1]}, false, "Ok", nullptr, {10}, 0, 2},
        {"no messages: Ok", {}, false, "Ok", nullptr, {9}, 0, 2},
        {"Cancel deletes both", {ids[0], ids[1]}, true, "Cancel", nullptr, {9}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client->settings().setConfigString(kCfgOption53, c.deleteSent ? "1" : "0");
        CFailedMessageReport report;
        report.setHeapAllocated(false);
        for (const std::string& id : c.ids)
            report.records.push_back(
                {id.c_str(), "+15550101", "", 0, 3, COutboundQueueManager::kReasonAttemptsUsed});
        parent.signals.clear();
        auto* job = dynamic_cast<CVXLFailureJob*>(client->getUiJobPool()->acquire(CVXLFailureJob::kTypeId));
        ASSERT_NE(job, nullptr);
        job->setProperty("fail_event", CVXLVariant(static_cast<const void*>(&report)));
        job->startUnder(&parent);
        engine.runUntilIdle();
        ASSERT_TRUE(job->isLayoutShown());
        EXPECT_EQ(job->layout().state(), CVXLFailureJob::kLayoutState);
        if (!c.ids.empty()) {
            EXPECT_STREQ(
                job->layout().messageText().c_str(), "Cannot send message due to network issues, Retry now?");
        }
        ASSERT_TRUE(submitByLabel(*job->getLayout(), c.key)) << screenText(*job->getLayout());
        engine.runUntilIdle();
        if (c.errorKey) {
            CVXLLayout* error = job->currentChild() ? job->currentChild()->getLayout() : nullptr;
            ASSERT_NE(error, nullptr);
            ASSERT_NE(error->asError(), nullptr);
            EXPECT_TRUE(parent.signals.empty());
            ASSERT_TRUE(submitByLabel(*error, c.errorKey));
            engine.runUntilIdle();
        }
        EXPECT_EQ(parent.signals, c.results);
        EXPECT_FALSE(job->isLayoutShown());
        EXPECT_EQ(client->getOutboundQueueManager().count(), c.left);
        if (c.left) {
            EXPECT_EQ(attempts(3), c.attemptsUsed);
        }
        job->stop();
        engine.runUntilIdle();
        client->getUiJobPool()->release(job);
    }
    parent.stop();
    engine.runUntilIdle();
}

// The user interface confirms a release later than the job may show its
// screen again (the contact chooser and the capture choice, resumed by the
// program): that confirmation is not the user leaving the screen shown
// again, which a release of its own still ends once.
TEST_F(HandOverJobTest, AReleaseConfirmedAfterTheScreenIsShownAgainIsNotTheUserLeaving)
{
    for (int type : {CVXLContactChooserJob::kTypeId, CVXLCaptureTypeJob::kTypeId}) {
        SCOPED_TRACE(type);
        parent.signals.clear();
        requests.clear();
        CVXLUiJob* j = job(type);
        start(*j);
        ASSERT_TRUE(press(*j->getLayout(), "Back"));
        const std::vector<Request> first = requests;
        j->postSignal(kResumeAfterSubflow);
        run();
        ASSERT_TRUE(j->isLayoutShown());
        int confirmed = 0;
        for (const Request& r : first) {
            if (r.kind == kUIRequestReleaseLayout) {
                j->onLayoutReleased(r.layout);
                ++confirmed;
            }
        }
        ASSERT_EQ(confirmed, 1);
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
        EXPECT_TRUE(j->isLayoutShown());

        j->onLayoutReleased(j->getLayout());
        run();
        EXPECT_EQ(parent.signals, (std::vector<std::int32_t> {8, 8}));
        EXPECT_FALSE(j->isLayoutShown());
        finish(*j);
    }
}

// The program stopped the job and the user interface let go of its screen
// before the job took the stop: the program that went on is told nothing,
// as for a key sent then.
TEST_F(HandOverJobTest, AStoppedJobsScreenLetGoOfTellsTheProgramNothing)
{
    for (int type : {CVXLAudioJob::kTypeId, CVXLContactChooserJob::kTypeId, CVXLCaptureTypeJob::kTypeId}) {
        SCOPED_TRACE(type);
        parent.signals.clear();
        requests.clear();
        CVXLUiJob* j = job(type);
        start(*j);
        ASSERT_TRUE(j->isLayoutShown());
        j->stop();
        j->onLayoutReleased(j->getLayout());
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {});
        EXPECT_FALSE(j->isLayoutShown());
        pool->release(j);
    }
}

} // namespace
