// A 200-entry album-contents reply read by the reply parser against expat on
// the same bytes, expat's handlers keeping what the parser keeps.
// BM_ReplyParserToExpat reports how many times longer the reply parser takes
// (counter "parser_per_expat"), once both are seen to read the same.
#include "bench/AlternatingRatio.h"
#include "engine/service/VRAXReplyParser.h"
#include "tests/service/FakeVraxEnvironment.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

const std::string& reply()
{
    // Built once, on the first call. Each of the 200 items has a title attr and a thumb attr with
    // &amp; entities. Fields vary with i: for i = 2, the id is 1002, the size is 40074 and the
    // time is 179991002.
    static const std::string doc = [] {
        std::string d = "<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"12\" time_rsp=\"1800000000\">\n"
                        "<context>c-7f3a91</context>\n<album-contents id=\"7\" offset=\"0\" count=\"200\">\n";
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(1000 + i);
            d += " <item id=\"" + n + "\" type=\"image/jpeg\" size=\"" + std::to_string(40000 + 37 * i)
                + "\" time=\"17999" + n + "\">\n";
            d += "  <attr name=\"title\">Beach &amp; dunes, picture " + n + "</attr>\n";
            d += "  <attr name=\"thumb\">http://svc.example/t/" + n + ".jpg?w=96&amp;h=72</attr>\n";
            d += " </item>\n";
        }
        d += "</album-contents>\n</VRAX>";
        return d;
    }();
    return doc;
}

std::int32_t parseWithReplyParser(CVRAXReplyParser& parser, const CVXLByteBuffer& bytes)
{
    // Reset before every parse, so nothing from the previous run carries into this one.
    parser.reset();
    return parser.parse(bytes);
}

// Does what the reply parser does with the same bytes: keeps the pairs by
// name and the context text, and tells an error, an alert and the end of the
// reply by the element's name, stopping at an error or an alert.
struct ExpatState {
    // Kept here so the start handler can stop the parse it is running inside.
    XML_Parser parser = nullptr;
    // Names the element opened most recently and is cleared at every end tag. That way only a
    // leaf's own closing tag stores its text.
    std::string element;
    std::string pairName;
    std::string text;
    std::unordered_map<std::string, std::string> pairs;
    std::string context;
    // Stays undecided unless an error, an alert or the closing VRAX tag is seen.
    int result = kVraxReplyUndecided;
};

void XMLCALL expatStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* s = static_cast<ExpatState*>(user);
    s->element = name;
    s->text.clear();
    for (int i = 0; attributes[i]; i += 2)
        if (s->element == "attr" && std::strcmp(attributes[i], "name") == 0)
            s->pairName = attributes[i + 1];
    if (s->element == "error" || s->element == "list-choice-alert") {
        s->result = s->element == "error" ? kVraxReplyError : kVraxReplyAlert;
        // With XML_FALSE the stop cannot be resumed. XML_Parse then returns at once and result
        // keeps the error or alert.
        XML_StopParser(s->parser, XML_FALSE);
    }
}

void XMLCALL expatEnd(void* user, const XML_Char* name)
{
    auto* s = static_cast<ExpatState*>(user);
    // The map is keyed by the name attribute, so the 400 attr elements collapse to two entries,
    // title and thumb. Each holds the value from the last item, picture 1199.
    if (s->element == "attr")
        s->pairs[s->pairName] = s->text;
    else if (s->element == "context")
        s->context = s->text;
    s->element.clear();
    if (std::strcmp(name, "VRAX") == 0)
        s->result = kVraxReplyDone;
}

void XMLCALL expatText(void* user, const XML_Char* text, int length)
{
    // Expat may deliver one element's text in several chunks, already entity-decoded, so the
    // chunks are appended rather than assigned.
    static_cast<ExpatState*>(user)->text.append(text, static_cast<std::size_t>(length));
}

void parseWithExpat(ExpatState& state)
{
    const std::string& d = reply();
    // A fresh expat parser is created and freed on every call, so its setup cost is timed along
    // with the parse.
    XML_Parser parser = XML_ParserCreate(nullptr);
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(parser, expatText);
    // The whole reply goes in one final call, matching the reply parser, which also gets the whole
    // buffer.
    XML_Parse(parser, d.data(), static_cast<int>(d.size()), 1);
    XML_ParserFree(parser);
}

int parseWithExpat()
{
    ExpatState state;
    parseWithExpat(state);
    return state.result;
}

CVXLByteBuffer replyBytes()
{
    CVXLByteBuffer bytes;
    // The copy is made once, outside every timed loop.
    bytes.append(reply().data(), static_cast<std::uint32_t>(reply().size()));
    return bytes;
}

// Both sides end with the same result, context and last value of each pair.
bool sameReading(FakeVraxEnvironment& environment, CVRAXReplyParser& parser, const CVXLByteBuffer& bytes)
{
    ExpatState expat;
    parseWithExpat(expat);
    // Expat must finish with the same result and exactly the two pair names the reply contains,
    // title and thumb.
    if (parseWithReplyParser(parser, bytes) != expat.result || expat.pairs.size() != 2)
        return false;
    for (const auto& [name, value] : expat.pairs)
        if (parser.header(name.c_str()) != value.c_str())
            return false;
    CVXLString context;
    // The reply parser's context is read back from the environment's settings under
    // kPersVraxContext and compared with the text expat kept.
    environment.settings().get(kPersVraxContext, &context);
    return context == expat.context.c_str();
}

void BM_ReplyParser(benchmark::State& state)
{
    FakeVraxEnvironment environment;
    CVRAXReplyParser parser(environment);
    const CVXLByteBuffer bytes = replyBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseWithReplyParser(parser, bytes));
    // Byte counts are iterations times the reply size, so the throughput of the two parsers can be
    // compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply().size()));
}
BENCHMARK(BM_ReplyParser)->Unit(benchmark::kMicrosecond);

void BM_ExpatReply(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseWithExpat());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply().size()));
}
BENCHMARK(BM_ExpatReply)->Unit(benchmark::kMicrosecond);

void BM_ReplyParserToExpat(benchmark::State& state)
{
    FakeVraxEnvironment environment;
    CVRAXReplyParser parser(environment);
    const CVXLByteBuffer bytes = replyBytes();
    // Agreement is checked before any timing, so the ratio compares two parsers that produced the
    // same reading.
    if (!sameReading(environment, parser, bytes)) {
        state.SkipWithError("the reply parser and expat read the reply differently");
        return;
    }
    // The reply parser's callable goes first and expat's second, and alternatingRatio's return
    // value becomes the counter.
    state.counters["parser_per_expat"] = alternatingRatio(
        state, [&] { return parseWithReplyParser(parser, bytes); }, [] { return parseWithExpat(); });
    state.counters["doc_bytes"] = static_cast<double>(reply().size());
}
BENCHMARK(BM_ReplyParserToExpat)->Unit(benchmark::kMicrosecond);

} // namespace
