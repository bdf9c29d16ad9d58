/*
 * Runs the scenario file passes for the events it receives. A request event starts a parser pass
 * and a reading of the file, the reader's element, attribute and text callbacks go through the
 * parser, and the reader's finished call answers the request. request_ holds the one event being
 * answered, and completeRequest finishes it, directly or through failPass. readerRunning_,
 * readingStopped_ and startPending_ track the reader: a pass begun while a reading still runs
 * waits, and finished then restarts the reader instead of ending a pass.
 */
#include "engine/client/scenario/ScenarioManager.h"

#include "engine/client/scenario/ScenarioClientFace.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/core/scenario/ScenarioRequestEvent.h"
#include "engine/core/scenario/ScenarioResultEvent.h"
#include "engine/core/settings/VXLPersKeys.h"

// The manager owns the reader and deletes it on destruction or replacement.
CScenarioManager::CScenarioManager(CScenarioFileReader* reader)
    : reader_(reader)
{
}

CScenarioManager::~CScenarioManager()
{
    // Ending the pass first frees any half-read entry or link before the reader goes away.
    parser_.end();
    delete reader_;
}

void CScenarioManager::setReader(CScenarioFileReader* reader)
{
    if (reader == reader_)
        return;
    delete reader_;
    reader_ = reader;
    // The flags described the old reader's reading, so they are reset with it.
    readerRunning_ = false;
    startPending_ = false;
    // Once the manager is attached, the new reader starts as its child at once; otherwise init
    // starts it.
    if (reader_ && parent()) {
        reader_->setListener(this);
        startChild(reader_);
    }
}

void CScenarioManager::setClient(CScenarioClientFace* client)
{
    client_ = client;
    parser_.setClient(client);
}

void CScenarioManager::init()
{
    if (!reader_)
        return;
    reader_->setListener(this);
    startChild(reader_);
}

void CScenarioManager::onEvent(CVXLEvent* event)
{
    switch (event->effectiveCode()) {
    case kRequestDestinations:
        beginDestinations(event);
        return;
    case kRequestScenario:
        beginScenario(event);
        return;
    case kRequestConfiguration:
        beginConfiguration(event);
        return;
    case kRequestRefreshMenu:
        if (client_)
            client_->pushUIRequest(kUIRequestMenuChanged);
        finishEvent(event);
        return;
    case kEventCancelNotice:
        onCancelNotice(event);
        return;
    case kEventStop:
        // The requester of a running pass must still get its answer.
        failPass(kResultCancelled);
        break;
    default:
        break;
    }
    CVXLEventHandler::onEvent(event);
}

void CScenarioManager::beginDestinations(CVXLEvent* event)
{
    auto* request = dynamic_cast<CScenarioRequestEvent*>(event);
    if (!request) {
        event->setResult(kResultFailed);
        finishEvent(event);
        return;
    }
    // Cleared up front, so a failed pass leaves the requester no entry list.
    request->setEntries(nullptr);
    request_ = event;
    parser_.beginDestinations(request->text(), request->everyLevel());
    startReading();
}

void CScenarioManager::beginScenario(CVXLEvent* event)
{
    auto* request = dynamic_cast<CScenarioResultEvent*>(event);
    if (!request || !request->layout()) {
        event->setResult(kResultFailed);
        finishEvent(event);
        return;
    }
    request_ = event;
    parser_.beginScenario(request->text(), request->layout());
    startReading();
}

void CScenarioManager::beginConfiguration(CVXLEvent* event)
{
    request_ = event;
    CVXLString mdnChanged;
    // When the setting holds "true", the request is answered without reading the file and with no
    // result set.
    if (client_ && client_->getSetting(kPersVraxMdnChanged, mdnChanged) && mdnChanged == "true") {
        completeRequest();
        return;
    }
    parser_.beginConfiguration();
    startReading();
}

void CScenarioManager::onCancelNotice(CVXLEvent* event)
{
    auto* notice = dynamic_cast<CVXLCancelNotice*>(event);
    CVXLEvent* cancelled = notice ? notice->cancelled() : nullptr;
    // The notice itself is always finished, whichever request it names.
    finishEvent(event);
    // Only the request of the running pass is answered here; the queue
    // answers the others.
    if (parser_.pass() == CScenarioFileParser::kPassNone || !request_ || cancelled != request_)
        return;
    // The parser ends first, so callbacks that arrive before the reader stops are dropped. The
    // cancelled request is answered with no result set here.
    parser_.end();
    stopReadingNow();
    completeRequest();
}

