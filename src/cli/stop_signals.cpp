/*
 * Records the first SIGINT, SIGTERM or SIGHUP in an atomic and writes one byte to a non-blocking,
 * close-on-exec pipe whose read end waits can poll; a second such signal restores the default
 * action and re-raises at once. installStopSignals sets this up and ignores SIGPIPE;
 * dieOfStopSignal later flushes stdio and re-raises the recorded signal, unblocked, with its
 * default action.
 */
#include "stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> requested{0};
int wakePipe[2] = {-1, -1};

void onStopSignal(int signal)
{
    int none = 0;
    if (!requested.compare_exchange_strong(none, signal)) {
        // Asked twice: no more waiting. Unnamed outputs vanish with the process.
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const char byte = 1;
    // A full pipe, or no pipe at all (-1), makes this write fail without blocking the handler.
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
}

} // namespace

void installStopSignals()
{
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1; // waits then end only by themselves
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int stopSignal()
{
    return requested;
}

int stopWakeFd()
{
    return wakePipe[0];
}

void dieOfStopSignal()
{
    const int signal = requested;
    if (!signal)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
}
