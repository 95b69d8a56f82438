// The game log (verbosity threshold, indexed messages), append-to-file loggers
// and the logging service interface lent to driver plug-ins.
#pragma once

#include <cstdarg>
#include <cstdint>

struct MemFile;

class GameLog {
public:
    virtual ~GameLog() = default;
    // Prints "[<local time>] <text>" to standard output and flushes it.
    virtual void Write(const char* text);
};

// Process-wide log state. Written on the game thread at start-up, read by any
// thread that logs.
GameLog* GetGameLog();
void SetGameLog(GameLog* log);
int GetLogVerbosity();
void SetLogVerbosity(int level);

// A null log prints the line on standard output as GameLog::Write does.
void LogPrintf(GameLog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogPrintfLevel(GameLog* log, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogMessage(GameLog* log, unsigned index, ...);
void LogMessageLevel(GameLog* log, int level, unsigned index, ...);
void VLogPrintf(GameLog* log, const char* format, va_list args);
// For code that may run before the client has made its game log: writes to
// the game log, or while there is none prints the text on standard output as
// it is (no time stamp) and flushes it.
void LogOrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The table is not copied; it must outlive its use.
void SetLogMessageTable(const char* const* table, uint32_t count);
const char* GetLogMessageText(unsigned index);

void AppendToFile(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendToFileTimed(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The client's crash handler, installed once at start-up: on SIGSEGV,
// SIGBUS, SIGILL, SIGFPE or SIGABRT it prints the signal, the fault address
// and a stack trace to standard output (InstallCrashHandler's lines), then
// lets the signal take its default course, so the process ends as crashed;
// a signal that had a handler before (a sanitizer's) goes on to that one.
// 0 when all five signals were set, -1 otherwise (each failure printed by
// perror).
int InstallSignalHandlers();
// Gives the calling thread an alternate signal stack of its own, so that the
// crash handler can trace a stack overflow on that thread too (the installing
// thread gets one from the install). Every further thread that runs game code
// calls it once when it starts.
void UseCrashSignalStack();

// Crash handlers for SIGSEGV, SIGABRT and SIGBUS alone, for a process that
// wants them. InstallCrashHandler's handler prints the signal, the fault
// address and a stack trace to standard output; InstallSimpleCrashHandler's
// only sets the crashed flag. Either then lets the signal take its default
// course, so the process ends as crashed. 0 when all three signals were
// set, -1 otherwise (each failure printed by perror).
int InstallCrashHandler();
int InstallSimpleCrashHandler();
// True once a crash handler has started; the process is then about to end.
bool HasCrashed();

// Logging service lent to driver plug-ins; the slot order is part of the
// plug-in interface.
class NQLogFuncsIF {
public:
    virtual ~NQLogFuncsIF() = default;
    virtual int Remove(const char* path) = 0;
    virtual void AppendPrintf(const char* name, const char* format, ...) = 0;
    virtual void LogPrintf(const char* format, ...) = 0;
    virtual void LogWrite(const char* text) = 0;
    virtual long Append(const char* name, const char* text) = 0;
    virtual MemFile* Open(const char* name, const char* mode) = 0;
    virtual int Printf(MemFile* file, const char* format, ...) = 0;
    virtual unsigned long Puts(const char* text, MemFile* file) = 0;
    virtual int Flush() = 0;
    virtual int Close(MemFile* file) = 0;
};

// The one implementation, made before main and never destroyed.
NQLogFuncsIF* GetNQLogFuncs();
