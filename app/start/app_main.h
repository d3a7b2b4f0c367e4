#pragma once

namespace vev {

class RozEdereZerodo;

// The application's start: Qt, look, window, tray, event loop. Returns the loop's exit code.
int main();

// After the event loop: with a worker thread still running nothing may be destroyed under it, so the
// process ends here at once (std::quick_exit) with `exit_code`; otherwise returns `exit_code`.
int leave_event_loop(const RozEdereZerodo& window, int exit_code);

}  // namespace vev
