#include "model/NodeArena.h"

#include <cstdint>
#include <cstdlib>

#include "plist/PlistDocument.h"

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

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
  holds_.fetch_add(1, std::memory_order_relaxed);
  return room;
}

void NodeArena::release() noexcept {
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NodeArena::~NodeArena() {
  while (last_) {
    Block* previous = last_->previous;
    plist::BlockFree{last_->mapped}(last_);
    last_ = previous;
  }
}
