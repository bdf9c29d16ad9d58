/*
 * Builds a request document around a subclass's writeBody. buildDocument reads the saved context
 * and clears the writer. It then writes the envelope start into its own buffer, writes the context
 * element and the body through the element writer, and writes the envelope end. Finally it joins
 * the three, escaping dash lines in the body. The helpers write the "attr" pairs, destination
 * list, identity element and orientation pair that bodies share, taking phone, password, id and
 * configuration values from the environment and its settings.
 */
#include "engine/service/VRAXRequest.h"

#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/service/VRAXEnvironment.h"
#include "engine/transport/net/VXLHttpSettings.h"

CVRAXRequest::CVRAXRequest(CVRAXEnvironment& environment)
    : environment_(environment)
{
}

CVRAXRequest::~CVRAXRequest() = default;

CVXLString CVRAXRequest::setting(const char* key) const
{
    CVXLString value;
    environment_.settings().get(key, &value);
    return value;
}

void CVRAXRequest::reset()
{
    CVXLXmlWriter::reset();
    envelopeStart_.clear();
    envelopeEnd_.clear();
}

void CVRAXRequest::writeEnvelopeStart()
{
    CVXLString lastReply = setting(kPersVraxTimeLastRsp);
    // With no response recorded yet, the stamp is sent as 0.
    if (!environment_.settings().has(kPersVraxTimeLastRsp))
        lastReply = "0";
    // For sequence 7 at time 1000 with no reply before, this gives <VRAX ver="5.1" seq="7"
    // time_req="1000" time_last_rsp="0">.
    CVXLString text("<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"");
    text += CVXLString(sequence_);
    text += "\" time_req=\"";
    CVXLString now;
    now.setUnsigned(environment_.currentTime());
    text += now;
    text += "\" time_last_rsp=\"";
    text += lastReply;
    text += "\">\n";
    envelopeStart_.clear();
    envelopeStart_.append(text.c_str(), text.length());
}

void CVRAXRequest::writeEnvelopeEnd()
{
    envelopeEnd_.clear();
    envelopeEnd_.appendCString("</VRAX>");
}

CVXLByteBuffer CVRAXRequest::buildDocument()
{
    const CVXLString context = setting(kPersVraxContext);
    // Only the output: a writer's own reset also forgets what it serves.
    CVRAXRequest::reset();
    writeEnvelopeStart();
    startElement("context");
    // The context element is written even when it is empty, so every request carries one.
    if (context.length() != 0)
        text(context);
    endElement();
    writeBody();
    writeEnvelopeEnd();
    CVXLByteBuffer document;
    document.append(envelopeStart_.data(), envelopeStart_.length());
    // The envelope is joined raw, because only the body's text and attribute values can hold a
    // line end followed by a dash.
    appendWithoutDashLines(document, output());
    document.append(envelopeEnd_.data(), envelopeEnd_.length());
    return document;
}

// A line of text that starts with the body's boundary ("--Veltmarsh") would
// end the document's part early at the server. The writer's own lines start
// with a space or a tag, so a line end before a dash is in text or in an
// attribute value, where a character reference means the same.
void CVRAXRequest::appendWithoutDashLines(CVXLByteBuffer& document, const CVXLByteBuffer& body)
{
    const std::uint8_t* bytes = body.data();
    const std::uint32_t n = body.length();
    std::uint32_t runStart = 0;
    // i stops one short of the end, so a line end as the last byte has no next byte and is kept as
    // it is.
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        if ((bytes[i] != '\r' && bytes[i] != '\n') || bytes[i + 1] != '-')
            continue;
        document.append(bytes + runStart, i - runStart);
        document.appendCString(bytes[i] == '\r' ? "&#13;" : "&#10;");
        // The replaced line end is left out of the next run. A line feed before "-b" becomes
        // "&#10;-b", and in a carriage return, line feed, dash sequence only the line feed is
        // replaced.
        runStart = i + 1;
    }
    document.append(bytes + runStart, n - runStart);
}

void CVRAXRequest::writeAttrPair(const CVXLString& name, const CVXLString& value)
{
    startElement("attr");
    attribute("name", name);
    text(value);
    endElement();
}

void CVRAXRequest::writeAttrLimit(
    const CVXLString& name, const CVXLString& maxName, const CVXLString& maxValue)
{
    startElement("attr");
    attribute("name", name);
    attribute("max_name", maxName);
    attribute("max_value", maxValue);
    endElement();
}

void CVRAXRequest::writeDestList()
{
    startElement("destlist");
    attribute("def", kDefaults);
    endElement();
}

void CVRAXRequest::writeIdentity(bool validate)
{
    const CVXLString phone = environment_.phoneNumber();
    const CVXLString password = setting(kPersVraxPassword);
    const CVXLString id = setting(kPersVraxId);
    const bool registered = id.length() != 0;

    // There are three forms. Validate sends the id as a pair, a registered device sends its id as
    // an attribute, and an unregistered one sends the phone number and password as attributes.
    if (validate) {
        startElement("validate");
        attribute("def", kDefaults);
        writeAttrPair("id", id);
    } else if (registered) {
        startElement("dest-deviceid");
        attribute("def", kDefaults);
        attribute("id", id);
    } else {
        startElement("dest-userid");
        attribute("user", phone);
        attribute("def", kDefaults);
        attribute("passwd", password);
    }
    writeAttrPair("MOBILE_PHONE_NUMBER", environment_.phoneNumber());
    writeAttrPair("MOBILE_EMAIL", environment_.mobileEmail());
    writeAttrPair("LANG", environment_.language());
    writeAttrPair("CHAR_SET", "UTF-8");
    writeAttrPair("TS-Client-Version", CVXLString("EMB-VXL-") + CVXLHttpSettings::kEngineVersion);
    writeAttrPair("DEVICE_MODEL", environment_.deviceModel());
    writeAttrPair("DEVICE_ID", "");
    writeAttrPair("CONFIG_DATA_VER_ID", setting(kPersVraxVerId));
    writeAttrPair("CONFIG_DATA_LANG", setting(kPersVraxDataLang));
    if (validate)
        writeAttrPair("passwd", registered ? CVXLString() : password);
    endElement();
}

void CVRAXRequest::writeOrientPair(std::int32_t code)
{
    static const char* const kDegrees[] = {"90", "180", "270"};
    // The range check keeps code - 1 inside the three entries.
    if (code >= 1 && code <= 3)
        writeAttrPair("ORIENT", kDegrees[code - 1]);
}
