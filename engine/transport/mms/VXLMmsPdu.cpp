/*
 * Describes each MMS PDU kind by a table of header rows, each a field code and whether that field
 * is required, and keeps a PDU's MMS fields in a CVXLMmsFieldTable apart from its MIME headers.
 * Header calls by name are routed through codeOfName: a decimal name of a field code goes to the
 * field table, and any other name goes to CVXLMessage. headerName lists the field codes before the
 * MIME headers. present_ records, row by row of the kind's table, whether that field holds a
 * non-empty value; setPduKind and adoptContent rebuild it, and hasRequiredHeaders reads it. New
 * PDUs start from one process-wide set of MIME defaults.
 */
#include "engine/transport/mms/VXLMmsPdu.h"

#include "engine/transport/mime/VXLFewHeaders.h"
#include "engine/transport/mms/VXLWspTables.h"

#include <algorithm>

namespace {

// Each row is {field code, mandatory}, read as table_[i].code and table_[i].mandatory; a 1 makes
// hasRequiredHeaders fail while that field is absent or empty.
constexpr VXLMmsHeaderRow kSendReq[] = {{12, 1}, {24, 1}, {13, 1}, {5, 0}, {9, 1}, {23, 1}, {2, 0}, {1, 0},
    {22, 0}, {10, 0}, {8, 0}, {7, 0}, {15, 0}, {20, 0}, {6, 0}, {16, 0}, {34, 0}, {35, 0}, {36, 0}, {28, 0},
    {29, 0}, {31, 0}, {30, 0}, {4, 1}};
constexpr VXLMmsHeaderRow kNotificationInd[] = {{12, 1}, {24, 1}, {13, 1}, {9, 0}, {22, 0}, {6, 0}, {39, 0},
    {10, 1}, {15, 0}, {14, 1}, {8, 1}, {28, 0}, {29, 0}, {31, 0}, {30, 0}, {49, 0}, {50, 0}, {52, 0}, {53, 0},
    {55, 0}, {56, 0}, {57, 0}, {58, 0}, {59, 0}, {3, 1}};
constexpr VXLMmsHeaderRow kNotifyRespInd[] = {{12, 1}, {24, 1}, {13, 1}, {21, 1}, {17, 0}};
constexpr VXLMmsHeaderRow kRetrieve[] = {{12, 1}};
// Message-ID is not required: relays leave it out of a retrieve-conf that
// carries no message, and an absent id must not fail a message that arrived.
constexpr VXLMmsHeaderRow kRetrieveConf[] = {{12, 1}, {24, 0}, {13, 1}, {11, 0}, {5, 1}, {9, 0}, {32, 0},
    {33, 0}, {23, 0}, {2, 0}, {22, 0}, {35, 0}, {36, 0}, {10, 0}, {15, 0}, {6, 0}, {16, 0}, {28, 0}, {29, 0},
    {31, 0}, {30, 0}, {25, 0}, {26, 0}, {49, 0}, {4, 1}};
constexpr VXLMmsHeaderRow kForwardReq[] = {{12, 1}, {24, 1}, {13, 1}, {5, 0}, {23, 1}, {9, 1}, {2, 0}, {1, 0},
    {8, 0}, {7, 0}, {17, 0}, {6, 0}, {16, 0}, {34, 0}, {35, 0}, {36, 0}, {3, 1}, {61, 1}};
constexpr VXLMmsHeaderRow kMboxStoreReq[] = {{12, 1}, {24, 1}, {13, 1}, {3, 1}, {35, 0}, {36, 0}};
constexpr VXLMmsHeaderRow kMboxViewReq[]
    = {{12, 1}, {24, 1}, {13, 1}, {3, 0}, {35, 0}, {36, 0}, {47, 0}, {51, 0}, {40, 0}, {41, 0}, {43, 0}};
constexpr VXLMmsHeaderRow kMboxViewConf[] = {{12, 1}, {24, 1}, {13, 1}, {18, 1}, {19, 0}, {3, 0}, {35, 0},
    {36, 0}, {47, 0}, {51, 0}, {40, 0}, {42, 0}, {44, 0}, {45, 0}, {4, 0}};
constexpr VXLMmsHeaderRow kMboxDeleteReq[] = {{12, 1}, {24, 1}, {13, 1}, {3, 1}};
constexpr VXLMmsHeaderRow kMboxDescr[] = {{12, 1}, {3, 1}, {11, 1}, {35, 1}, {36, 0}, {5, 0}, {9, 0}, {23, 0},
    {2, 0}, {1, 0}, {10, 0}, {22, 0}, {15, 0}, {7, 0}, {8, 0}, {6, 0}, {16, 0}, {14, 0}, {28, 0}, {30, 0},
    {29, 0}, {31, 0}, {32, 0}, {33, 0}, {4, 0}};
constexpr VXLMmsHeaderRow kSendConf[]
    = {{12, 1}, {24, 1}, {13, 1}, {18, 1}, {19, 0}, {11, 0}, {3, 0}, {37, 0}, {38, 0}};
constexpr VXLMmsHeaderRow kMboxStoreConf[] = {{12, 1}, {24, 1}, {13, 1}, {3, 0}, {37, 1}, {38, 0}};
constexpr VXLMmsHeaderRow kMboxDeleteConf[] = {{12, 1}, {24, 1}, {13, 1}, {3, 0}, {18, 1}, {19, 0}};
constexpr VXLMmsHeaderRow kDeliveryInd[] = {{12, 1}, {13, 1}, {11, 1}, {23, 1}, {5, 1}, {21, 1}};
constexpr VXLMmsHeaderRow kReadOrigInd[] = {{12, 1}, {13, 1}, {11, 1}, {23, 1}, {9, 1}, {5, 1}, {27, 1}};

// Ties a PDU kind to its rows so mmsHeaderTable can find them by kind.
struct KindTable {
    std::int32_t kind;
    const VXLMmsHeaderRow* rows;
    std::uint32_t count;
};

// Takes the row count from the array's own size, so a row added to a table is counted without a
// separate constant.
template <std::size_t N> constexpr KindTable row(std::int32_t kind, const VXLMmsHeaderRow (&rows)[N])
{
    return {kind, rows, static_cast<std::uint32_t>(N)};
}

// A kind may share another's rows: kMmsForwardConf uses kSendConf.
constexpr KindTable kTables[] = {
    row(kMmsSendReq, kSendReq),
    row(kMmsSendConf, kSendConf),
    row(kMmsNotificationInd, kNotificationInd),
    row(kMmsNotifyRespInd, kNotifyRespInd),
    row(kMmsRetrieve, kRetrieve),
    row(kMmsRetrieveConf, kRetrieveConf),
    row(kMmsDeliveryInd, kDeliveryInd),
    row(kMmsReadOrigInd, kReadOrigInd),
    row(kMmsForwardReq, kForwardReq),
    row(kMmsForwardConf, kSendConf),
    row(kMmsMboxStoreReq, kMboxStoreReq),
    row(kMmsMboxStoreConf, kMboxStoreConf),
    row(kMmsMboxViewReq, kMboxViewReq),
    row(kMmsMboxViewConf, kMboxViewConf),
    row(kMmsMboxDeleteReq, kMboxDeleteReq),
    row(kMmsMboxDeleteConf, kMboxDeleteConf),
    row(kMmsMboxDescr, kMboxDescr),
};

// present_ keeps one flag per row, so a table longer than kMaxRows would overrun it; these two
// tables are checked at compile time.
static_assert(sizeof(kSendReq) / sizeof(kSendReq[0]) <= CVXLMmsPdu::kMaxRows);
static_assert(sizeof(kNotificationInd) / sizeof(kNotificationInd[0]) <= CVXLMmsPdu::kMaxRows);

} // namespace

