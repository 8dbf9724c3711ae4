// Waiting on the user-interface thread while the window stays alive.
#pragma once

namespace sonbrook {

// Waits more than `milliseconds`, dispatching window events meanwhile unless `stoprequested`
// is set. Sleeps between events instead of polling, so a long wait costs no processor time.
void pauseDispatching(int milliseconds, const bool& stoprequested);

} // namespace sonbrook
