// SPDX-License-Identifier: MIT
// One pad sample through the handler: eight colour assignments and eight key events,
// once into a recorder (the program's own cost) and once through XTest into a real X
// server (what a user pays).
#include "keys/XTestKeySink.h"
#include "pad/ButtonMapper.h"
#include "pad/IndicatorPanel.h"
#include "pad/KeySink.h"
#include "pad/Keyboard.h"
#include "pad/SampleHandler.h"
#include "pad/SampleSource.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct CountingPanel final : IndicatorPanel
{
    TColor last = 0;
    void setIndicatorColor(Indicator, TColor color) override { last = color; }
};

struct CountingKeys final : KeySink
{
    long events = 0;
    void sendKey(std::uint32_t, bool) override { ++events; }
};

struct OneByte final : SampleSource
{
    char byte = 0;
    int ReadStr(std::string& Str, int) override
    {
        Str.assign(1, byte);
        return 1;
    }
};

void BM_SampleIntoRecorder(benchmark::State& state)
{
    CountingKeys keys;
    Keyboard keyboard(&keys);
    ButtonMapper mapper(keyboard);
    CountingPanel panel;
    OneByte source;
    for (auto _ : state) {
        source.byte = static_cast<char>(source.byte == '\xFE' ? '\xFF' : '\xFE');
        handleReceivedBytes(source, 1, panel, mapper);
        benchmark::DoNotOptimize(panel.last);
    }
    state.counters["key events/s"] =
        benchmark::Counter(static_cast<double>(keys.events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleIntoRecorder);

void BM_SampleThroughXTest(benchmark::State& state)
{
    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto sink = XTestKeySink::open(server.display().c_str(), why);
    if (!sink) {
        state.SkipWithError(why.c_str());
        return;
    }
    Keyboard keyboard(sink.get());
    ButtonMapper mapper(keyboard);
    CountingPanel panel;
    OneByte source;
    for (auto _ : state) {
        source.byte = static_cast<char>(source.byte == '\xFE' ? '\xFF' : '\xFE');
        handleReceivedBytes(source, 1, panel, mapper);
    }
}
BENCHMARK(BM_SampleThroughXTest)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The X sink follows layout changes on the event loop, which needs the application.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