// A linear search over the kinds; an unknown kind gets null and rowCount 0, so every row loop then
// runs zero times and hasRequiredHeaders answers true.
const VXLMmsHeaderRow* mmsHeaderTable(std::int32_t kind, std::uint32_t& rowCount)
{
    for (const KindTable& table : kTables) {
        if (table.kind == kind) {
            rowCount = table.count;
            return table.rows;
        }
    }
    rowCount = 0;
    return nullptr;
}

namespace {

// Every PDU starts with the same MIME type and headers: made once, read in
// place by each new PDU and its copies, and copied only by one that changes
// its headers or asks for them as a map.
struct PduMimeDefaults {
    // The header is added as a kLasting name pointing at contentType's own bytes, which stay valid
    // because the defaults are one static object that is never destroyed before exit.
    PduMimeDefaults()
    {
        wspContentTypeNameOf(kWspContentTypeMmsMessage, contentType, true);
        headers.add(CVXLMimeEntity::contentTypeName(), CVXLHeaderMap::Name::kLasting, contentType.c_str(),
            contentType.length());
        // Made here, so that reading an absent header changes nothing.
        headers.empty();
    }
    CVXLString contentType;
    CVXLFewHeaders headers;
};

const PduMimeDefaults& pduMimeDefaults()
{
    // Built on first call; every PDU and copy reads this one object.
    static const PduMimeDefaults defaults;
    return defaults;
}

} // namespace

