/*
 * Tests the game log and crash handling: signed verbosity filtering, an indexed message table, the
 * cap on text length, the time prefix, appending to files, the plugin log service and the
 * fallbacks used when no game log is set. The fixture resets the process-wide verbosity and
 * message table at both ends so one test cannot leak into another, and it records logged lines.
 * Crash tests fork a child that redirects its output into pipes, installs a handler and crashes.
 * The parent drains both pipes, then checks the trace lines and whether the child ended by the
 * signal or through a handler installed before ours.
 */
#include "nq/kernel/gamelog.h"
#include "nq/kernel/memfile.h"
#include "testlog.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sys/wait.h>

namespace {

class GameLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Verbosity is process-wide state, so it is reset on entry as well as on exit.
        SetLogVerbosity(0);
    }
    void TearDown() override
    {
        SetLogVerbosity(0);
        SetLogMessageTable(nullptr, 0);
    }
    RecordingLog log_;
    ScopedGameLog logScope_{&log_};
};

// An unreadable or missing file gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// A line is written when its level is at most the verbosity, compared as signed ints. Verbosity 0
// keeps level -1, and verbosity -2 drops it. Each case logs once through the printf form and once
// through the message form, so a passing level gives two lines and a filtered one gives none.
TEST_F(GameLogTest, VerbosityFilterComparesSigned)
{
    struct Case {
        int verbosity, level;
        bool written;
    } cases[] = {
        {0, 1, false}, {0, 0, true}, {0, -1, true}, {1, 1, true}, {1, 2, false}, {-2, -1, false},
    };
    for (const Case& c : cases) {
        log_.lines.clear();
        SetLogVerbosity(c.verbosity);
        LogPrintfLevel(&log_, c.level, "x%d\n", c.level);
        LogMessageLevel(&log_, c.level, 0u);
        EXPECT_EQ(log_.lines.size(), c.written ? 2u : 0u) << c.verbosity << " " << c.level;
    }
}

// Table entries are printf formats applied to the extra arguments. A null entry writes nothing. An
// index at or past the count writes the literal "(null)", and GetLogMessageText returns the same
// for any out-of-range index, unsigned(-1) included.
TEST_F(GameLogTest, IndexedMessages)
{
    static const char* const table[] = {"zero %d\n", nullptr, "two %s\n"};
    SetLogMessageTable(table, 3);
    LogMessage(&log_, 0, 5);
    LogMessage(&log_, 1);          // null entry: nothing
    LogMessage(&log_, 2, "ok");
    LogMessage(&log_, 3);          // out of range: "(null)"
    ASSERT_EQ(log_.lines.size(), 3u);
    EXPECT_EQ(log_.lines[0], "zero 5\n");
    EXPECT_EQ(log_.lines[1], "two ok\n");
    EXPECT_EQ(log_.lines[2], "(null)");
    EXPECT_STREQ(GetLogMessageText(3), "(null)");
    EXPECT_STREQ(GetLogMessageText(unsigned(-1)), "(null)");
}

// 70000 characters are cut to exactly 65534 in a single write.
TEST_F(GameLogTest, LongTextIsCut)
{
    std::string big(70000, 'q');
    LogPrintf(&log_, "%s", big.c_str());
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0].size(), 65534u);
}

