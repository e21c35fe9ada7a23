#include "copier/Compressors.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "copier/Reasons.h"
#include "platform/ConfinedFolder.h"
#include "platform/SystemCall.h"

namespace copier::compress {

unsigned threadsFor(unsigned threads) { return threads ? threads : std::max(1u, std::thread::hardware_concurrency()); }

bool Output::write(std::string_view bytes, std::string& error) {
  if (buffer_.size() + bytes.size() <= kBuffer) {
    buffer_.append(bytes);
    return true;
  }
  if (!flush(error)) return false;
  if (bytes.size() < kBuffer) {
    buffer_.append(bytes);
    return true;
  }
  if (!platform::writeAll(fd_, bytes)) {
    error = platform::reasonForError(errno);
    return false;
  }
  flushed_ += bytes.size();
  return true;
}

bool Output::flush(std::string& error) {
  if (buffer_.empty()) return true;
  if (!platform::writeAll(fd_, buffer_)) {
    error = platform::reasonForError(errno);
    return false;
  }
  flushed_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool Output::writeAt(std::uint64_t offset, std::string_view bytes, std::string& error) {
  // What is still in the buffer is changed there, the rest in the file.
  if (offset + bytes.size() > flushed_) {
    const std::size_t from = offset > flushed_ ? static_cast<std::size_t>(offset - flushed_) : 0;
    const std::size_t skip = offset < flushed_ ? static_cast<std::size_t>(flushed_ - offset) : 0;
    buffer_.replace(from, bytes.size() - skip, bytes.substr(skip));
    bytes = bytes.substr(0, skip);
  }
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = platform::reasonForError(n < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// -- blocks on workers ------------------------------------------------------------------------

OrderedBlocks::OrderedBlocks(unsigned threads, CodecMaker maker, Output& output, std::size_t perThread,
                             std::size_t blockSize)
    : output_(output), maker_(std::move(maker)), limit_(perThread * blockSize * threadsFor(threads)) {
  const unsigned n = threadsFor(threads);
  threads_.reserve(n);
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
}

OrderedBlocks::~OrderedBlocks() {
  {
    // What is queued and not started is dropped: a worker finishes only the block it holds.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    todo_.clear();
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OrderedBlocks::work() {
  std::unique_ptr<BlockCodec> codec = maker_();
  for (;;) {
    std::shared_ptr<Queued> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stop_ || !todo_.empty(); });
      if (stop_) return;
      next = std::move(todo_.front());
      todo_.pop_front();
    }
    if (codec) {
      codec->compress(*next->block);
    } else {
      next->block->error = "out of memory";
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      next->done = true;
    }
    done_.notify_all();
  }
}

bool OrderedBlocks::push(std::unique_ptr<Block> block, std::string& error) {
  auto queued = std::make_shared<Queued>();
  const bool compress = block->compress;
  queued->block = std::move(block);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued->done = !compress;
    order_.push_back(queued);
    if (compress) {
      todo_.push_back(queued);
      unannounced_ += queued->block->in.size();
    }
    waiting_ += queued->block->in.size() + 64;
  }
  // A worker is woken for a block's worth of bytes, not for each small file: every wake-up
  // may hand this thread's core to the worker, and a zip of small files would wait its
  // turn again for each. Workers awake take whatever is queued.
  if (unannounced_ >= kDeflateBlock) {
    unannounced_ = 0;
    work_.notify_one();
  }
  return writeDone(false, error);
}

bool OrderedBlocks::drain(std::string& error) { return writeDone(true, error); }

// Writes the blocks at the front that are done, then, while more than the limit waits (or,
// `all`, anything does), waits for the front one.
bool OrderedBlocks::writeDone(bool all, std::string& error) {
  for (;;) {
    std::shared_ptr<Queued> front;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (order_.empty()) return true;
      const bool tooMany = all || waiting_ > limit_;
      if (!order_.front()->done) {
        if (!tooMany) return true;
        if (unannounced_ > 0) {
          unannounced_ = 0;
          work_.notify_all();
        }
        // A tenth of a second at most between looks at the cancel flag.
        done_.wait_for(lock, std::chrono::milliseconds(100), [&] { return order_.front()->done; });
        if (!order_.front()->done) {
          if (output_.cancelled()) {
            error = std::string(reason::kCancelled);
            return false;
          }
          continue;
        }
      }
      front = std::move(order_.front());
      order_.pop_front();
      waiting_ -= front->block->in.size() + 64;
    }
    Block& b = *front->block;
    if (!b.error.empty()) {
      error = b.error;
      return false;
    }
    const std::uint64_t at = output_.offset();
    if (!output_.write(b.compress && !b.store ? std::string_view(b.out) : std::string_view(b.in), error)) return false;
    if (b.written && !b.written(b, at, error)) return false;
  }
}

namespace {

class DeflateCodec final : public BlockCodec {
 public:
  explicit DeflateCodec(int level) { ok_ = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~DeflateCodec() override {
    if (ok_) deflateEnd(&z_);
  }
  DeflateCodec(const DeflateCodec&) = delete;
  DeflateCodec& operator=(const DeflateCodec&) = delete;

  void compress(Block& b) override {
    b.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.in.data()), uInt(b.in.size())));
    if (b.store) return;
    if (!ok_ || deflateReset(&z_) != Z_OK) {
      b.error = "the deflate compressor could not be started";
      return;
    }
    if (!b.dictionary.empty() && deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(b.dictionary.data()),
                                                      uInt(b.dictionary.size())) != Z_OK) {
      b.error = "the deflate compressor failed";
      return;
    }
    b.out.resize(deflateBound(&z_, uLong(b.in.size())) + 64);
    z_.next_in = reinterpret_cast<Bytef*>(b.in.data());
    z_.avail_in = uInt(b.in.size());
    std::size_t produced = 0;
    const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(b.out.data() + produced);
      z_.avail_out = uInt(b.out.size() - produced);
      const int ret = deflate(&z_, flush);
      produced = b.out.size() - z_.avail_out;
      if (ret == Z_STREAM_ERROR) {
        b.error = "the deflate compressor failed";
        return;
      }
      // Done when all is in and the flush had room to finish.
      if (z_.avail_in == 0 && z_.avail_out > 0 && (ret == Z_STREAM_END || flush == Z_SYNC_FLUSH)) break;
      b.out.resize(b.out.size() * 2);
    }
    b.out.resize(produced);
  }

 private:
  z_stream z_ = {};
  bool ok_ = false;
};

