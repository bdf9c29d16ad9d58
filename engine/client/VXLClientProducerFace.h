/*
 * Declares the adapter through which the Producer reaches the Client. Each override forwards to
 * the CVXLClient given at construction, which is held as a raw pointer the face never deletes, so
 * the Client must outlive it.
 */
#pragma once

#include "engine/client/program/Producer.h"

#include <cstdint>

class CVXLClient;

// The Client's services to the Producer.
class CVXLClientProducerFace : public CProducer::Services {
public:
    explicit CVXLClientProducerFace(CVXLClient* client)
        : client_(client)
    {
    }
    CVXLCounterTable& counters() override;
    void queueReturnToMenu(std::int32_t value) override;
    void queueReturnToIdle() override;
    void queuePushPayloadNotice() override;
    void clearResultHandlers() override;
    void releaseUiJobPool() override;
    void pushStep() override;
    void flowLeft() override;
    void flowStarting() override;

private:
    CVXLClient* client_;
};