// Write prints "[", the local time, "] " and the text unchanged. A newline comes only from the
// caller's text, so the output ends in " hello\n" and not in a doubled line end.
TEST(GameLogBase, WritePrefixesLocalTimeAndAddsNoNewline)
{
    GameLog log;
    testing::internal::CaptureStdout();
    log.Write("hello\n");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ(out.front(), '[');
    EXPECT_NE(out.find("] hello\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), " hello\n");
}

// AppendToFile writes the formatted text with no prefix. AppendToFileTimed adds the bracketed time
// prefix. A path that cannot be opened is skipped without error.
TEST(AppendToFile, AppendsAndSkipsUnopenable)
{
    std::string path = testing::TempDir() + "append_" + std::to_string(getpid()) + ".log";
    remove(path.c_str());
    AppendToFile(path.c_str(), "a=%d\n", 1);
    AppendToFileTimed(path.c_str(), "b=%d\n", 2);
    std::string text = ReadFile(path);
    EXPECT_EQ(text.substr(0, 4), "a=1\n");
    EXPECT_EQ(text[4], '[');
    EXPECT_EQ(text.substr(text.size() - 6), "] b=2\n");
    AppendToFile("/nonexistent-dir/x.log", "ignored");
    remove(path.c_str());
}

namespace {

// What a child process printed on standard output and standard error, and
// how it ended.
struct ChildEnd {
    std::string out, err;
    int status = 0;
};

// Returns what the child wrote and its wait status. install runs first, then crash. If crash
// returns, the child leaves with _exit(0), which skips exit handlers and the test framework's
// teardown in the copied process.
ChildEnd RunInChild(void (*install)(), void (*crash)())
{
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    // Flushed before fork so buffered parent output is not written a second time by the child's
    // copy of the buffers.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        // After dup2, the child's stdout and stderr go into the pipes whether it writes with
        // printf or with raw write calls.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        install();
        crash();
        _exit(0);
    }
    // The parent must close its copies of the write ends. Otherwise read would never see end of
    // file after the child exits.
    close(out[1]);
    close(err[1]);
    ChildEnd end;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&end.out, &end.err};
    // Both pipes are read as data arrives. Reading one to the end first could stall if the child
    // filled the other pipe and blocked writing to it.
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A descriptor set to -1 marks a pipe already finished, and poll ignores negative
            // descriptors.
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                texts[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    EXPECT_EQ(waitpid(pid, &end.status, 0), pid);
    return end;
}

// True when the signal has a handler before any of ours is installed: a
// sanitizer's, in a sanitizer build. Ours then hands the signal on to it.
bool HandledBeforeUs(int sig)
{
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0)
        return false;
    // SA_SIGINFO chooses which member of the handler union is valid. Anything other than default
    // or ignore counts as a handler.
    return (old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr
                                       : old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
}

// The end of a crashed child: by the signal itself, or, where a handler was
// there before ours, by that handler (which reports on standard error and
// never ends the process as a success).
void ExpectCrashEnd(const ChildEnd& end, int sig, const std::string& what)
{
    // With an earlier handler, the child may end however that handler chooses. The checks are only
    // that it did not exit with status 0 and that it reported on stderr.
    if (HandledBeforeUs(sig)) {
        EXPECT_FALSE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << what;
        EXPECT_NE(end.err.find("Sanitizer"), std::string::npos) << what << ": " << end.err;
        return;
    }
    ASSERT_TRUE(WIFSIGNALED(end.status)) << what << " status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), sig) << what;
}

// Writes to address 16, which is unmapped, giving SIGSEGV with a known fault address (0x10,
// checked below). volatile keeps the store from being removed.
void FaultAt16() { *reinterpret_cast<volatile int*>(uintptr_t(16)) = 1; }
void Abort() { abort(); }
void RaiseBus() { raise(SIGBUS); }
void Traced() { InstallCrashHandler(); }
void Simple() { InstallSimpleCrashHandler(); }
void Client() { InstallSignalHandlers(); }
// Expected to end the child with SIGILL, as the cases below require.
void IllegalInstruction() { __builtin_trap(); }
void RaiseFpe() { raise(SIGFPE); }

// Recurses until the stack overflows; the volatile frame keeps every call.
volatile int g_depthLimit = 1 << 30;
// noinline makes each level a real stack frame. g_depthLimit is volatile, so the compiler cannot
// prove the recursion finite or fold it away.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[256];
    frame[0] = char(depth);
    if (depth >= g_depthLimit)
        return frame[0];
    // Using frame[0] after the call keeps the recursion from becoming a tail call that reuses the
    // frame.
    return Recurse(depth + 1) + frame[0];
}
void OverflowStack() { Recurse(0); }
// The same on a thread of its own, which takes its own signal stack.
void OverflowStackOnThread()
{
    // Alternate signal stacks are per thread, so the new thread must set up its own before
    // overflowing. Otherwise there would be no stack left for the handler to run on.
    std::thread thread([] {
        UseCrashSignalStack();
        OverflowStack();
    });
    thread.join();
}

// Splits on '\n' and drops it. A final piece without a newline is still returned as a line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct CrashCase {
    void (*crash)();
    int sig;
    const char* caught;
};

// caught is the exact first line the tracing handler prints for that signal.
const CrashCase kCrashCases[] = {
    {FaultAt16, SIGSEGV, "caught SIGSEGV(11); generating stack trace"},
    {Abort, SIGABRT, "caught SIGABRT(6); generating stack trace"},
    {RaiseBus, SIGBUS, "caught SIGBUS(7); generating stack trace"},
};

} // namespace