class Bzip2Codec final : public BlockCodec {
 public:
  explicit Bzip2Codec(int level) : level_(level) {}

  // A whole bzip2 stream of the block: streams one after another are one .bz2 to its readers.
  void compress(Block& b) override {
    bz_stream s = {};
    if (BZ2_bzCompressInit(&s, level_, 0, 30) != BZ_OK) {
      b.error = "the bzip2 compressor could not be started";
      return;
    }
    b.out.resize(b.in.size() + b.in.size() / 100 + 600);
    s.next_in = b.in.data();
    s.avail_in = static_cast<unsigned>(b.in.size());
    std::size_t produced = 0;
    for (;;) {
      s.next_out = b.out.data() + produced;
      s.avail_out = static_cast<unsigned>(b.out.size() - produced);
      const int ret = BZ2_bzCompress(&s, BZ_FINISH);
      produced = b.out.size() - s.avail_out;
      if (ret == BZ_STREAM_END) break;
      if (ret != BZ_FINISH_OK) {
        b.error = "the bzip2 compressor failed";
        break;
      }
      b.out.resize(b.out.size() * 2);
    }
    BZ2_bzCompressEnd(&s);
    b.out.resize(produced);
  }

 private:
  int level_;
};

// gzip as pigz writes it: one member, its deflate stream made of 128 KiB blocks compressed
// on the workers, its CRC combined from theirs.
class GzipStream final : public StreamCompressor {
 public:
  GzipStream(int level, unsigned threads, Output& output)
      : output_(output), blocks_(threads, deflateBlocks(level), output) {
    next_ = fresh();
    // Magic, deflate, no flags, no time, the level's hint, Unix.
    const char header[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, char(level >= 9 ? 2 : level == 1 ? 4 : 0), 3};
    header_ = std::string(header, sizeof header);
  }

