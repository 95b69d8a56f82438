// Waiting for a client program that a test has started with fork and exec.
#ifndef TESTS_CLIENTPROCESS_H
#define TESTS_CLIENTPROCESS_H

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

namespace clientprocess {

// Sanitizer builds run the client several times slower: a client that has
// not ended after ten minutes counts as hung.
constexpr int kTimeoutSeconds = 600;

// The client's exit status; -1000 when it did not end in time (it is killed
// then), -1000 - signal when a signal ended it. Between polls of the child,
// poll is called when given.
inline int WaitForExit(pid_t pid, const std::function<void()>& poll = {})
{
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1000;
        }
        if (poll)
            poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

}  // namespace clientprocess

#endif