// The checks for each signal: the caught line first, then a line starting "fault address 0x", then
// stack frames that each end in "]".
TEST(CrashHandler, TracesAndEndsByTheSignal)
{
    for (const CrashCase& c : kCrashCases) {
        ChildEnd end = RunInChild(Traced, c.crash);
        ExpectCrashEnd(end, c.sig, c.caught);
        std::vector<std::string> lines = Lines(end.out);
        ASSERT_GE(lines.size(), 3u) << end.out;
        EXPECT_EQ(lines[0], c.caught);
        EXPECT_EQ(lines[1].rfind("fault address 0x", 0), 0u) << lines[1];
        for (size_t i = 2; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].back(), ']') << lines[i]; // "<image>(<symbol>+<offset>) [<address>]"
    }
    // A fault at a known address: the address, the fault code (address not
    // mapped) and errno, as 8 hex digits each.
    ChildEnd end = RunInChild(Traced, FaultAt16);
    EXPECT_EQ(Lines(end.out).at(1), "fault address 0x10, 00000001, 00000000");
}

// The client's start-up handler: silent when installed, and each fatal
// signal, a stack overflow among them, gives the trace on standard output and
// ends the process by that signal (no exit status of 0 for a crash).
TEST(InstallSignalHandlers, TracesEveryFatalSignal)
{
    // The client installer covers SIGILL and SIGFPE as well, and stack overflow on the main thread
    // and on a second thread.
    const CrashCase cases[] = {
        {FaultAt16, SIGSEGV, "caught SIGSEGV(11); generating stack trace"},
        {OverflowStack, SIGSEGV, "caught SIGSEGV(11); generating stack trace"},
        {OverflowStackOnThread, SIGSEGV, "caught SIGSEGV(11); generating stack trace"},
        {RaiseBus, SIGBUS, "caught SIGBUS(7); generating stack trace"},
        {IllegalInstruction, SIGILL, "caught SIGILL(4); generating stack trace"},
        {RaiseFpe, SIGFPE, "caught SIGFPE(8); generating stack trace"},
        {Abort, SIGABRT, "caught SIGABRT(6); generating stack trace"},
    };
    for (const CrashCase& c : cases) {
        ChildEnd end = RunInChild(Client, c.crash);
        ExpectCrashEnd(end, c.sig, c.caught);
        std::vector<std::string> lines = Lines(end.out);
        ASSERT_GE(lines.size(), 3u) << end.out;
        EXPECT_EQ(lines[0], c.caught);
        EXPECT_EQ(lines[1].rfind("fault address 0x", 0), 0u) << lines[1];
        for (size_t i = 2; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].back(), ']') << lines[i];
    }
    // Installing prints nothing: the log has no line until a crash.
    ChildEnd quiet = RunInChild(Client, [] { fflush(stdout); });
    // An empty stdout shows that installing the handlers wrote nothing. WIFEXITED confirms the
    // child reached _exit(0) normally.
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(WIFEXITED(quiet.status));
}

// The simple handler prints nothing on stdout, yet still ends the child by the same signal.
TEST(CrashHandler, SimpleHandlerIsSilentAndEndsByTheSignal)
{
    for (const CrashCase& c : kCrashCases) {
        ChildEnd end = RunInChild(Simple, c.crash);
        ExpectCrashEnd(end, c.sig, c.caught);
        EXPECT_EQ(end.out, "");
    }
}

// A handler that was there first (a sanitizer's, or here a test's own) still
// gets the signal after ours has written its lines: for a fault, for a
// stack overflow on the alternate stack and for a sent signal. Installing
// ours twice does not make it hand the signal to itself.
void PreviousHandler(int sig)
{
    // Only write and _exit are used here, so the handler calls only functions safe inside a signal
    // handler. The exit code 100 + sig tells the parent which signal reached it.
    const char text[] = "previous handler ran\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(100 + sig);
}

void InstallAfterOwnHandler()
{
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT}) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = PreviousHandler;
        // SA_ONSTACK lets this handler run on the alternate stack, which the stack overflow case
        // needs.
        sa.sa_flags = SA_ONSTACK;
        sigaction(sig, &sa, nullptr);
    }
    // Called twice: the second install must keep the test's handler as the one to hand on to, and
    // not the first copy of ours.
    InstallSignalHandlers();
    InstallSignalHandlers();
}

