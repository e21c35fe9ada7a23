#include "model/NodeArena.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kLargestBlock = std::size_t(1) << 20;
// The block's header, rounded up so that the room after it is aligned.
constexpr std::size_t kHeader = (sizeof(void*) + kAlign - 1) / kAlign * kAlign;

}  // namespace

void* NodeArena::allocate(std::size_t bytes) {
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  if (bytes > static_cast<std::size_t>(end_ - next_)) {
    // Blocks grow from 16 KB to 1 MB, so a small project takes little and a large one few
    // blocks; a node larger than a block gets a block of its own size.
    std::size_t blockBytes = nextBlockBytes_;
    if (blockBytes < kLargestBlock) nextBlockBytes_ = blockBytes * 2;
    if (blockBytes < bytes + kHeader) blockBytes = bytes + kHeader;
    void* raw = std::malloc(blockBytes);
    if (!raw) throw std::bad_alloc();
    auto* block = static_cast<Block*>(raw);
    block->previous = last_;
    last_ = block;
    next_ = static_cast<char*>(raw) + kHeader;
    end_ = static_cast<char*>(raw) + blockBytes;
    reserved_ += blockBytes;
  }
  void* room = next_;
  next_ += bytes;
  retain();
  return room;
}

void NodeArena::release() noexcept {
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NodeArena::~NodeArena() {
  while (last_) {
    Block* previous = last_->previous;
    std::free(last_);
    last_ = previous;
  }
}
