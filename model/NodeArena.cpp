#include "model/NodeArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

#include "plist/PlistDocument.h"

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kWriteAhead = 512;

}  // namespace

void* NodeArena::allocate(std::size_t bytes) {
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  if (bytes > static_cast<std::size_t>(end_ - next_)) {
    // Blocks grow from 16 KB to 2 MB, so a small project takes little and a large one few
    // blocks, in huge pages from 2 MB on (see plist::allocateRaw); a node larger than a block
    // gets a block of its own size.
    constexpr std::size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
    std::size_t blockBytes = nextBlockBytes_;
    if (blockBytes < plist::kHugeBlockBytes) nextBlockBytes_ = blockBytes * 2;
    if (blockBytes < bytes + kHeader) blockBytes = bytes + kHeader;
    const auto [raw, free] = plist::allocateRaw(blockBytes);
    auto* block = static_cast<Block*>(raw);
    block->previous = last_;
    block->mapped = free.mapped;
    last_ = block;
    next_ = static_cast<char*>(raw) + kHeader;
    end_ = static_cast<char*>(raw) + blockBytes;
  }
  void* room = next_;
  next_ += bytes;
  // The lines a few nodes on are fetched for writing now: a node's first write would
  // otherwise wait for its line, and the count updates after it for that write.
  __builtin_prefetch(next_ + kWriteAhead, 1);
  if (fill_ && next_ >= tellAt_) tellFill();
  holds_.fetch_add(1, std::memory_order_relaxed);
  return room;
}

namespace {

// Reservations from this size on are taken: one block instead of tens of them.
constexpr std::size_t kReserveFrom = std::size_t(8) << 20;
// Reservations from this size on are filled on other threads. Below it the nodes are written
// soon after the system zeroed their pages on the same core, in lines still in its cache,
// which pays more than moving the zeroing to other cores.
constexpr std::size_t kFillFrom = std::size_t(64) << 20;
// How often the fill is told where the room handed out has reached.
constexpr std::size_t kTellEvery = std::size_t(1) << 20;

}  // namespace

void NodeArena::reserve(std::size_t bytes) {
  if (bytes < kReserveFrom || reserved_) return;
  std::pair<void*, plist::BlockFree> mapped;
  try {
    mapped = plist::allocateRaw(bytes);
  } catch (const std::bad_alloc&) {
    return;  // the arena grows block by block instead
  }
  const auto [raw, free] = mapped;
  auto* block = static_cast<Block*>(raw);
  block->previous = last_;
  block->mapped = free.mapped;
  last_ = block;
  constexpr std::size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
  reserved_ = static_cast<char*>(raw);
  reservedBytes_ = free.mapped;
  next_ = reserved_ + kHeader;
  end_ = reserved_ + free.mapped;
  // The fill keeps a sixteenth of the reservation ahead (4 to 16 MB), so that what it brings
  // in and the nodes never use stays small beside them.
  const std::size_t window = std::clamp(free.mapped / 16, std::size_t(4) << 20, std::size_t(16) << 20);
  const unsigned threads = std::min(2u, std::max(1u, std::thread::hardware_concurrency()) - 1);
  if (free.mapped < kFillFrom || threads == 0 || !plist::PageFill::available()) return;
  try {
    fill_ = std::make_unique<plist::PageFill>(reserved_, free.mapped, threads, window);
  } catch (...) {
    fill_.reset();
  }
  tellAt_ = next_;
}

void NodeArena::tellFill() noexcept {
  const bool inReserve = last_ == reinterpret_cast<Block*>(reserved_);
  fill_->reached(inReserve ? static_cast<std::size_t>(next_ - reserved_) : reservedBytes_);
  tellAt_ = inReserve ? next_ + kTellEvery : end_;
}

void NodeArena::stopFill() noexcept {
  if (!fill_) return;
  const bool inReserve = last_ == reinterpret_cast<Block*>(reserved_);
  fill_->stop(inReserve ? static_cast<std::size_t>(next_ - reserved_) : SIZE_MAX);
  fill_.reset();
  tellAt_ = nullptr;
}

void NodeArena::release() noexcept {
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NodeArena::NodeArena() = default;

NodeArena::~NodeArena() {
  fill_.reset();
  while (last_) {
    Block* previous = last_->previous;
    plist::BlockFree{last_->mapped}(last_);
    last_ = previous;
  }
}
