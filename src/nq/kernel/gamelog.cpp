#include "nq/kernel/gamelog.h"

#include "nq/kernel/memfile.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unistd.h>

#include <dlfcn.h>
#include <execinfo.h>

namespace {

// Formatted log texts: at most 65534 characters survive.
constexpr size_t kLogBufferSize = 65535;

std::atomic<GameLog*> g_gameLog{nullptr};
std::atomic<int> g_verbosity{0};

std::mutex g_messageLock;
const char* const* g_messages = nullptr;
uint32_t g_messageCount = 0;

void FormatLocalTime(char* buf, size_t size)
{
    buf[0] = '\0';
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || strftime(buf, size, "%c", &local) == 0)
        buf[0] = '\0';
}

void VAppendToFile(const char* path, bool timed, const char* format, va_list args)
{
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    if (timed) {
        char stamp[1023];
        FormatLocalTime(stamp, sizeof stamp);
        fprintf(f, "[%s] ", stamp);
    }
    vfprintf(f, format, args);
    fflush(f);
    fclose(f);
}

} // namespace

void GameLog::Write(const char* text)
{
    char stamp[1023];
    FormatLocalTime(stamp, sizeof stamp);
    printf("[%s] %s", stamp, text);
    fflush(stdout);
}

GameLog* GetGameLog() { return g_gameLog.load(std::memory_order_acquire); }
void SetGameLog(GameLog* log) { g_gameLog.store(log, std::memory_order_release); }
int GetLogVerbosity() { return g_verbosity.load(std::memory_order_relaxed); }
void SetLogVerbosity(int level) { g_verbosity.store(level, std::memory_order_relaxed); }

// A null log (a line written before the game log exists, or after it is
// gone) goes to standard output with the base log's time stamp, so the line
// is neither lost nor a crash.
void VLogPrintf(GameLog* log, const char* format, va_list args)
{
    static GameLog consoleLog;
    char buf[kLogBufferSize];
    vsnprintf(buf, sizeof buf, format, args);
    (log ? log : &consoleLog)->Write(buf);
}

void LogPrintf(GameLog* log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VLogPrintf(log, format, args);
    va_end(args);
}

void LogOrPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (GameLog* log = GetGameLog()) {
        VLogPrintf(log, format, args);
    } else {
        vprintf(format, args);
        fflush(stdout);
    }
    va_end(args);
}

void LogPrintfLevel(GameLog* log, int level, const char* format, ...)
{
    if (level > GetLogVerbosity())
        return;
    va_list args;
    va_start(args, format);
    VLogPrintf(log, format, args);
    va_end(args);
}

static void VLogMessage(GameLog* log, unsigned index, va_list args)
{
    const char* format = GetLogMessageText(index);
    if (format)
        VLogPrintf(log, format, args);
}

void LogMessage(GameLog* log, unsigned index, ...)
{
    va_list args;
    va_start(args, index);
    VLogMessage(log, index, args);
    va_end(args);
}

void LogMessageLevel(GameLog* log, int level, unsigned index, ...)
{
    if (level > GetLogVerbosity())
        return;
    va_list args;
    va_start(args, index);
    VLogMessage(log, index, args);
    va_end(args);
}

void SetLogMessageTable(const char* const* table, uint32_t count)
{
    std::lock_guard<std::mutex> hold(g_messageLock);
    g_messages = table;
    g_messageCount = count;
}

const char* GetLogMessageText(unsigned index)
{
    std::lock_guard<std::mutex> hold(g_messageLock);
    if (index >= g_messageCount)
        return "(null)";
    return g_messages[index];
}

void AppendToFile(const char* path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VAppendToFile(path, false, format, args);
    va_end(args);
}

void AppendToFileTimed(const char* path, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VAppendToFile(path, true, format, args);
    va_end(args);
}

