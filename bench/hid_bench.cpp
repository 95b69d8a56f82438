// Cost of game controllers per frame: InputManager::PollJoysticks over four
// game pads with bound axes and buttons (each pad sends one report per
// frame through its socket), and input reports turned into element values,
// by the report map alone and through the device layer's read of a socket.
// Figures are process CPU time.
#include "nq/input/gmacinput.h"
#include "nq/input/hidfakesource.h"
#include "nq/input/hidfixtures.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace hidfixtures;

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// Game pad reports that move every axis, the buttons and the hat.
std::vector<uint8_t> MovingReport(int frame)
{
    int axes[6];
    for (int a = 0; a < 6; ++a)
        axes[a] = (frame * 37 + a * 500) % 4096;
    return GamePadReport(axes, static_cast<unsigned>(frame) & 0xFFF, static_cast<unsigned>(frame % 9));
}

void BM_PollJoysticksFourPads(benchmark::State& state)
{
    QuietLog log;
    SetGameLog(&log);
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    FakeHIDSource source;
    for (int p = 0; p < 4; ++p)
        source.Add(kGamePad, "Pad");
    auto* driver = dynamic_cast<GMacInput*>(GetGInput());
    if (!driver) {
        state.SkipWithError("no published controller driver");
        return;
    }
    std::string settings = "/tmp/bench_hid_" + std::to_string(getpid()) + ".ini";
    driver->SetSettingsFile(settings);
    driver->Init();
    auto* manager = new InputManager;
    manager->Init();
    manager->inputEnabled = 1;
    for (int p = 0; p < 4; ++p) {
        std::string pad = "JOY" + std::to_string(p);
        console->Exec(("bind " + pad + "BUTTON0 +Shoot2; bind " + pad + "X Turn; bind " + pad + "Y Pitch; bind " +
                       pad + "POV0UP +Accelerate")
                          .c_str());
    }
    int frame = 0;
    for (auto _ : state) {
        for (int p = 0; p < 4; ++p)
            source.Send(p, MovingReport(frame + p));
        manager->PollJoysticks();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * 4);
    driver->Shutdown();
    std::remove(settings.c_str());
    delete manager;
    delete console;
    TheCommandConsole = nullptr;
    SetGameLog(nullptr);
}
BENCHMARK(BM_PollJoysticksFourPads)->MeasureProcessCPUTime();

void BM_ReportMapToValues(benchmark::State& state)
{
    HIDDescriptor d;
    std::string reason;
    ParseHIDDescriptor(kGamePad.data(), kGamePad.size(), &d, &reason);
    HIDInputMap map(d.usesReportIDs);
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].type >= kHIDTypeInputMisc && d.fields[i].type <= kHIDTypeInputScanCodes)
            map.Add(d.fields[i], static_cast<uint32_t>(i + 1));
    std::vector<uint32_t> values(d.fields.size() + 1);
    std::vector<std::vector<uint8_t>> reports;
    for (int f = 0; f < 64; ++f)
        reports.push_back(MovingReport(f));
    size_t n = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& r = reports[n++ & 63];
        benchmark::DoNotOptimize(map.Apply(r.data(), r.size(), values.data(), values.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportMapToValues)->MeasureProcessCPUTime();

// Reports sent in batches of 16, read by the device layer and every input
// element's value read once per batch.
void BM_DeviceReportsToValues(benchmark::State& state)
{
    QuietLog log;
    SetGameLog(&log);
    FakeHIDSource source;
    source.Add(kGamePad, "Pad");
    HIDBuildDeviceList(0, 0);
    HIDDevice* d = HIDGetFirstDevice();
    std::vector<std::vector<uint8_t>> reports;
    for (int f = 0; f < 16; ++f)
        reports.push_back(MovingReport(f));
    for (auto _ : state) {
        for (const auto& r : reports)
            source.Send(0, r);
        HIDPumpDevice(d);
        long sum = 0;
        for (HIDElement* e = HIDGetFirstDeviceElement(d, kHIDElementTypeInput); e;
             e = HIDGetNextDeviceElement(e, kHIDElementTypeInput))
            sum += HIDGetElementValue(d, e);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 16);
    HIDReleaseDeviceList();
    SetGameLog(nullptr);
}
BENCHMARK(BM_DeviceReportsToValues)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
