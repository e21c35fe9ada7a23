// How bindle-cli meets SIGINT, SIGTERM and SIGPIPE.
#pragma once

#include <atomic>

namespace cli {

// SIGINT and SIGTERM set the cancel flag, so that the run stops after the file being copied
// and still writes its log and summary; a second one ends the process at once. SIGPIPE is
// ignored: a closed standard output must never stop a gather halfway.
void installSignalHandlers();

// The flag the gather watches.
const std::atomic<bool>& cancelFlag();

// The first SIGINT or SIGTERM received, or 0.
int interruptingSignal();

}  // namespace cli
