// Waiting on a condition, not for a fixed time: a sleep long enough on an idle machine is too
// short on a loaded one.
#pragma once

#include <chrono>
#include <thread>

namespace sonbrook::test {

// Checks `done` every millisecond until it holds or `timeout` has passed; returns whether it held.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace sonbrook::test