// contentTypeName_ borrows the defaults' text rather than copying it, which holds because the
// defaults outlive every PDU.
CVXLMmsPdu::CVXLMmsPdu(std::int32_t kind)
    : CVXLMessage(pduMimeDefaults().headers)
    , pduKind_(kind)
    , contentTypeName_(CVXLString::borrowing(pduMimeDefaults().contentType))
{
}

CVXLMmsPdu::CVXLMmsPdu(const CVXLMmsPdu& other)
    : CVXLMessage(other)
    , fields_(other.fields_)
    , pduKind_(other.pduKind_)
    , rowCount_(other.rowCount_)
    , table_(other.table_)
    , contentTypeName_(other.contentTypeName_)
{
    // present_ is plain flags, copied bytewise together with the table pointer it indexes.
    vxlMemCopy(present_, other.present_, sizeof present_);
    copyHeadersOf(other);
}

CVXLMmsPdu::~CVXLMmsPdu() = default;

void CVXLMmsPdu::setPduKind(std::int32_t kind)
{
    pduKind_ = kind;
    // The rows change with the kind, so the presence flags are rebuilt against the new table
    // straight away.
    table_ = mmsHeaderTable(kind, rowCount_);
    markPresentHeaders();
}

void CVXLMmsPdu::adoptContent(const CVXLMmsPdu& source)
{
    // Replaces headers, fields and body wholesale, then rebuilds the flags, since the copied
    // fields can differ from what present_ recorded.
    setHeaders(source.messageHeaders());
    fields_ = source.fields_;
    setBody(source.body());
    markPresentHeaders();
}

bool CVXLMmsPdu::hasRequiredHeaders() const
{
    for (std::uint32_t i = 0; i < rowCount_; ++i) {
        if (table_[i].mandatory && !present_[i])
            return false;
    }
    return true;
}

bool CVXLMmsPdu::setHeader(std::int32_t code, const CVXLString& value)
{
    // fields_.add appends, so a second call for the same code adds a further value rather than
    // replacing the first; an empty value does not count as present.
    return marked(fields_.add(code, value), code, value.length() != 0);
}

// Sets the flag of only the first row holding the code; a code not in the kind's table changes
// nothing.
void CVXLMmsPdu::markPresent(std::int32_t code)
{
    for (std::uint32_t i = 0; i < rowCount_; ++i) {
        if (table_[i].code == code) {
            present_[i] = 1;
            return;
        }
    }
}

namespace {

// A parameter name matches only when it is exactly one character equal to the first character of
// kMmsParamToken or kMmsParamCharset.
bool parameterOfName(const char* name, CVXLMmsFieldTable::Parameter& which)
{
    if (name[0] == kMmsParamToken[0] && !name[1])
        which = CVXLMmsFieldTable::kToken;
    else if (name[0] == kMmsParamCharset[0] && !name[1])
        which = CVXLMmsFieldTable::kCharset;
    else
        return false;
    return true;
}

} // namespace

bool CVXLMmsPdu::setHeader(
    std::int32_t code, const CVXLString& value, const char* parameter, const CVXLString& parameterValue)
{
    // The parameter goes on the value just added; if that add fails, no parameter is set.
    return setHeader(code, value) && addFieldParameter(code, parameter, parameterValue);
}

bool CVXLMmsPdu::addFieldParameter(std::int32_t code, const char* parameter, const CVXLString& value)
{
    CVXLMmsFieldTable::Parameter which;
    if (!parameterOfName(parameter, which))
        return false;
    return addFieldParameter(code, which, value);
}

bool CVXLMmsPdu::addFieldParameter(
    std::int32_t code, CVXLMmsFieldTable::Parameter which, const CVXLString& value)
{
    // Targets the last value: after two values of a code the count is 2 and n is 1, which indexOf
    // answers from last_ without walking the chain. With no values n is -1, and setParameter
    // fails.
    return fields_.setParameter(code, static_cast<int>(fields_.valueCount(code)) - 1, which, value);
}