void CScenarioManager::startReading()
{
    if (!reader_) {
        // Without a reader the pass fails at once, with failPass's default result.
        failPass();
        return;
    }
    if (readerRunning_) {
        startPending_ = true;
        // Marked as stopped so finished does not treat the earlier reading as this pass's.
        // finished starts the new reading once the earlier one ends.
        readingStopped_ = true;
        return;
    }
    readingStopped_ = false;
    readerRunning_ = true;
    // Every pass reads the whole file from its start.
    reader_->setPath(kFileName);
    reader_->beginReading();
}

void CScenarioManager::stopReadingNow()
{
    if (readerRunning_ && !readingStopped_) {
        readingStopped_ = true;
        reader_->stopReading();
    }
}

void CScenarioManager::completeRequest()
{
    CVXLEvent* event = request_;
    // request_ is cleared before the event is finished, so no later path answers the same event
    // again.
    request_ = nullptr;
    if (event)
        finishEvent(event);
}

void CScenarioManager::failPass(std::int32_t result)
{
    // With no pass running there is nothing to answer, so a stop after a finished pass does
    // nothing.
    if (parser_.pass() == CScenarioFileParser::kPassNone)
        return;
    // The program reads the definition whatever the result: a scenario cut
    // short must leave it reset, not half read.
    auto* load = dynamic_cast<CScenarioResultEvent*>(request_);
    if (parser_.pass() == CScenarioFileParser::kPassScenario && load && load->layout())
        load->layout()->clear();
    parser_.end();
    stopReadingNow();
    if (request_)
        request_->setResult(result);
    completeRequest();
}

void CScenarioManager::afterCallback()
{
    // A failure ends the pass at once. A stop wish only stops the reader, and the pass is answered
    // from finished.
    if (parser_.failed())
        failPass();
    else if (parser_.stopWanted())
        stopReadingNow();
}

void CScenarioManager::element(const CVXLString& name, bool start)
{
    if (!takesInput())
        return;
    parser_.element(name, start);
    afterCallback();
}

void CScenarioManager::text(const CVXLString& text)
{
    if (!takesInput())
        return;
    parser_.text(text);
    afterCallback();
}

void CScenarioManager::attribute(const CVXLString& name, const CVXLString& value)
{
    if (!takesInput())
        return;
    parser_.attribute(name, value);
    afterCallback();
}

void CScenarioManager::finished(std::int32_t result)
{
    // A finished call with no reading running is ignored.
    if (!readerRunning_)
        return;
    readerRunning_ = false;
    // A pass began while the earlier reading ran; that reading's result is dropped and the new one
    // starts.
    if (startPending_) {
        startPending_ = false;
        readingStopped_ = false;
        readerRunning_ = true;
        reader_->setPath(kFileName);
        reader_->beginReading();
        return;
    }
    const std::int32_t pass = parser_.pass();
    if (pass == CScenarioFileParser::kPassNone)
        return;
    // 24 counts as a complete reading only when the manager stopped it; a
    // file cut short or not well-formed must not pass for a short one.
    const bool complete = result == kResultSucceeded || (result == kResultCancelled && readingStopped_);
    // A configuration counts only whole: a file cut inside it changes nothing.
    if (!complete || parser_.failed()
        || (pass == CScenarioFileParser::kPassConfiguration && !parser_.applyConfiguration())) {
        failPass();
        return;
    }
    // Read before end, which closes the pass.
    const bool matched = parser_.matched();
    parser_.end();
    switch (pass) {
    case CScenarioFileParser::kPassConfiguration:
        completeRequest();
        // notice_ is one object owned by the manager, so it is posted only while it is not busy.
        if (!notice_.isBusy())
            post(this, &notice_);
        break;
    case CScenarioFileParser::kPassDestinations:
        if (auto* request = dynamic_cast<CScenarioRequestEvent*>(request_))
            request->setEntries(&parser_.entries());
        completeRequest();
        break;
    case CScenarioFileParser::kPassScenario:
        if (!matched && request_)
            request_->setResult(kResultScenarioUnavailable, kScenarioUnavailableText);
        completeRequest();
        break;
    default:
        break;
    }
}