  bool write(const void* data, std::size_t length, std::string& error) override {
    if (!started(error)) return false;
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
      if (output_.cancelled()) {
        error = std::string(reason::kCancelled);
        return false;
      }
      const std::size_t n = std::min(length, kDeflateBlock - next_->in.size());
      next_->in.append(p, n);
      p += n;
      length -= n;
      if (next_->in.size() == kDeflateBlock && !submit(false, error)) return false;
    }
    return true;
  }

  bool finish(std::string& error) override {
    if (!started(error) || !submit(true, error) || !blocks_.drain(error)) return false;
    char trailer[8];
    for (int i = 0; i < 4; ++i) {
      trailer[i] = char((crc_ >> (8 * i)) & 0xff);
      trailer[4 + i] = char((size_ >> (8 * i)) & 0xff);
    }
    return output_.write(std::string_view(trailer, sizeof trailer), error);
  }

 private:
  std::unique_ptr<Block> fresh() {
    auto b = std::make_unique<Block>();
    b->in.reserve(kDeflateBlock);
    b->written = [this](Block& done, std::uint64_t, std::string&) {
      crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, done.crc, z_off_t(done.in.size())));
      size_ += done.in.size();
      return true;
    };
    return b;
  }

  bool started(std::string& error) {
    if (header_.empty()) return true;
    const bool ok = output_.write(header_, error);
    header_.clear();
    return ok;
  }

  bool submit(bool last, std::string& error) {
    std::unique_ptr<Block> b = std::move(next_);
    b->last = last;
    b->dictionary = tail_;
    keepTail(tail_, b->in);
    next_ = fresh();
    return blocks_.push(std::move(b), error);
  }

  Output& output_;
  OrderedBlocks blocks_;
  std::unique_ptr<Block> next_;
  std::string tail_;    // the last 32 KiB given
  std::string header_;  // until written
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

// bzip2 as independent streams of one bzip2 block each, compressed on the workers: bzip2,
// bzcat and libarchive read streams one after another as one file.
class Bzip2Stream final : public StreamCompressor {
 public:
  Bzip2Stream(int level, unsigned threads, Output& output)
      : output_(output),
        block_(std::size_t(level) * 100000 - 1000),
        // Two blocks a worker: each is close to a megabyte, and compressing one takes long
        // enough for the next to be read.
        blocks_(
            threads, [level] { return std::make_unique<Bzip2Codec>(level); }, output, 2, block_) {
    next_ = std::make_unique<Block>();
  }

  bool write(const void* data, std::size_t length, std::string& error) override {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
      if (output_.cancelled()) {
        error = std::string(reason::kCancelled);
        return false;
      }
      const std::size_t n = std::min(length, block_ - next_->in.size());
      next_->in.append(p, n);
      p += n;
      length -= n;
      if (next_->in.size() == block_ && !submit(error)) return false;
    }
    return true;
  }

  bool finish(std::string& error) override {
    if ((!next_->in.empty() || !any_) && !submit(error)) return false;
    return blocks_.drain(error);
  }

 private:
  bool submit(std::string& error) {
    any_ = true;
    std::unique_ptr<Block> b = std::move(next_);
    next_ = std::make_unique<Block>();
    return blocks_.push(std::move(b), error);
  }

  Output& output_;
  std::size_t block_;
  OrderedBlocks blocks_;
  std::unique_ptr<Block> next_;
  bool any_ = false;
};

// zstd through libzstd's own workers.
class ZstdStream final : public StreamCompressor {
 public:
  explicit ZstdStream(Output& output) : output_(output), out_(ZSTD_CStreamOutSize(), '\0') {}
  ~ZstdStream() override { ZSTD_freeCCtx(cctx_); }
  ZstdStream(const ZstdStream&) = delete;
  ZstdStream& operator=(const ZstdStream&) = delete;

  bool start(int level, unsigned threads, std::string& error) {
    cctx_ = ZSTD_createCCtx();
    if (!cctx_) {
      error = "out of memory";
      return false;
    }
    if (ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, level)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 1))) {
      error = "the zstd compressor could not be started";
      return false;
    }
    // A libzstd built without threads refuses workers: it then compresses on this thread.
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_nbWorkers, static_cast<int>(threadsFor(threads)));
    // At the fast levels, jobs of 1 MiB rather than libzstd's 8: the last job, compressed
    // after the tar's end while the other workers have nothing to do, then takes a few
    // milliseconds (a tenth off a 100 MB project, for no loss in size). The slow levels keep
    // libzstd's jobs, whose overlap with the one before is worth more there.
    if (level < 10) ZSTD_CCtx_setParameter(cctx_, ZSTD_c_jobSize, 1 << 20);
    return true;
  }

  bool write(const void* data, std::size_t length, std::string& error) override {
    ZSTD_inBuffer in = {data, length, 0};
    while (in.pos < in.size) {
      step(in, ZSTD_e_continue, error);
      if (!error.empty()) return false;
    }
    return true;
  }

  bool finish(std::string& error) override {
    ZSTD_inBuffer in = {nullptr, 0, 0};
    for (;;) {
      const std::size_t left = step(in, ZSTD_e_end, error);
      if (!error.empty()) return false;
      if (left == 0) return true;
    }
  }

 private:
  // One call into libzstd; what it has left to flush (0 with `error` set when it failed).
  std::size_t step(ZSTD_inBuffer& in, ZSTD_EndDirective mode, std::string& error) {
    if (output_.cancelled()) {
      error = std::string(reason::kCancelled);
      return 0;
    }
    ZSTD_outBuffer out = {out_.data(), out_.size(), 0};
    const std::size_t left = ZSTD_compressStream2(cctx_, &out, &in, mode);
    if (ZSTD_isError(left)) {
      error = std::string("the zstd compressor failed: ") + ZSTD_getErrorName(left);
      return 0;
    }
    if (!output_.write(std::string_view(out_.data(), out.pos), error)) return 0;
    return left;
  }

  Output& output_;
  ZSTD_CCtx* cctx_ = nullptr;
  std::string out_;
};