void CVXLMmsPdu::markPresentHeaders()
{
    // Clears every flag, including those past rowCount_ left from an earlier kind.
    vxlMemSet(present_, 0, sizeof present_);
    for (std::uint32_t i = 0; i < rowCount_; ++i)
        present_[i] = fields_.text(table_[i].code).empty() ? 0 : 1;
}

const CVXLString* CVXLMmsPdu::fieldParameter(std::int32_t code, const char* parameter, int n) const
{
    CVXLMmsFieldTable::Parameter which;
    return parameterOfName(parameter, which) ? fields_.parameter(code, n, which) : nullptr;
}

bool CVXLMmsPdu::addHeader(const CVXLString& name, const CVXLString& value)
{
    std::int32_t code;
    // A decimal field-code name such as "12" becomes an MMS field; any other name becomes a MIME
    // header.
    if (CVXLMmsFieldTable::codeOfName(name, code))
        return setHeader(code, value);
    return CVXLMessage::addHeader(name, value);
}

std::uint32_t CVXLMmsPdu::headerCount() const
{
    // Fields come first in the header order, then the MIME headers.
    return fields_.codeCount() + CVXLMessage::headerCount();
}

const CVXLString& CVXLMmsPdu::headerName(int position) const
{
    const auto at = static_cast<std::uint32_t>(position);
    // Every field code has a shared decimal text.
    static_assert(CVXLMmsFieldTable::kMaxCode < 256);
    if (position >= 0 && at < fields_.codeCount())
        return *CVXLMmsFieldTable::sharedDecimal(static_cast<std::uint64_t>(fields_.codeAt(at)));
    // Positions past the fields are shifted down: with 3 field codes, position 4 becomes MIME
    // header 1. A negative position passes through unchanged for the base class to handle.
    return CVXLMessage::headerName(position < 0 ? position : static_cast<int>(at - fields_.codeCount()));
}

std::uint32_t CVXLMmsPdu::valueCount(const CVXLString& name) const
{
    std::int32_t code;
    return CVXLMmsFieldTable::codeOfName(name, code) ? fields_.valueCount(code)
                                                     : CVXLMessage::valueCount(name);
}

const CVXLString& CVXLMmsPdu::headerValue(const CVXLString& name, int n) const
{
    std::int32_t code;
    return CVXLMmsFieldTable::codeOfName(name, code) ? fields_.value(code, n)
                                                     : CVXLMessage::headerValue(name, n);
}

std::uint32_t CVXLMmsPdu::parameterCount(const CVXLString& name, int n) const
{
    std::int32_t code;
    if (CVXLMmsFieldTable::codeOfName(name, code))
        return fields_.parameterCount(code, n);
    return CVXLMessage::parameterCount(name, n);
}

CVXLString CVXLMmsPdu::parameterName(const CVXLString& name, int n, int k) const
{
    std::int32_t code;
    if (!CVXLMmsFieldTable::codeOfName(name, code))
        return CVXLMessage::parameterName(name, n, k);
    CVXLMmsFieldTable::Parameter which;
    // A negative k would wrap to a huge unsigned index, so it is rejected here.
    if (k < 0 || !fields_.parameterAt(code, n, static_cast<std::uint32_t>(k), which))
        return CVXLString();
    // The names are the decimal texts of their numbers, shared by every read.
    static_assert(CVXLMmsFieldTable::kToken == 0 && kMmsParamToken[0] == '0' && !kMmsParamToken[1]);
    static_assert(CVXLMmsFieldTable::kCharset == 1 && kMmsParamCharset[0] == '1' && !kMmsParamCharset[1]);
    // Yields "0" for the token and "1" for the charset.
    return CVXLMmsFieldTable::decimal(static_cast<std::uint64_t>(which));
}

const CVXLString* CVXLMmsPdu::parameter(const CVXLString& name, const CVXLString& parameter, int n) const
{
    std::int32_t code;
    if (!CVXLMmsFieldTable::codeOfName(name, code))
        return CVXLMessage::parameter(name, parameter, n);
    // A name with a NUL inside would read through c_str as only its prefix, so "0" followed by a
    // NUL and more would pass as "0"; such names are refused.
    return parameter.length() == vxlStrLen(parameter.c_str()) ? fieldParameter(code, parameter.c_str(), n)
                                                              : nullptr;
}

