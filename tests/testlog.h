// Test helpers around the game log: a log that records the lines written to
// it, and a guard that installs a log for a scope.
#ifndef TESTS_TESTLOG_H
#define TESTS_TESTLOG_H

#include <mutex>
#include <string>
#include <vector>

#include "nq/kernel/gamelog.h"

// Records every text written to it, one entry per Write. Writes and the
// query helpers lock, so other threads may log while a test queries; reading
// or changing `lines` directly is for when no other thread is logging.
class RecordingLog : public GameLog {
public:
    void Write(const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.emplace_back(text);
    }
    // Number of recorded lines that contain part.
    int Count(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
    // True when some recorded line contains part.
    bool Contains(const std::string& part) const { return Count(part) > 0; }
    // True when some recorded line is exactly line.
    bool HasLine(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
    // Every recorded text, in order, as one string.
    std::string Joined() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const std::string& l : lines)
            all += l;
        return all;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.clear();
    }

    std::vector<std::string> lines;

private:
    mutable std::mutex mutex_;
};

// Makes log the current game log while it lives; on leaving puts back the
// game log and the log verbosity that were current when it was made.
class ScopedGameLog {
public:
    explicit ScopedGameLog(GameLog* log) : previous_(GetGameLog()), previousVerbosity_(GetLogVerbosity())
    {
        SetGameLog(log);
    }
    ~ScopedGameLog()
    {
        SetGameLog(previous_);
        SetLogVerbosity(previousVerbosity_);
    }
    ScopedGameLog(const ScopedGameLog&) = delete;
    ScopedGameLog& operator=(const ScopedGameLog&) = delete;

private:
    GameLog* previous_;
    int previousVerbosity_;
};

#endif
