/*
 * Holds the reading that every reply shares. onElement records the element being read and which
 * kind of its content is kept, and classifies the reply as error, alert or done. onAttribute and
 * onText store "attr" pairs, the context and a replacing server address. parse stamps the time,
 * feeds the whole buffer and then reports to onReplyEnded, so subclasses apply what they read only
 * after the whole reply.
 */
#include "engine/service/VRAXReplyParser.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/core/text/VXLUri.h"
#include "engine/service/VRAXEnvironment.h"

CVRAXReplyParser::CVRAXReplyParser(CVRAXEnvironment& environment)
    : environment_(environment)
{
}

CVRAXReplyParser::~CVRAXReplyParser() = default;

void CVRAXReplyParser::reset()
{
    pairName_.clear();
    pairs_.clear();
    element_.clear();
    kept_ = Kept::None;
    CVXLXmlReader::reset();
}

void CVRAXReplyParser::setResult(std::int32_t result)
{
    // Any result but undecided also stops the reader; undecided only records, which lets a
    // subclass undo a done set in the same handler.
    result_ = result;
    if (result != kVraxReplyUndecided)
        stop();
}

std::int32_t CVRAXReplyParser::countOf(const CVXLString& value)
{
    const char* text = value.c_str();
    std::int64_t n = 0;
    // More than ten digits are refused before the loop, so n stays below 10^10 and cannot
    // overflow. "4294967295" passes the loop and is refused at the end, while "2147483647" is
    // kept.
    if (value.length() == 0 || value.length() > 10)
        return -1;
    for (std::uint32_t i = 0; i < value.length(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n <= 0x7FFFFFFF ? static_cast<std::int32_t>(n) : -1;
}

std::int32_t CVRAXReplyParser::parse(const CVXLByteBuffer& reply)
{
    result_ = kVraxReplyUndecided;
    CVXLString now;
    now.setUnsigned(environment_.currentTime());
    // The time is stamped before reading, so a refused reply still counts as the last response.
    environment_.settings().set(kPersVraxTimeLastRsp, now);
    // The pairs stay: the owner resets between replies.
    CVXLXmlReader::reset();
    element_.clear();
    kept_ = Kept::None;
    feed(reply.data(), reply.length());
    if (hasOpenElements())
        popAll();
    // done is true only for the done result, not for alert, error or framing.
    onReplyEnded(result_ == kVraxReplyDone);
    return result_;
}

CVRAXReplyParser::Kept CVRAXReplyParser::keptOf(const CVXLString& name)
{
    if (named(name, "attr"))
        return Kept::Attr;
    if (named(name, "context"))
        return Kept::Context;
    return named(name, "uri-replace") ? Kept::UriReplace : Kept::None;
}

void CVRAXReplyParser::onElement(const CVXLString& name, bool start)
{
    if (start) {
        element_.assign(name.c_str(), name.length());
        kept_ = keptOf(name);
    } else {
        // Emptied in place: the block serves the next name.
        element_.assign("", 0);
        kept_ = Kept::None;
    }
    // The test runs on start and end tags alike, but only the root's end tag gives done.
    if (isError(name))
        setResult(kVraxReplyError);
    else if (isAlert(name))
        setResult(kVraxReplyAlert);
    else if (!start && named(name, "VRAX"))
        setResult(kVraxReplyDone);
}

void CVRAXReplyParser::onAttribute(const CVXLString& name, const CVXLString& value)
{
    if (kept_ == Kept::Attr && named(name, "name"))
        pairName_.assign(value.c_str(), value.length());
}

void CVRAXReplyParser::onText(const CVXLString& text)
{
    if (kept_ == Kept::Attr) {
        pairs_.set(pairName_, text);
    } else if (kept_ == Kept::Context) {
        environment_.settings().set(kPersVraxContext, text);
    } else if (kept_ == Kept::UriReplace) {
        if (isAcceptableServerUri(text))
            environment_.settings().set(kPersVraxUrl, text);
        else
            VXL_LOG_INFO("reply: uri-replace \"%s\" ignored: not an http address with a host", text.c_str());
    }
}

// The protocol has no document types, and one could declare entities that
// grow without end: the reply is refused before any of it is read.
void CVRAXReplyParser::onDoctype()
{
    VXL_LOG_FAILURE("reply: a document type declaration refused");
    setResult(kVraxReplyFraming);
}

void CVRAXReplyParser::onMalformed()
{
    // This only logs; the result stays whatever the handlers set before the fault.
    VXL_LOG_INFO("reply: document is not well-formed; read up to %s", elementPath().c_str());
}

bool CVRAXReplyParser::isAcceptableServerUri(const CVXLString& text)
{
    // Later request lines are made of it: a space or a line end would split
    // them.
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const auto c = static_cast<unsigned char>(text.c_str()[i]);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    const CVXLUri uri(text);
    if (uri.scheme() != "http")
        return false;
    const CVXLString host = uri.hostPort();
    // A host part such as ":8080" has a port but no host, and is refused.
    return host.length() != 0 && host.c_str()[0] != ':';
}
