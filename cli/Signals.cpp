#include "cli/Signals.h"

#include <csignal>

namespace cli {
namespace {

// Both are only stored to in the handler, which lock-free atomics make safe.
std::atomic<bool> gCancel{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void onInterrupt(int signal) {
  int none = 0;
  if (!gSignal.compare_exchange_strong(none, signal)) {
    // Asked twice: stop now, as the default action would.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  gCancel.store(true);
}

}  // namespace

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Calls in progress carry on: the cancel flag is looked at between files.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

const std::atomic<bool>& cancelFlag() { return gCancel; }

int interruptingSignal() { return gSignal.load(); }

}  // namespace cli