bool CVXLMmsPdu::addParameter(
    const CVXLString& name, int n, const CVXLString& parameter, const CVXLString& value)
{
    std::int32_t code;
    if (!CVXLMmsFieldTable::codeOfName(name, code))
        return CVXLMessage::addParameter(name, n, parameter, value);
    CVXLMmsFieldTable::Parameter which;
    // Requiring length 1 makes parameterOfName's single-character test cover the whole name.
    // Unlike addFieldParameter, this sets the parameter on value n rather than the last value.
    if (parameter.length() != 1 || !parameterOfName(parameter.c_str(), which))
        return false;
    return fields_.setParameter(code, n, which, value);
}

void CVXLMmsPdu::setStatus(std::int32_t status)
{
    setHeader(kMmsFieldStatus, CVXLString(status));
}

void CVXLMmsPdu::setMmFlags(const CVXLString& keyword, std::int32_t token)
{
    // The token travels as the kToken parameter of the keyword value.
    setHeader(kMmsFieldMmFlags, keyword, kMmsParamToken, CVXLString(token));
}

void CVXLMmsPdu::setStart(std::uint32_t start)
{
    CVXLString text;
    // setUnsigned gives the decimal text of the full unsigned range.
    text.setUnsigned(start);
    setHeader(kMmsFieldStart, text);
}

void CVXLMmsPdu::setLimit(std::uint32_t limit)
{
    CVXLString text;
    text.setUnsigned(limit);
    setHeader(kMmsFieldLimit, text);
}

void CVXLMmsPdu::setAttributes(std::int32_t fieldCode)
{
    setHeader(kMmsFieldAttributes, CVXLString(fieldCode));
}

void CVXLMmsPdu::setTotals(std::int32_t totals)
{
    setHeader(kMmsFieldTotals, CVXLString(totals));
}

void CVXLMmsPdu::setSubject(const CVXLString& subject, const CVXLString& charset)
{
    // A charset parameter is attached only when one is given.
    if (charset.length())
        setHeader(kMmsFieldSubject, subject, kMmsParamCharset, charset);
    else
        setHeader(kMmsFieldSubject, subject);
}

void CVXLMmsPdu::setDate(std::uint32_t date)
{
    CVXLString text;
    text.setUnsigned(date);
    setHeader(kMmsFieldDate, text);
}

void CVXLMmsPdu::setFrom(const CVXLString& address, std::int32_t token)
{
    setHeader(kMmsFieldFrom, address, kMmsParamToken, CVXLString(token));
}

void CVXLMmsPdu::addTo(const CVXLString& address)
{
    // Each call adds one more value of the field.
    setHeader(kMmsFieldTo, address);
}
void CVXLMmsPdu::addCc(const CVXLString& address)
{
    setHeader(kMmsFieldCc, address);
}
void CVXLMmsPdu::addBcc(const CVXLString& address)
{
    setHeader(kMmsFieldBcc, address);
}
void CVXLMmsPdu::setStore(std::int32_t store)
{
    setHeader(kMmsFieldStore, CVXLString(store));
}
void CVXLMmsPdu::setContentLocation(const CVXLString& location)
{
    setHeader(kMmsFieldContentLocation, location);
}

CVXLString CVXLMmsPdu::fromAddress() const
{
    const CVXLString& from = field(kMmsFieldFrom);
    // The search runs on an upper-cased copy so that "/type" and "/TYPE" both match, and the cut
    // is then taken from the unchanged text at the same position: "+123/type=PLMN" gives "+123".
    // Without the marker the whole value is returned.
    CVXLString folded(from);
    folded.changeCase(true);
    const int cut = folded.find(CVXLString("/TYPE"));
    return cut < 0 ? from : from.substr(0, static_cast<std::uint32_t>(cut));
}

// Reads a decimal text and saturates at 0xFFFFFFFF: "4294967296" gives 4294967295. Any non-digit
// character makes the result 0, and so does an empty text.
std::uint32_t CVXLMmsPdu::sizeValue(const CVXLString& digits)
{
    const char* text = digits.c_str();
    std::uint64_t value = 0;
    for (std::uint32_t i = 0, n = digits.length(); i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        // Clamping at every step keeps value at most 0xFFFFFFFF, so value * 10 + 9 never overflows
        // 64 bits.
        value = std::min<std::uint64_t>(
            value * 10 + static_cast<std::uint64_t>(text[i] - '0'), std::uint64_t {0xFFFFFFFFu});
    }
    return static_cast<std::uint32_t>(value);
}