// xz through liblzma's threaded encoder: asked with a timeout, it returns every tenth of a
// second even while all its threads are busy with a block, so a cancel is seen at once; and
// an encoder given up is ended without compressing what it holds.
class XzStream final : public StreamCompressor {
 public:
  explicit XzStream(Output& output) : output_(output) {}
  ~XzStream() override { lzma_end(&stream_); }
  XzStream(const XzStream&) = delete;
  XzStream& operator=(const XzStream&) = delete;

  // As many threads as asked, as long as they need at most a quarter of the memory (each
  // holds about 100 MB at the usual level), as xz -T0 does.
  bool start(int level, unsigned threads, std::string& error) {
    lzma_mt mt{};
    mt.threads = threadsFor(threads);
    mt.timeout = 100;
    mt.preset = static_cast<std::uint32_t>(level);
    mt.check = LZMA_CHECK_CRC64;
    // Blocks of twice the dictionary rather than xz's three times: a project of a hundred
    // megabytes then keeps seven threads busy rather than five, for a fraction of a percent
    // in size.
    lzma_options_lzma preset;
    if (!lzma_lzma_preset(&preset, mt.preset)) mt.block_size = 2 * std::uint64_t(preset.dict_size);
    const std::uint64_t budget = std::max<std::uint64_t>(lzma_physmem() / 4, 256u << 20);
    while (mt.threads > 1 && lzma_stream_encoder_mt_memusage(&mt) > budget) --mt.threads;
    const lzma_ret ret = lzma_stream_encoder_mt(&stream_, &mt);
    if (ret == LZMA_OK) return true;
    error = ret == LZMA_MEM_ERROR ? "out of memory" : "the xz compressor could not be started";
    return false;
  }

  bool write(const void* data, std::size_t length, std::string& error) override {
    stream_.next_in = static_cast<const std::uint8_t*>(data);
    stream_.avail_in = length;
    while (stream_.avail_in > 0) {
      if (!step(LZMA_RUN, error)) return false;
    }
    return true;
  }

  bool finish(std::string& error) override {
    for (lzma_ret ret = LZMA_OK; ret != LZMA_STREAM_END;) {
      if (!step(LZMA_FINISH, error, &ret)) return false;
    }
    return true;
  }

 private:
  bool step(lzma_action action, std::string& error, lzma_ret* result = nullptr) {
    if (output_.cancelled()) {
      error = std::string(reason::kCancelled);
      return false;
    }
    stream_.next_out = out_;
    stream_.avail_out = sizeof out_;
    const lzma_ret ret = lzma_code(&stream_, action);
    if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
      error = ret == LZMA_MEM_ERROR ? "out of memory" : "the xz compressor failed";
      return false;
    }
    const std::size_t produced = sizeof out_ - stream_.avail_out;
    if (!output_.write(std::string_view(reinterpret_cast<const char*>(out_), produced), error)) return false;
    if (result) *result = ret;
    return true;
  }

  Output& output_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::uint8_t out_[1 << 16];
};

// A plain .tar: the stream as it is (the output gathers it into large writes).
class PlainStream final : public StreamCompressor {
 public:
  explicit PlainStream(Output& output) : output_(output) {}

  bool write(const void* data, std::size_t length, std::string& error) override {
    if (output_.cancelled()) {
      error = std::string(reason::kCancelled);
      return false;
    }
    return output_.write(std::string_view(static_cast<const char*>(data), length), error);
  }

