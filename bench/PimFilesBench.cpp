// The phone's own record files read at growing sizes, measured against
// linearity (the fitted complexity Google Benchmark prints after each
// family; N is linear): "contacts.txt" of 5,000 to 80,000 short blocks,
// each object id checked for a repeat, and one message row of 4,096 to
// 65,536 distinct values, each tag checked for a repeat within its row.
#include "platform/mapi/MessageRecord.h"
#include "platform/pim/ContactStore.h"
#include "tests/support/TempDeviceRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using tessel::mapi::MessageRecord;
using tessel::mapi::parseMessageRecord;
using tessel::pim::ContactStore;

void BM_ContactsLogon(benchmark::State& state)
{
    const auto contacts = static_cast<std::uint32_t>(state.range(0));
    TempDeviceRoot root;
    std::string text;
    for (std::uint32_t oid = 1; oid <= contacts; ++oid)
        text += "oid = " + std::to_string(oid) + "\nmobile = " + std::to_string(4255550000u + oid) + "\n";
    root.writeFile("contacts.txt", text);
    for (auto _ : state) {
        ContactStore store;
        if (!store.logon() || store.count() != contacts) {
            state.SkipWithError("contacts not read");
            break;
        }
    }
    state.SetComplexityN(contacts);
}
BENCHMARK(BM_ContactsLogon)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_MessageRowOfDistinctValues(benchmark::State& state)
{
    const auto values = static_cast<unsigned>(state.range(0));
    std::string text = "tessel-message 1\n";
    char line[32];
    for (unsigned high = 0; high < values; ++high) {
        std::snprintf(line, sizeof line, "prop %04x0003 1\n", high);
        text += line;
    }
    text += "end\n";
    for (auto _ : state) {
        MessageRecord record;
        std::string why;
        if (!parseMessageRecord(text, &record, &why) || record.props.size() != values) {
            state.SkipWithError("row not read");
            break;
        }
    }
    state.SetComplexityN(values);
}
BENCHMARK(BM_MessageRowOfDistinctValues)
    ->RangeMultiplier(2)
    ->Range(4096, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