TEST(InstallSignalHandlers, HandsTheSignalOnToTheHandlerThatWasThereFirst)
{
    const CrashCase cases[] = {
        {FaultAt16, SIGSEGV, "caught SIGSEGV(11); generating stack trace"},
        {OverflowStack, SIGSEGV, "caught SIGSEGV(11); generating stack trace"},
        {RaiseBus, SIGBUS, "caught SIGBUS(7); generating stack trace"},
        {Abort, SIGABRT, "caught SIGABRT(6); generating stack trace"},
    };
    for (const CrashCase& c : cases) {
        ChildEnd end = RunInChild(InstallAfterOwnHandler, c.crash);
        // Exit status 100 + sig shows the earlier handler ran after ours. The count check shows
        // ours traced exactly once despite being installed twice.
        ASSERT_TRUE(WIFEXITED(end.status)) << c.caught << " status " << end.status;
        EXPECT_EQ(WEXITSTATUS(end.status), 100 + c.sig) << c.caught;
        EXPECT_EQ(end.err, "previous handler ran\n") << c.caught;
        std::vector<std::string> lines = Lines(end.out);
        ASSERT_GE(lines.size(), 3u) << end.out;
        EXPECT_EQ(lines[0], c.caught);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[0]), 1) << "traced once: " << c.caught;
    }
}

TEST_F(GameLogTest, PluginServiceRoutesToLogAndMemoryFiles)
{
    // The service table's log calls go to the current game log. Its file calls work on in-memory
    // files: Append returns 2 bytes written, Printf returns 2 characters, Puts returns 1. The
    // contents concatenate as "ab" + "42" + "-x" + "!".
    NQLogFuncsIF* funcs = GetNQLogFuncs();
    ASSERT_NE(funcs, nullptr);
    funcs->LogPrintf("n=%d\n", 3);
    funcs->LogWrite("raw");
    ASSERT_EQ(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines[0], "n=3\n");
    EXPECT_EQ(log_.lines[1], "raw");

    // Deleted first so text left by an earlier run cannot precede this test's output.
    MemFileDelete("plugin/out.txt");
    EXPECT_EQ(funcs->Append("plugin/out.txt", "ab"), 2);
    funcs->AppendPrintf("plugin/out.txt", "%d", 42);
    MemFile* f = funcs->Open("plugin/out.txt", "a");
    EXPECT_EQ(funcs->Printf(f, "-%s", "x"), 2);
    EXPECT_EQ(funcs->Puts("!", f), 1u);
    EXPECT_EQ(funcs->Flush(), 0);
    EXPECT_EQ(funcs->Close(f), 0);
    EXPECT_STREQ(MemFileGetContents("plugin/out.txt"), "ab42-x!");
    MemFileDelete("plugin/out.txt");
}

// With no game log set, the plugin's LogPrintf still writes, to stdout with the time prefix. The
// saved log is restored before any assertion so a failure cannot leave it unset.
TEST(PluginLogService, WorksBeforeAGameLogExists)
{
    GameLog* saved = GetGameLog();
    SetGameLog(nullptr);
    testing::internal::CaptureStdout();
    GetNQLogFuncs()->LogPrintf("early %d\n", 1);
    std::string out = testing::internal::GetCapturedStdout();
    SetGameLog(saved);
    EXPECT_NE(out.find("] early 1\n"), std::string::npos);
}

// With a game log set, LogOrPrintf writes only there and prints nothing to stdout.
TEST_F(GameLogTest, LogOrPrintfWritesToTheGameLog)
{
    testing::internal::CaptureStdout();
    LogOrPrintf("n=%d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], "n=7\n");
}

// Without a game log, the text goes to stdout exactly as formatted, with no time prefix, unlike
// the plugin path above.
TEST(LogOrPrintf, PrintsPlainTextBeforeAGameLogExists)
{
    GameLog* saved = GetGameLog();
    SetGameLog(nullptr);
    testing::internal::CaptureStdout();
    LogOrPrintf("early %s\n", "line");
    std::string out = testing::internal::GetCapturedStdout();
    SetGameLog(saved);
    EXPECT_EQ(out, "early line\n");
}

// A null log argument sends all three forms, plain, levelled and indexed, to stdout with the time
// prefix. The table is reset before the checks so it does not outlive the test.
TEST(LogPrintf, NullLogWritesTimedLinesToStandardOutput)
{
    static const char* const table[] = {"message %d\n"};
    SetLogMessageTable(table, 1);
    testing::internal::CaptureStdout();
    LogPrintf(nullptr, "plain %d\n", 1);
    LogPrintfLevel(nullptr, 0, "level %d\n", 2);
    LogMessage(nullptr, 0, 3);
    std::string out = testing::internal::GetCapturedStdout();
    SetLogMessageTable(nullptr, 0);
    EXPECT_NE(out.find("] plain 1\n"), std::string::npos);
    EXPECT_NE(out.find("] level 2\n"), std::string::npos);
    EXPECT_NE(out.find("] message 3\n"), std::string::npos);
}
