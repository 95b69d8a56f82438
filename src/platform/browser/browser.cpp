#include "platform/browser/browser.h"

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string g_program = "xdg-open";

bool HasDisplay()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

void SetBrowserProgram(const char* program)
{
    g_program = program && *program ? program : "xdg-open";
}

bool OpenInDefaultBrowser(const char* url)
{
    if (!url || !HasDisplay())
        return false;
    // Two forks: the handler is adopted by init and never left a zombie,
    // and the caller waits only for the short-lived middle child.
    std::string program = g_program;
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t middle = fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        pid_t handler;
        int rc = posix_spawnp(&handler, argv[0], nullptr, nullptr, argv, environ);
        _exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
