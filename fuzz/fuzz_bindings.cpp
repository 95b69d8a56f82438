// Fuzzes the input manager's bindings file, settings file and controller
// profiles as a start reads and a save writes them.
// Input: three parts separated by NUL: the bindings file ("wgaf.cfg"), the
// settings file ("config.ini"), the name the one controller reports.
//  - What a save writes reads back to itself: save, clear, load, save again
//    gives the same "wgaf.cfg".
//  - The controller's name opens no section of its own: the [Mouse] value a
//    save writes reads back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzztext.h"
#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"

namespace {

using fuzztext::Check;
using fuzztext::QuietLog;

// One controller with two axes, eight buttons and a hat.
class OnePad : public GInput {
public:
    OnePad()
    {
        for (int i = 0; i < 2; ++i) {
            axes[i].kind = i;
            record.axes[i] = &axes[i];
        }
        record.axisCount = 2;
        record.buttonCount = 8;
        record.hatCount = 1;
        record.hats[0] = &hat;
    }
    int Init() override { return 1; }
    int Shutdown() override { return 1; }
    int GetNumJoysticks() override { return 1; }
    const char* GetJoystickName(int i) override { return i == 0 ? name.c_str() : nullptr; }
    ControllerRecord* GetJoystick(int i) override { return i == 0 ? &record : nullptr; }
    int Poll(ControllerRecord*, ControllerState*, ControllerState*) override { return 1; }
    void CenterAxes(ControllerRecord*) override {}
    int GetButtonKey(ControllerRecord*, int) override { return 0; }
    OptionModel* GetAxisList() override { return nullptr; }
    void SetAxisList(OptionModel*) override {}
    int DevicesChanged() override { return 0; }

    std::string name;
    GIAxisInfo axes[2];
    ControllerHat hat;
    ControllerRecord record;
};

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process works in its own directory, made once and removed at exit.
// It lies in memory where the system has a memory file system: the
// settings writer syncs every file it replaces, and on a disk those waits
// would take nearly all of each input's time.
std::string g_workDirectory;

void RemoveWorkDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_workDirectory, ignored);
}

// The shipped controller profiles come from the data archives, never from
// the disk; an entry without profiles stands for them.
void AddProfileEntry()
{
    static const char kNoProfiles[] = "no profiles\n";
    rlAddMemoryFile("dat/joyprofiles.ini", kNoProfiles, sizeof kNoProfiles - 1);
}

void EnterWorkDirectory()
{
    if (!g_workDirectory.empty())
        return;
    AddProfileEntry();
    const bool inMemory = access("/dev/shm", W_OK) == 0;
    std::string pattern = inMemory ? "/dev/shm/fuzz_bindings_XXXXXX" : "/tmp/fuzz_bindings_XXXXXX";
    if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) {
        mkdir("dat", 0755);
        g_workDirectory = pattern;
        atexit(RemoveWorkDirectory);
    }
}

}  // namespace

// Each input writes some 56 settings keys, each write reading and cutting
// the whole settings file into lines, so its memory turns over fast: with
// the sanitizer's usual 256 MB quarantine every input runs on fresh pages,
// and on a loaded machine the page faults took about two thirds of its
// time. 16 MB still keeps a freed block long enough to catch its use later
// in the same input.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    SetGameLog(&log);
    EnterWorkDirectory();
    std::vector<std::string> parts = fuzztext::SplitOnNul(data, size, 3);
    std::ofstream("wgaf.cfg", std::ios::binary) << parts[0];
    std::ofstream("config.ini", std::ios::binary) << parts[1];
    OnePad pad;
    pad.name = parts[2];
    SetGInput(&pad);
    auto* console = new CommandConsole;
    TheCommandConsole = console;
    auto* manager = new InputManager;
    manager->Init();

    manager->LoadBindings(nullptr);
    manager->mouseSensitivity = 2.5f;
    manager->SaveBindings(nullptr);
    std::string first = ReadFile("wgaf.cfg");
    Check(GetNQIniFuncs()->GetInt("Mouse", "sensitivity", -1, "config.ini") == 5, "the Mouse section reads back");
    manager->ClearAllBinds();
    manager->LoadBindings(nullptr);
    manager->SaveBindings(nullptr);
    std::string second = ReadFile("wgaf.cfg");
    if (second != first)
        fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", first.c_str(), second.c_str());
    Check(second == first, "a saved bindings file reads back to itself");

    delete manager;
    delete console;
    SetGInput(nullptr);
    SetGameLog(nullptr);
    return 0;
}
