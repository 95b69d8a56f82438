// The element bindings on the whole user-interface stack, with the element
// scripts of the sample data:
//   BM_CallbackRoundTrip  the driver raises a button's ACTION through the
//       generated stub (iup.callbackhandler, the object's method, result)
//       beside a bare lua_pcall of the same Lua function with the same
//       argument; both timed in one process on process CPU time, the side
//       that runs first alternating per batch, results checked equal. The
//       counters give ns per call of each side and their ratio, and of
//       iup.callbackhandler called alone (the Lua half's share).
//   BM_BuildDialog200  a dialog of 200 elements built from Lua through the
//       script-level model (table constructors, attributes, callbacks),
//       then destroyed.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "iup/iupdriver.h"
#include "iup/iuplua5/iupbindings.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/qd.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

double CpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The toolkit and the binding opened as the client opens them.
class Stack {
public:
    Stack()
    {
        if (chdir(NQ_SOURCE_DIR "/data/sample") != 0)
            perror("chdir");
        qdCreateRegistries();
        IupOpen();
        for (void (*open)() : {IupNavmapOpen, IupTreeOpen, IupProgressbarOpen, IupModelviewOpen, IupJoystickOpen,
                               IupMatrixOpen, IupSboxOpen, IupCboxOpen, IupTabsOpen})
            open();
        L = NewLuaHostState();
        iuplua_open(L);
        iupkey_open(L);
        iuplua_opengamelibraries(L);
    }
    ~Stack()
    {
        while (Ihandle* d = iupDlgListFirst())
            IupDestroy(d);
        IupClose();
        qdFreeRegistries();
        lua_close(L);
    }
    void Run(const char* code)
    {
        if (luaL_dostring(L, code) != 0) {
            fprintf(stderr, "bench script: %s\n", lua_tostring(L, -1));
            abort();
        }
    }
    lua_State* L;
};

void BM_CallbackRoundTrip(benchmark::State& state)
{
    Stack stack;
    lua_State* L = stack.L;
    stack.Run("count = 0 "
              "button = iup.button{title = 'Fire', action = function(self) count = count + 1 return 3 end} "
              "handler = button.action");
    lua_getglobal(L, "button");
    lua_getfield(L, -1, "handle");
    Ihandle* e = iuplua_tohandle(L, -1);
    lua_settop(L, 0);
    constexpr int kBatch = 1000;
    double stubTime = 0, pcallTime = 0, handlerTime = 0;
    long calls = 0;
    bool stubFirst = true;
    auto runStub = [&] {
        double t0 = CpuNow();
        int sum = 0;
        for (int i = 0; i < kBatch; ++i)
            sum += IupGetFunction(IupGetAttribute(e, "ACTION"))(e);
        stubTime += CpuNow() - t0;
        return sum;
    };
    auto runPcall = [&] {
        double t0 = CpuNow();
        int sum = 0;
        for (int i = 0; i < kBatch; ++i) {
            lua_getglobal(L, "handler");
            lua_getglobal(L, "button");
            lua_pcall(L, 1, 1, 0);
            sum += iuplua_callresult(L);
        }
        pcallTime += CpuNow() - t0;
        return sum;
    };
    // The Lua half alone: iup.callbackhandler called from C as the stub
    // calls it, without the native steps around it.
    auto runHandler = [&] {
        double t0 = CpuNow();
        int sum = 0;
        for (int i = 0; i < kBatch; ++i) {
            lua_getglobal(L, "iup");
            lua_getfield(L, -1, "callbackhandler");
            lua_remove(L, -2);
            lua_pushstring(L, "action");
            lua_getglobal(L, "button");
            lua_pcall(L, 2, 1, 0);
            sum += iuplua_callresult(L);
        }
        handlerTime += CpuNow() - t0;
        return sum;
    };
    for (auto _ : state) {
        if (runHandler() != 3 * kBatch)
            state.SkipWithError("iup.callbackhandler answered differently");
        int a = stubFirst ? runStub() : runPcall();
        int b = stubFirst ? runPcall() : runStub();
        if (a != b || a != 3 * kBatch)
            state.SkipWithError("the two sides answered differently");
        stubFirst = !stubFirst;
        calls += kBatch;
    }
    state.counters["stub_ns"] = stubTime * 1e9 / calls;
    state.counters["pcall_ns"] = pcallTime * 1e9 / calls;
    state.counters["handler_ns"] = handlerTime * 1e9 / calls;
    state.counters["ratio"] = stubTime / pcallTime;
}
BENCHMARK(BM_CallbackRoundTrip)->MeasureProcessCPUTime();

void BM_BuildDialog200(benchmark::State& state)
{
    Stack stack;
    // 1 dialog, 1 vbox holding a heading, 28 hboxes (each holding a label,
    // a button, a text, a toggle, a list and a fill) and a status line:
    // 200 elements in all.
    stack.Run(R"(
        function build()
          local rows = {iup.label{title = "Cargo"}}
          for i = 1, 28 do
            rows[#rows + 1] = iup.hbox{
              iup.label{title = "Row " .. i},
              iup.button{title = "Go", size = "40x", action = function(self) return iup.DEFAULT end},
              iup.text{value = "value " .. i, action = function(self, c, text) end},
              iup.toggle{title = "On", action = function(self, v) end},
              iup.list{"a", "b", "c"},
              iup.fill{},
              gap = 4,
            }
          end
          rows[#rows + 1] = iup.label{title = "Ready"}
          return iup.dialog{iup.vbox(rows), title = "Two hundred"}
        end
        function count(h)
          local n, c = 1, iup.GetNextChild(h, nil)
          while c do n = n + count(c) c = iup.GetNextChild(h, c) end
          return n
        end
        local d = build() assert(count(d.handle) == 200, count(d.handle)) d:destroy())");
    lua_State* L = stack.L;
    for (auto _ : state) {
        lua_getglobal(L, "build");
        lua_call(L, 0, 1);
        lua_getfield(L, -1, "handle");
        IupDestroy(iuplua_tohandle(L, -1));
        lua_settop(L, 0);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_BuildDialog200)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
