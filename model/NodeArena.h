// The memory of one archive's nodes: handed out in order from large blocks while the archive
// inflates, and given back all at once when the archive and the last of its nodes are gone.
// A node made in it costs no call to malloc and no free of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace plist {
class PageFill;
}

class NodeArena {
 public:
  // An arena held once, by its creator.
  static NodeArena* create() { return new NodeArena(); }

  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // Room for `bytes`, aligned for any node, that holds the arena until it is given back with
  // release. Only the thread that inflates may ask for room; room may be given back on any
  // thread.
  void* allocate(std::size_t bytes);
  // Gives back one hold: the creator's or a room's. Frees the arena with its last hold.
  void release() noexcept;

  // Sets aside room for about `bytes` of nodes in one block; the arena grows as before past
  // it. Only a large reservation is taken, and of a very large one the pages are brought in
  // on threads of their own a little ahead of the room handed out (see plist::PageFill),
  // until stopFill.
  void reserve(std::size_t bytes);
  // Stops bringing pages in, and gives back those brought in past the room handed out.
  void stopFill() noexcept;

 private:
  NodeArena();
  ~NodeArena();

  struct Block {
    Block* previous;
    std::size_t mapped;  // bytes mapped, or 0 for a malloc block
  };
  void tellFill() noexcept;

  std::atomic<std::size_t> holds_{1};
  Block* last_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextBlockBytes_ = std::size_t(16) << 10;
  // The fill of the reserved block, its start, and the room past which it is told again.
  std::unique_ptr<plist::PageFill> fill_;
  char* reserved_ = nullptr;
  std::size_t reservedBytes_ = 0;
  char* tellAt_ = nullptr;
};

// The allocator for std::allocate_shared that puts a node and its counts in an arena.
template <class T>
class NodeAllocator {
 public:
  using value_type = T;
  explicit NodeAllocator(NodeArena* arena) noexcept : arena_(arena) {}
  template <class U>
  NodeAllocator(const NodeAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T))); }
  void deallocate(T*, std::size_t) noexcept { arena_->release(); }

  NodeArena* arena() const noexcept { return arena_; }
  template <class U>
  bool operator==(const NodeAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  NodeArena* arena_;
};

// A node of class Node in `arena`, or on the heap when arena is nullptr.
template <class Node>
std::shared_ptr<Node> makeNode(NodeArena* arena) {
  if (!arena) return std::make_shared<Node>();
  return std::allocate_shared<Node>(NodeAllocator<Node>(arena));
}

// The arena's creator's hold, as an owner.
class NodeArenaHold {
 public:
  NodeArenaHold() : arena_(NodeArena::create()) {}
  ~NodeArenaHold() { arena_->release(); }
  NodeArenaHold(const NodeArenaHold&) = delete;
  NodeArenaHold& operator=(const NodeArenaHold&) = delete;
  NodeArena* get() const noexcept { return arena_; }

 private:
  NodeArena* arena_;
};
