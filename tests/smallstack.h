// Runs a function on a thread with a small stack, for the tests that walk
// trees far deeper than a walk taking one call per level could.
#ifndef TESTS_SMALLSTACK_H
#define TESTS_SMALLSTACK_H

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

// Runs f on a thread of its own with a small stack (256 KiB unless given)
// and waits for it: a walk that recursed once per level of a deep tree
// would overflow it, while the process's own stack might just hold it.
inline void OnSmallStack(const std::function<void()>& f, size_t stackBytes = 256 * 1024)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

#endif
