#pragma once

#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/jobs/VXLMessageListJob.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/screens/ScreenJobFixture.h"

#include <string>
#include <vector>

// A started engine whose inbox holds one received message with one text
// part (or the parts a fixture gives), written into the message store's folder by tests/peers/msgstore.py
// before start-up; data traffic is off. `openInbox` starts the inbox list
// (job 21) from the engine's pool with that message selected.
class StoredInboxFixture : public ScreenJobFixture {
public:
    void SetUp() override
    {
        ASSERT_TRUE(engine.create());
        const std::string folder = hostFolderOf(*engine.client()->getMessageStore());
        std::vector<std::string> segments = {
            segment({{"X-QV-From-Address", "+15550101"}, {"X-QV-Message-Sent-Time", "100"},
                {"X-QV-Text-Count", "1"}, {"22", "hello"}}),
            segment({{"Content-Type", "text/plain"}}, "hello"),
            segment({{"X-QV-Total-Media-Parts", std::to_string(parts.size())}}), segment({{"22", "hello"}})};
        segments.insert(segments.end(), parts.begin(), parts.end());
        ASSERT_NO_FATAL_FAILURE(
            writeMessageFile(folder + "/i1700000001_0", segments, engine.root().hostPath("seed.json")));
        engine.client()->settings().setPersistentString(kPersDatacommActive, "0");
        ScreenJobFixture::SetUp();
    }
    void TearDown() override
    {
        if (inbox) {
            inbox->stop();
            run();
            pool->release(inbox);
        }
        ScreenJobFixture::TearDown();
    }

    void openInbox()
    {
        inbox = static_cast<CVXLMessageListJob*>(pool->acquire(21));
        ASSERT_NE(inbox, nullptr);
        inbox->startUnder(&parent);
        run();
        ASSERT_TRUE(inbox->isListing());
        ASSERT_EQ(inbox->layout().messageCount(), 1u);
        ASSERT_NE(inbox->layout().selectedRecord(), nullptr);
    }

    CVXLMessageListJob* inbox = nullptr;
    // The message's parts, as stored segments; a fixture may set others
    // before SetUp.
    std::vector<std::string> parts = {segment({{"Content-Type", "text/plain"}}, "hello there")};
};