// ---- crash handlers --------------------------------------------------------
// The client's start-up (InstallSignalHandlers) sets the traced handler on
// the fatal signals SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; a process
// may instead take the traced or the simple handler on SIGSEGV, SIGABRT and
// SIGBUS alone. The traced one prints
//
//     caught <name>(<number>); generating stack trace
//     fault address <si_addr>, <si_code %08x>, <si_errno %08x>
//     <one line per return address, at most 128>
//
// the simple one only sets the crashed flag. Both run inside a signal
// handler, so they use async-signal-safe calls only (write(2), the lock-free
// flag, backtrace_symbols_fd, signal, pthread_sigmask, raise): no stdio, no
// environment changes, no shell. Neither reports success: each restores the
// signal's default action and raises it again, so the process ends as
// crashed. The trace lines are backtrace_symbols_fd's own
// ("<image>(<symbol>+<offset>) [<address>]"), the symbol lookup that is safe
// in a handler. The handlers run on an alternate stack of the installing
// thread, so a stack overflow there is traced too.
//
// A signal that already had a handler of its own when ours was installed (a
// sanitizer's, which reports the fault itself) is handed on to it instead of
// the default action: its action is put back, and a sent signal is sent
// again, while a fault recurs by itself when the handler returns. Our lines
// come first, then that handler's report.

namespace {

std::atomic<bool> g_crashed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the crashed flag is set inside a signal handler");

void WriteOut(const char* text) { (void)!write(STDOUT_FILENO, text, strlen(text)); }

// value in hex, at least `digits` digits, after `prefix`.
void WriteHex(uintptr_t value, int digits, const char* prefix)
{
    char buf[2 * sizeof value + 1];
    char* p = buf + sizeof buf;
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value & 15];
        value >>= 4;
        --digits;
    } while (value || digits > 0);
    WriteOut(prefix);
    WriteOut(p);
}

void WriteDec(int value)
{
    char buf[16];
    char* p = buf + sizeof buf;
    *--p = '\0';
    unsigned v = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        *--p = '-';
    WriteOut(p);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "signal";
    }
}

// The actions our handlers replaced, where those were handlers of their own.
// Set at install, before ours is in place; read only by our handlers.
struct sigaction g_previous[NSIG];
std::atomic<bool> g_hasPrevious[NSIG];

// Hands the signal to the handler ours replaced; false when there was none.
bool HandOnToPrevious(int sig, const siginfo_t* info)
{
    if (sig <= 0 || sig >= NSIG || !g_hasPrevious[sig].load())
        return false;
    sigaction(sig, &g_previous[sig], nullptr);
    // Blocked while this handler runs: delivered to that handler on return.
    if (!info || info->si_code <= 0)
        raise(sig);
    return true;
}

// The handler runs with its signal blocked: unblock it so the raise takes
// the default action at once.
[[noreturn]] void EndAsCrashed(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig); // not reached: the default action of these signals ends the process
}

void TracedCrashHandler(int sig, siginfo_t* info, void*)
{
    g_crashed.store(true);
    WriteOut("caught ");
    WriteOut(SignalName(sig));
    WriteOut("(");
    WriteDec(sig);
    WriteOut("); generating stack trace\n");
    WriteHex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 1, "fault address 0x");
    WriteHex(static_cast<uint32_t>(info ? info->si_code : 0), 8, ", ");
    WriteHex(static_cast<uint32_t>(info ? info->si_errno : 0), 8, ", ");
    WriteOut("\n");
    void* frames[128];
    int n = backtrace(frames, 128);
    backtrace_symbols_fd(frames, n, STDOUT_FILENO);
    if (!HandOnToPrevious(sig, info))
        EndAsCrashed(sig);
}

void SimpleCrashHandler(int sig, siginfo_t* info, void*)
{
    g_crashed.store(true);
    if (!HandOnToPrevious(sig, info))
        EndAsCrashed(sig);
}

bool IsOurHandler(const struct sigaction& sa)
{
    return (sa.sa_flags & SA_SIGINFO) &&
           (sa.sa_sigaction == TracedCrashHandler || sa.sa_sigaction == SimpleCrashHandler);
}

