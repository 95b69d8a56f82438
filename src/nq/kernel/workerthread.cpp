// Thread start and join for NQWorkerThread, kept out of the header so that
// its users do not pull in stdio.
#include "nq/kernel/workerthread.h"

#include <cstdio>
#include <cstring>

bool NQWorkerStartThread(pthread_t* thread, void* (*proc)(void*), void* arg)
{
    int err = pthread_create(thread, nullptr, proc, arg);
    if (err != 0) {
        printf("worker thread: pthread_create failed: %s\n", strerror(err));
        return false;
    }
    return true;
}

void NQWorkerJoinThread(pthread_t thread)
{
    int err = pthread_join(thread, nullptr);
    if (err != 0)
        printf("worker thread: pthread_join failed: %s\n", strerror(err));
}
