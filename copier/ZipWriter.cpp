// A zip written by Bindle: each file's bytes go in 128 KiB blocks to the workers, which deflate
// them into one stream per entry (each block primed with the 32 KiB before it), and the blocks
// are written in order. An entry's header is written before its bytes and its CRC and sizes
// filled in once they are known, so a big file never waits whole in memory. Unix modes in the
// external attributes, the modification time in an extended-timestamp field, the owner in an
// Info-ZIP Unix field, names flagged UTF-8 when they are, and zip64 fields for a file, an
// offset or a count too large for the classic ones.
#include <unistd.h>
#include <zlib.h>

#include <ctime>
#include <vector>

#include "copier/ArchiveWriter.h"
#include "copier/Reasons.h"

namespace copier {
namespace {

constexpr std::uint32_t kMax32 = 0xffffffffu;
// A deflated file this large may come out past 4 GiB: it gets zip64 sizes from the start.
constexpr std::uint64_t kZip64File = 0xff000000u;

void put16(std::string& s, unsigned v) {
  s.push_back(char(v & 0xff));
  s.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void put64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

bool isUtf8(std::string_view s, bool& ascii) {
  ascii = true;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    if (n > 1) ascii = false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

// The MS-DOS date and time of `seconds`, local time as zip tools read it (1980 at the earliest).
void dosTime(time_t seconds, unsigned& date, unsigned& time) {
  struct tm t = {};
  ::localtime_r(&seconds, &t);
  if (t.tm_year < 80) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  date = unsigned(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  time = unsigned((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

struct ZipEntry {
  std::string name;  // as stored: a folder's ends in "/"
  unsigned flags = 0;
  unsigned method = 0;  // 0 stored, 8 deflated
  unsigned date = 0, time = 0;
  std::uint32_t mtime = 0;
  std::uint32_t mode = 0;  // st_mode
  bool zip64 = false;      // sizes in a zip64 field of the local header
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;        // uncompressed, as promised by the header
  std::uint64_t compressed = 0;  // what was written
  std::uint64_t taken = 0;       // uncompressed bytes written
};

class ZipWriter final : public ArchiveWriter {
 public:
  ZipWriter(int level, unsigned threads, compress::Output& output)
      : output_(output),
        level_(level),
        blocks_(
            std::make_unique<compress::OrderedBlocks>(threads, compress::deflateBlocks(level ? level : 1), output)) {}

  bool header(const ArchiveEntry& e, std::string& error) override {
    auto z = std::make_shared<ZipEntry>();
    z->name = e.type == S_IFDIR ? e.name + "/" : e.name;
    // Flagged UTF-8 when name and target are, and not plain ASCII (which reads the same either way).
    bool asciiName = true, asciiLink = true;
    if (isUtf8(z->name, asciiName) && (!e.link || isUtf8(*e.link, asciiLink)) && !(asciiName && asciiLink)) {
      z->flags |= 1u << 11;
    }
    dosTime(e.mtime.tv_sec, z->date, z->time);
    z->mtime = static_cast<std::uint32_t>(e.mtime.tv_sec);
    z->mode = std::uint32_t(e.type | (e.perm & 07777));
    z->size = e.type == S_IFREG ? e.size : e.type == S_IFLNK ? e.link->size() : 0;
    z->method = e.type == S_IFREG && level_ > 0 && e.size > 0 ? 8 : 0;
    z->zip64 = e.type == S_IFREG && e.size >= kZip64File;
    if (e.type == S_IFLNK) {
      z->crc =
          static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.link->data()), uInt(e.link->size())));
      z->compressed = z->taken = z->size;
    }
    entries_.push_back(z);

    auto local = std::make_unique<compress::Block>();
    local->compress = false;
    local->in = localHeader(*z);
    if (e.link) local->in += *e.link;
    local->written = [z](compress::Block&, std::uint64_t at, std::string&) {
      z->offset = at;
      return true;
    };
    if (e.type == S_IFREG) {
      file_ = z;
      next_ = fresh();
      tail_.clear();
    }
    return blocks_->push(std::move(local), error);
  }

  bool data(const char* bytes, std::size_t length, std::string& error) override {
    while (length > 0) {
      const std::size_t n = std::min(length, compress::kDeflateBlock - next_->in.size());
      next_->in.append(bytes, n);
      bytes += n;
      length -= n;
      if (next_->in.size() == compress::kDeflateBlock && !submit(false, error)) return false;
    }
    return true;
  }

  bool endFile(std::string& error) override {
    // An empty file's header says all there is.
    const bool empty = file_->size == 0 && next_->in.empty();
    const bool ok = empty || submit(true, error);
    file_.reset();
    next_.reset();
    return ok;
  }

  bool close(std::string& error) override {
    if (!blocks_->drain(error)) return false;
    const std::uint64_t start = output_.offset();
    std::string central;
    for (const auto& z : entries_) {
      central += centralHeader(*z);
      if (central.size() >= (1u << 20)) {
        if (!output_.write(central, error)) return false;
        central.clear();
      }
    }
    if (!output_.write(central, error)) return false;
    const std::uint64_t end = output_.offset();
    const std::uint64_t count = entries_.size();
    std::string tail;
    if (count >= 0xffff || start >= kMax32 || end - start >= kMax32) {
      // The zip64 end of the central directory, and where it is.
      put32(tail, 0x06064b50);
      put64(tail, 44);
      put16(tail, (3 << 8) | 45);
      put16(tail, 45);
      put32(tail, 0);
      put32(tail, 0);
      put64(tail, count);
      put64(tail, count);
      put64(tail, end - start);
      put64(tail, start);
      put32(tail, 0x07064b50);
      put32(tail, 0);
      put64(tail, end);
      put32(tail, 1);
    }
    put32(tail, 0x06054b50);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, unsigned(std::min<std::uint64_t>(count, 0xffff)));
    put16(tail, unsigned(std::min<std::uint64_t>(count, 0xffff)));
    put32(tail, std::uint32_t(std::min<std::uint64_t>(end - start, kMax32)));
    put32(tail, std::uint32_t(std::min<std::uint64_t>(start, kMax32)));
    put16(tail, 0);
    return output_.write(tail, error);
  }

  void abandon() override { blocks_.reset(); }

 private:
  std::unique_ptr<compress::Block> fresh() {
    auto b = std::make_unique<compress::Block>();
    b->store = file_->method == 0;
    b->in.reserve(std::min<std::uint64_t>(compress::kDeflateBlock, file_->size));
    return b;
  }

  // The file's next block to the workers; the last one fills in the entry's header.
  bool submit(bool last, std::string& error) {
    std::unique_ptr<compress::Block> b = std::move(next_);
    b->last = last;
    if (!b->store) {
      b->dictionary = tail_;
      compress::keepTail(tail_, b->in);
    }
    std::shared_ptr<ZipEntry> z = file_;
    compress::Output& output = output_;
    b->written = [z, last, &output](compress::Block& done, std::uint64_t, std::string& why) {
      z->crc = static_cast<std::uint32_t>(crc32_combine(z->crc, done.crc, z_off_t(done.in.size())));
      z->taken += done.in.size();
      z->compressed += done.store ? done.in.size() : done.out.size();
      if (!last) return true;
      // What the header promised and what came are one (the caller checks the source).
      std::string sizes;
      put32(sizes, z->crc);
      if (z->zip64) {
        put32(sizes, kMax32);
        put32(sizes, kMax32);
      } else {
        put32(sizes, std::uint32_t(z->compressed));
        put32(sizes, std::uint32_t(z->taken));
      }
      if (!output.writeAt(z->offset + 14, sizes, why)) return false;
      if (z->zip64) {
        std::string big;
        put64(big, z->taken);
        put64(big, z->compressed);
        // After the fixed part, the name and the zip64 field's own tag and size.
        if (!output.writeAt(z->offset + 30 + z->name.size() + 4, big, why)) return false;
      } else if (z->compressed >= kMax32) {
        why = "a file grew past what its entry can hold";
        return false;
      }
      return true;
    };
    if (!last) next_ = fresh();
    return blocks_->push(std::move(b), error);
  }

  static unsigned versionNeeded(const ZipEntry& z, bool zip64) { return zip64 ? 45 : z.method == 8 ? 20 : 10; }

  std::string localHeader(const ZipEntry& z) const {
    std::string s;
    put32(s, 0x04034b50);
    put16(s, versionNeeded(z, z.zip64));
    put16(s, z.flags);
    put16(s, z.method);
    put16(s, z.time);
    put16(s, z.date);
    put32(s, z.crc);
    put32(s, z.zip64 ? kMax32 : std::uint32_t(z.compressed));
    put32(s, z.zip64 ? kMax32 : std::uint32_t(z.size));
    put16(s, unsigned(z.name.size()));
    put16(s, (z.zip64 ? 20 : 0) + 9 + 15);
    s += z.name;
    if (z.zip64) {
      put16(s, 0x0001);
      put16(s, 16);
      put64(s, z.size);
      put64(s, 0);
    }
    owner(s, z);
    return s;
  }

  // The modification time and the owner, in the local and the central header alike.
  static void owner(std::string& s, const ZipEntry& z) {
    put16(s, 0x5455);
    put16(s, 5);
    s.push_back(1);
    put32(s, z.mtime);
    put16(s, 0x7875);
    put16(s, 11);
    s.push_back(1);
    s.push_back(4);
    put32(s, std::uint32_t(::getuid()));
    s.push_back(4);
    put32(s, std::uint32_t(::getgid()));
  }

  static std::string centralHeader(const ZipEntry& z) {
    const bool bigSize = z.zip64 || z.taken >= kMax32 || z.compressed >= kMax32;
    const bool bigOffset = z.offset >= kMax32;
    std::string zip64;
    if (bigSize) {
      put64(zip64, z.taken);
      put64(zip64, z.compressed);
    }
    if (bigOffset) put64(zip64, z.offset);
    std::string s;
    put32(s, 0x02014b50);
    put16(s, (3 << 8) | (zip64.empty() ? 20 : 45));
    put16(s, versionNeeded(z, z.zip64 || !zip64.empty()));
    put16(s, z.flags);
    put16(s, z.method);
    put16(s, z.time);
    put16(s, z.date);
    put32(s, z.crc);
    put32(s, bigSize ? kMax32 : std::uint32_t(z.compressed));
    put32(s, bigSize ? kMax32 : std::uint32_t(z.taken));
    put16(s, unsigned(z.name.size()));
    put16(s, unsigned((zip64.empty() ? 0 : 4 + zip64.size()) + 9 + 15));
    put16(s, 0);  // no comment
    put16(s, 0);  // disk
    put16(s, 0);  // internal attributes
    // The Unix mode above, MS-DOS's folder bit below.
    put32(s, (z.mode << 16) | (S_ISDIR(z.mode) ? 0x10 : 0));
    put32(s, bigOffset ? kMax32 : std::uint32_t(z.offset));
    s += z.name;
    if (!zip64.empty()) {
      put16(s, 0x0001);
      put16(s, unsigned(zip64.size()));
      s += zip64;
    }
    owner(s, z);
    return s;
  }

  compress::Output& output_;
  int level_;
  std::unique_ptr<compress::OrderedBlocks> blocks_;
  std::vector<std::shared_ptr<ZipEntry>> entries_;
  std::shared_ptr<ZipEntry> file_;         // the file being written
  std::unique_ptr<compress::Block> next_;  // its block being filled
  std::string tail_;                       // its last 32 KiB given
};

}  // namespace

std::unique_ptr<ArchiveWriter> makeZipWriter(int level, unsigned threads, compress::Output& output) {
  return std::make_unique<ZipWriter>(level, threads, output);
}

}  // namespace copier
