// What the echo server and client share: their leading options and the
// check that ends the event loop's Run.
#pragma once

#include <functional>

#include "nq/net/eventloop.h"

// Reads the leading "-v level" and "-t seconds" options: -v sets the log
// verbosity, -t stores into *seconds. Returns the index of the first operand,
// or -1 for an unknown option.
int ParseEchoOptions(int argc, char** argv, int* seconds);

// Ends the loop's Run after the pass in which a stop was requested by a
// signal (see StopOnSignal) or done, when given, returns true.
class StopCheck : public Poll_Event {
public:
    explicit StopCheck(EventLoop* loop, std::function<bool()> done = nullptr)
        : Poll_Event(loop), loop_(loop), done_(std::move(done))
    {
    }
    void OnPoll() override;

private:
    EventLoop* loop_;
    std::function<bool()> done_;
};
