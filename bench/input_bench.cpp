// Cost of a key event through the input manager: finding the code's record
// in bind lists of 10 and 100 keys and running its action, reading action
// values with and without the key ramp, and parsing "bind" key names.
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// A console and a manager with `keys` keys bound to +Turbo.
struct Bound {
    explicit Bound(int keys)
    {
        SetGameLog(&log);
        TheCommandConsole = console;
        manager->Init();
        for (int i = 0; i < keys; ++i)
            manager->Bind(InputCode::KeyClass | (0x21 + i), "+Turbo");
    }
    ~Bound()
    {
        delete manager;
        delete console;
        SetGameLog(nullptr);
    }
    QuietLog log;
    CommandConsole* console = new CommandConsole;
    InputManager* manager = new InputManager;
};

void BM_KeyPressAndRelease(benchmark::State& state)
{
    int keys = static_cast<int>(state.range(0));
    Bound b(keys);
    int key = 0x21 + keys - 1;  // the last record: the longest search
    for (auto _ : state) {
        b.manager->OnKey(key, 1, 0);
        b.manager->OnKey(key, 0, 0);
    }
}
BENCHMARK(BM_KeyPressAndRelease)->Arg(10)->Arg(100);

void BM_ActionValues(benchmark::State& state)
{
    Bound b(1);
    GetInputConsoleValues().doKeyRamp = static_cast<int32_t>(state.range(0));
    b.manager->OnKey(0x21, 1, 0);
    for (auto _ : state)
        for (int i = 0; i < kInputActionCount; ++i)
            benchmark::DoNotOptimize(b.manager->GetActionValue(i));
    GetInputConsoleValues().doKeyRamp = 0;
}
BENCHMARK(BM_ActionValues)->Arg(0)->Arg(1);

void BM_KeyNames(benchmark::State& state)
{
    const char* names[] = {"a", "PENBUTTON1", "f12", "JOY3POV2LEFT", "nosuchkey"};
    for (auto _ : state)
        for (const char* n : names)
            benchmark::DoNotOptimize(InputNameToCode(n));
}
BENCHMARK(BM_KeyNames);

}  // namespace

BENCHMARK_MAIN();