  bool finish(std::string&) override { return true; }

 private:
  Output& output_;
};

std::unique_ptr<StreamCompressor> compressorOf(ArchiveFormat format, int level, unsigned threads, Output& output,
                                               std::string& error) {
  switch (format) {
    case ArchiveFormat::Tar:
      return std::make_unique<PlainStream>(output);
    case ArchiveFormat::TarGz:
      return std::make_unique<GzipStream>(level, threads, output);
    case ArchiveFormat::TarBz2:
      return std::make_unique<Bzip2Stream>(level, threads, output);
    case ArchiveFormat::TarZst: {
      auto zstd = std::make_unique<ZstdStream>(output);
      if (!zstd->start(level, threads, error)) return nullptr;
      return zstd;
    }
    case ArchiveFormat::TarXz: {
      auto xz = std::make_unique<XzStream>(output);
      if (!xz->start(level, threads, error)) return nullptr;
      return xz;
    }
    case ArchiveFormat::Zip:
      break;
  }
  error = "a zip is no compressed stream";
  return nullptr;
}

// The stream handed to a compressor on a thread of its own, in 1 MiB pieces, so that the
// thread that reads the sources and makes the tar never waits for the compressor's own work
// (zstd's and xz's input and output, the blocks' writes) unless it is a few pieces ahead.
class Pipelined final : public StreamCompressor {
 public:
  Pipelined(std::unique_ptr<StreamCompressor> inner, Output& output)
      : inner_(std::move(inner)), output_(output), thread_([this] { feed(); }) {
    next_.reserve(kPiece);
  }
  ~Pipelined() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      pieces_.clear();
    }
    changed_.notify_all();
    thread_.join();
  }
  Pipelined(const Pipelined&) = delete;
  Pipelined& operator=(const Pipelined&) = delete;

  bool write(const void* data, std::size_t length, std::string& error) override {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
      const std::size_t n = std::min(length, kPiece - next_.size());
      next_.append(p, n);
      p += n;
      length -= n;
      if (next_.size() == kPiece && !hand(error)) return false;
    }
    return true;
  }

  // The last piece, then the compressor's end on this thread once its own has caught up.
  bool finish(std::string& error) override {
    if (!hand(error) || !wait(0, error)) return false;
    return inner_->finish(error);
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  static constexpr std::size_t kQueued = 4;

  bool hand(std::string& error) {
    if (!wait(kQueued, error)) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pieces_.push_back(std::move(next_));
    }
    changed_.notify_all();
    next_ = std::string();
    next_.reserve(kPiece);
    return true;
  }

  // Waits until at most `most` pieces are queued or being compressed.
  bool wait(std::size_t most, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!failure_.empty()) {
        error = failure_;
        return false;
      }
      if (pieces_.size() + busy_ <= most) return true;
      if (output_.cancelled()) {
        error = std::string(reason::kCancelled);
        return false;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  void feed() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !pieces_.empty(); });
      if (stop_) return;
      std::string piece = std::move(pieces_.front());
      pieces_.pop_front();
      busy_ = 1;
      lock.unlock();
      std::string why;
      const bool ok = inner_->write(piece.data(), piece.size(), why);
      lock.lock();
      busy_ = 0;
      if (!ok && failure_.empty()) failure_ = why;
      changed_.notify_all();
      if (!ok) return;
    }
  }

  std::unique_ptr<StreamCompressor> inner_;
  Output& output_;
  std::string next_;  // being filled
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  std::size_t busy_ = 0;
  std::string failure_;  // why the compressor stopped
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

void keepTail(std::string& tail, std::string_view in) {
  if (in.size() >= kDictionary) {
    tail.assign(in.substr(in.size() - kDictionary));
    return;
  }
  tail.append(in);
  if (tail.size() > kDictionary) tail.erase(0, tail.size() - kDictionary);
}

CodecMaker deflateBlocks(int level) {
  return [level] { return std::make_unique<DeflateCodec>(level); };
}

std::unique_ptr<StreamCompressor> makeStreamCompressor(ArchiveFormat format, int level, unsigned threads,
                                                       Output& output, std::string& error) {
  std::unique_ptr<StreamCompressor> compressor = compressorOf(format, level, threads, output, error);
  if (!compressor || threadsFor(threads) == 1) return compressor;
  return std::make_unique<Pipelined>(std::move(compressor), output);
}

}  // namespace copier::compress