// Keeps the signal's present action when it is a handler of its own; one of
// ours (an install repeated) keeps what was kept before it.
void KeepPrevious(int sig)
{
    struct sigaction old;
    if (sig <= 0 || sig >= NSIG || sigaction(sig, nullptr, &old) != 0 || IsOurHandler(old))
        return;
    bool handler = (old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr
                                                : old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
    g_hasPrevious[sig].store(false);
    g_previous[sig] = old;
    g_hasPrevious[sig].store(handler);
}

struct CrashSignal {
    int sig;
    const char* what; // perror's text when sigaction fails
};

const CrashSignal kCrashSignals[] = {
    {SIGSEGV, "error, sigaction(SIGSEGV, ...)"},
    {SIGABRT, "error, sigaction(SIGABRT, ...)"},
    {SIGBUS, "error, sigaction(SIGBUS, ...)"},
};

const CrashSignal kFatalSignals[] = {
    {SIGSEGV, "error, sigaction(SIGSEGV, ...)"},
    {SIGBUS, "error, sigaction(SIGBUS, ...)"},
    {SIGILL, "error, sigaction(SIGILL, ...)"},
    {SIGFPE, "error, sigaction(SIGFPE, ...)"},
    {SIGABRT, "error, sigaction(SIGABRT, ...)"},
};

// A thread's alternate signal stack, given up before its memory when the
// thread ends.
struct AlternateSignalStack {
    std::unique_ptr<char[]> memory;
    ~AlternateSignalStack()
    {
        if (!memory)
            return;
        stack_t ss;
        memset(&ss, 0, sizeof ss);
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
    }
};
thread_local AlternateSignalStack t_signalStack;

} // namespace

void UseCrashSignalStack()
{
    if (t_signalStack.memory)
        return;
    constexpr size_t kSize = 64 * 1024;
    t_signalStack.memory.reset(new char[kSize]);
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = t_signalStack.memory.get();
    ss.ss_size = kSize;
    if (sigaltstack(&ss, nullptr) != 0)
        perror("error, sigaltstack");
}

namespace {

// Installs sa for each signal of the list; each failure is printed by perror.
template <size_t N>
int InstallFor(struct sigaction& sa, const CrashSignal (&signals)[N])
{
    UseCrashSignalStack();
    sigemptyset(&sa.sa_mask);
    sa.sa_flags |= SA_RESETHAND | SA_ONSTACK;
    int failures = 0;
    for (const CrashSignal& s : signals) {
        KeepPrevious(s.sig);
        if (sigaction(s.sig, &sa, nullptr) != 0) {
            perror(s.what);
            ++failures;
        }
    }
    return failures == 0 ? 0 : -1;
}

template <size_t N>
int InstallTraced(const CrashSignal (&signals)[N])
{
    // backtrace() loads its unwinder on first use, which is not safe inside
    // a handler: do that now.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = TracedCrashHandler;
    sa.sa_flags = SA_SIGINFO;
    return InstallFor(sa, signals);
}

} // namespace

int InstallSignalHandlers() { return InstallTraced(kFatalSignals); }

int InstallCrashHandler() { return InstallTraced(kCrashSignals); }

int InstallSimpleCrashHandler()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = SimpleCrashHandler;
    sa.sa_flags = SA_SIGINFO;
    return InstallFor(sa, kCrashSignals);
}

bool HasCrashed() { return g_crashed.load(); }

// ---- logging service for plug-ins -----------------------------------------

namespace {

// Plug-ins may log before the client has made its game log: they get the
// plain standard-output log then.
GameLog* CurrentLogForPlugins()
{
    static GameLog fallback;
    GameLog* log = GetGameLog();
    return log ? log : &fallback;
}

class NQLogFuncs final : public NQLogFuncsIF {
public:
    int Remove(const char* path) override { return unlink(path); }

    void AppendPrintf(const char* name, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        MemFileVAppendf(name, format, args);
        va_end(args);
    }

    void LogPrintf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        VLogPrintf(CurrentLogForPlugins(), format, args);
        va_end(args);
    }

    void LogWrite(const char* text) override { CurrentLogForPlugins()->Write(text); }
    long Append(const char* name, const char* text) override { return MemFileAppend(name, text); }
    MemFile* Open(const char* name, const char* mode) override { return MemFileOpen(name, mode); }

    int Printf(MemFile* file, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        int n = MemFileVPrintf(file, format, args);
        va_end(args);
        return n;
    }

    unsigned long Puts(const char* text, MemFile* file) override { return MemFilePuts(file, text); }
    int Flush() override { return 0; }
    int Close(MemFile* file) override { return MemFileClose(file); }
};

// Made by a static initialiser so logging works from the first line of main;
// deliberately never destroyed.
NQLogFuncsIF* const g_logFuncs = new NQLogFuncs;

} // namespace

NQLogFuncsIF* GetNQLogFuncs() { return g_logFuncs; }
