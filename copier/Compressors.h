// The compression of an archive, done by Bindle rather than by libarchive so that it runs on
// every thread the gather may use and a cancel is seen within a block:
//   - OrderedBlocks: blocks compressed by a pool of workers and written in the order they
//     were given (gzip's and zip's deflate, bzip2);
//   - StreamCompressor: the whole stream of a tar, compressed into the archive's file
//     (gzip in pigz's parallel blocks, bzip2 in independent streams, zstd and xz through
//     their libraries' own threads, or nothing for a plain .tar).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "copier/Destination.h"

namespace copier::compress {

// The archive's file, written from its start in order, through a buffer of 1 MiB (a zip of
// small files would otherwise take a write for each header and each file); offset() is where
// the next byte goes. flush() before the file is used.
class Output {
 public:
  Output(int fd, const std::atomic<bool>* cancel) : fd_(fd), cancel_(cancel) {}
  bool write(std::string_view bytes, std::string& error);
  // Rewrites bytes written before (a zip entry's sizes, once known).
  bool writeAt(std::uint64_t offset, std::string_view bytes, std::string& error);
  bool flush(std::string& error);
  std::uint64_t offset() const { return flushed_ + buffer_.size(); }
  bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;

  int fd_;
  const std::atomic<bool>* cancel_;
  std::uint64_t flushed_ = 0;  // bytes in the file
  std::string buffer_;         // the bytes after them
};

// One piece of the output: bytes as they are, or a block the workers compress.
struct Block {
  std::string in;          // the uncompressed bytes
  std::string dictionary;  // deflate: the 32 KiB before them in the same stream
  bool last = false;       // deflate: the stream's last block
  bool compress = true;    // false: `in` is written as it is, at once
  bool store = false;      // deflate: `in` is written as it is, its CRC taken by a worker
  std::string out;         // what is written
  std::uint32_t crc = 0;   // CRC-32 of `in` (compressed blocks)
  std::string error;       // why the compression failed
  // Called on the writing thread once the block is written (or, for a block written as it
  // is, just before), with the offset it was written at.
  std::function<bool(Block&, std::uint64_t offset, std::string& error)> written;
};

// What compresses one block on a worker; each worker has its own.
class BlockCodec {
 public:
  virtual ~BlockCodec() = default;
  virtual void compress(Block& block) = 0;
};
using CodecMaker = std::function<std::unique_ptr<BlockCodec>()>;

// Blocks compressed on `threads` workers and written to the output in the order given, by
// the thread that gives them; at most a few blocks a worker wait in memory.
class OrderedBlocks {
 public:
  // At most `perThread` times `blockSize` bytes a worker wait in memory to be compressed or
  // written: many small blocks (a zip's small files) may be ahead of one slow block.
  OrderedBlocks(unsigned threads, CodecMaker maker, Output& output, std::size_t perThread = 4,
                std::size_t blockSize = 128 * 1024);
  ~OrderedBlocks();
  OrderedBlocks(const OrderedBlocks&) = delete;
  OrderedBlocks& operator=(const OrderedBlocks&) = delete;

  // Queues the block, then writes those done at the front; waits while too many are queued.
  // false with `error` when a write or a compression failed, or the run was cancelled.
  bool push(std::unique_ptr<Block> block, std::string& error);
  // Writes every block queued.
  bool drain(std::string& error);

 private:
  bool writeDone(bool all, std::string& error);
  void work();

  Output& output_;
  CodecMaker maker_;
  std::size_t limit_;  // bytes
  std::mutex mutex_;
  std::condition_variable work_;  // a block to compress, or stop
  std::condition_variable done_;  // a block compressed
  struct Queued {
    std::unique_ptr<Block> block;
    bool done = false;  // compressed (guarded by mutex_)
  };
  std::deque<std::shared_ptr<Queued>> todo_;   // for the workers
  std::deque<std::shared_ptr<Queued>> order_;  // for the writer, in the order given
  std::size_t waiting_ = 0;                    // bytes of order_ to be written
  std::size_t unannounced_ = 0;                // bytes queued since a worker was last woken
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Raw deflate blocks that follow one another into one deflate stream: each block starts with
// the 32 KiB before it as its dictionary and ends in a sync flush (the last one finishes the
// stream). Levels 1-9.
CodecMaker deflateBlocks(int level);
constexpr std::size_t kDeflateBlock = 128 * 1024;
constexpr std::size_t kDictionary = 32 * 1024;
// Keeps in `tail` the last 32 KiB of what it held followed by `in`.
void keepTail(std::string& tail, std::string_view in);

// The stream of a tar, compressed into the output.
class StreamCompressor {
 public:
  virtual ~StreamCompressor() = default;
  virtual bool write(const void* data, std::size_t length, std::string& error) = 0;
  // The stream's end; nothing more is written after it.
  virtual bool finish(std::string& error) = 0;
};

// The compressor of `format` (a tar format) at `level` on `threads` threads (0: one per core).
// nullptr with `error` when it cannot be started.
std::unique_ptr<StreamCompressor> makeStreamCompressor(ArchiveFormat format, int level, unsigned threads,
                                                       Output& output, std::string& error);

// The threads that `threads` stands for: 0 is one per core.
unsigned threadsFor(unsigned threads);

}  // namespace copier::compress
