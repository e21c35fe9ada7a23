// Property-list values, their arena, and the entry points that read a file or a string:
// decide the encoding and the format, hand the text to the right parser, and turn a
// syntax error into one system-log entry.
#include "plist/PropertyList.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "plist/PlistDocument.h"

namespace plist {

// ---- values ----

namespace {

const PlistValue* pairsOf(const PlistValue& dict) noexcept {
  return static_cast<const PlistValue*>(PlistArena::body(dict));
}

}  // namespace

std::span<const std::uint8_t> PlistValue::data() const noexcept {
  if (kind_ != Kind::Data) return {};
  return {static_cast<const std::uint8_t*>(body_), size_};
}

const PlistValue& PlistValue::at(std::size_t i) const noexcept {
  if (kind_ != Kind::Array || i >= size_) return PlistArena::empty();
  return static_cast<const PlistValue*>(body_)[i];
}

std::string_view PlistValue::keyAt(std::size_t i) const noexcept {
  if (kind_ != Kind::Dictionary || i >= size_) return {};
  return pairsOf(*this)[2 * i].string();
}

const PlistValue& PlistValue::valueAt(std::size_t i) const noexcept {
  if (kind_ != Kind::Dictionary || i >= size_) return PlistArena::empty();
  return pairsOf(*this)[2 * i + 1];
}

// Most keys differ from the one looked for in their length or first byte, so their bytes are
// seldom compared.
inline bool PlistValue::isKey(std::string_view key) const noexcept {
  if (size_ != key.size() || kind_ != Kind::String) return false;
  if (key.empty()) return true;
  const char* bytes = static_cast<const char*>(body_);
  return bytes[0] == key[0] && std::memcmp(bytes, key.data(), key.size()) == 0;
}

const PlistValue* PlistValue::find(std::string_view key) const noexcept {
  if (kind_ != Kind::Dictionary) return nullptr;
  const PlistValue* pairs = pairsOf(*this);
  if (size_ <= kLinearLimit) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (pairs[2 * i].isKey(key)) return &pairs[2 * i + 1];
    }
    return nullptr;
  }
  const auto* slots = reinterpret_cast<const IndexSlot*>(pairs + 2 * std::size_t(size_));
  const std::size_t mask = indexCapacity(size_) - 1;
  const std::uint64_t hash = hashKey(key);
  const std::uint32_t tag = hashTag(hash);
  for (std::size_t pos = hash & mask;; pos = (pos + 1) & mask) {
    const IndexSlot slot = slots[pos];
    if (slot.entry == 0) return nullptr;
    if (slot.tag != tag) continue;
    const PlistValue* entry = pairs + 2 * std::size_t(slot.entry - 1);
    // An empty key's bytes may be a null pointer, which memcmp must not be given.
    if (entry->size_ == key.size() && (key.empty() || std::memcmp(entry->body_, key.data(), key.size()) == 0)) {
      return entry + 1;
    }
  }
}

void PlistValue::find(std::span<const std::string_view> keys, std::span<const PlistValue*> found) const noexcept {
  for (std::size_t j = 0; j < keys.size(); ++j) found[j] = nullptr;
  if (kind_ != Kind::Dictionary) return;
  constexpr std::size_t kMostKeys = 16, kLengths = 32, kNone = 0xFF;
  if (size_ > kLinearLimit || keys.size() > kMostKeys) {
    for (std::size_t j = 0; j < keys.size(); ++j) found[j] = find(keys[j]);
    return;
  }
  // The keys by their length (every length from 32 on shares the last list), so that an entry
  // is compared only with the keys of its own length.
  std::uint8_t first[kLengths + 1];
  std::uint8_t next[kMostKeys];
  std::memset(first, kNone, sizeof first);
  for (std::size_t j = keys.size(); j-- > 0;) {
    const std::size_t length = std::min(keys[j].size(), kLengths);
    next[j] = first[length];
    first[length] = static_cast<std::uint8_t>(j);
  }
  const PlistValue* pairs = pairsOf(*this);
  for (std::size_t i = 0; i < size_; ++i) {
    const PlistValue& key = pairs[2 * i];
    for (std::size_t j = first[std::min<std::size_t>(key.size_, kLengths)]; j != kNone; j = next[j]) {
      if (!found[j] && key.isKey(keys[j])) {
        found[j] = &pairs[2 * i + 1];
        break;
      }
    }
  }
}

std::span<const PlistValue> PlistValue::repeatedKeys() const noexcept {
  if (kind_ != Kind::Dictionary || !(flags_ & kRepeatedKeys)) return {};
  const auto* end = reinterpret_cast<const char*>(pairsOf(*this) + 2 * std::size_t(size_));
  if (size_ > kLinearLimit) end += indexCapacity(size_) * sizeof(IndexSlot);
  std::uint64_t count;
  std::memcpy(&count, end, sizeof count);
  return {reinterpret_cast<const PlistValue*>(end + sizeof count), static_cast<std::size_t>(count)};
}

// ---- arena ----

void BlockFree::operator()(void* p) const noexcept {
  if (mapped) {
    ::munmap(p, mapped);
  } else {
    std::free(p);
  }
}

std::pair<void*, BlockFree> allocateRaw(std::size_t bytes) {
  constexpr std::size_t kHuge = kHugeBlockBytes;
  if (bytes >= kHuge) {
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* raw = ::mmap(nullptr, rounded + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<char*>(raw);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base);
    char* start = base + ((kHuge - at % kHuge) % kHuge);
    if (start > base) ::munmap(base, static_cast<std::size_t>(start - base));
    char* tail = start + rounded;
    if (base + rounded + kHuge > tail) {
      ::munmap(tail, static_cast<std::size_t>(base + rounded + kHuge - tail));
    }
#ifdef MADV_HUGEPAGE
    ::madvise(start, rounded, MADV_HUGEPAGE);
#endif
    return {start, BlockFree{rounded}};
  }
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return {p, BlockFree{0}};
}

// ---- page fill ----

namespace {

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on; older systems refuse it with EINVAL
#endif

constexpr std::size_t kFillChunk = kHugeBlockBytes;

// Brings in the pages of [p, p + bytes) as a write would, without writing; false where the
// system cannot.
bool populate(char* p, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  return ::madvise(p, bytes, MADV_POPULATE_WRITE) == 0;
#else
  (void)p;
  (void)bytes;
  return false;
#endif
}

}  // namespace

struct PageFill::State {
  char* start = nullptr;
  std::size_t bytes = 0, window = 0;
  std::atomic<std::size_t> nextChunk{0};
  std::atomic<std::size_t> filledEnd{0};  // the end of the furthest chunk brought in
  std::size_t published = 0;              // the owner's last reach, in chunks (owner's thread only)
  std::mutex lock;
  std::condition_variable moved;
  std::size_t reach = 0;  // under lock
  bool stopping = false;  // under lock
  std::vector<std::thread> threads;

  void run() noexcept {
    for (;;) {
      const std::size_t begin = nextChunk.fetch_add(1, std::memory_order_relaxed) * kFillChunk;
      if (begin >= bytes) return;
      {
        std::unique_lock<std::mutex> held(lock);
        moved.wait(held, [&] { return stopping || begin < reach + window; });
        if (stopping) return;
      }
      const std::size_t end = std::min(bytes, begin + kFillChunk);
      if (!populate(start + begin, end - begin)) {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
        moved.notify_all();
        return;
      }
      std::size_t seen = filledEnd.load(std::memory_order_relaxed);
      while (seen < end && !filledEnd.compare_exchange_weak(seen, end, std::memory_order_relaxed)) {
      }
    }
  }

  void join() noexcept {
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
};

PageFill::PageFill(char* start, std::size_t bytes, unsigned threads, std::size_t window)
    : state_(std::make_unique<State>()) {
  state_->start = start;
  state_->bytes = bytes;
  state_->window = window;
  if (!available()) return;
  // Too few threads only make the fill slower: a thread the system will not start is left out.
  for (unsigned i = 0; i < threads; ++i) {
    try {
      state_->threads.emplace_back([state = state_.get()] { state->run(); });
    } catch (...) {
      break;
    }
  }
}

PageFill::~PageFill() {
  {
    std::lock_guard<std::mutex> held(state_->lock);
    state_->stopping = true;
  }
  state_->moved.notify_all();
  state_->join();
}

void PageFill::reached(std::size_t offset) noexcept {
  // Told once a chunk, so that the owner's writes seldom take the lock.
  if (offset / kFillChunk == state_->published) return;
  state_->published = offset / kFillChunk;
  {
    std::lock_guard<std::mutex> held(state_->lock);
    state_->reach = offset;
  }
  state_->moved.notify_all();
}

void PageFill::stop(std::size_t offset) noexcept {
  {
    std::lock_guard<std::mutex> held(state_->lock);
    state_->stopping = true;
  }
  state_->moved.notify_all();
  state_->join();
  const std::size_t bytes = state_->bytes;
  const std::size_t from =
      offset >= bytes ? bytes : std::min(bytes, (offset + kFillChunk - 1) / kFillChunk * kFillChunk);
  const std::size_t filled = state_->filledEnd.load(std::memory_order_relaxed);
  if (filled > from) ::madvise(state_->start + from, filled - from, MADV_DONTNEED);
}

void PageFill::finish() noexcept { state_->join(); }

bool PageFill::available() noexcept {
  static const bool works = [] {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool ok = populate(static_cast<char*>(p), page);
    ::munmap(p, page);
    return ok;
  }();
  return works;
}

const PlistValue& PlistArena::empty() noexcept {
  static const PlistValue value = make(PlistValue::Kind::String, 0, nullptr);
  return value;
}

void* PlistArena::allocateSlow(std::size_t bytes, std::size_t align) {
  // A large block gets an allocation of its own, so the current chunk's rest is not wasted.
  if (bytes > chunk_ / 4) {
    // malloc aligns to 16 bytes; a stricter alignment takes a little more room.
    const std::size_t extra = align > 16 ? align - 1 : 0;
    blocks_.push_back(allocateBlock<std::byte>(bytes + extra));
    std::byte* p = blocks_.back().get();
    return p + (align - reinterpret_cast<std::uintptr_t>(p) % align) % align;
  }
  blocks_.push_back(allocateBlock<std::byte>(chunk_));
  next_ = blocks_.back().get();
  left_ = chunk_;
  if (chunk_ < 4 * 1024 * 1024) chunk_ *= 2;
  // The chunk holds at least four times `bytes`, so there is room to align within it.
  const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  std::byte* p = next_ + pad;
  next_ = p + bytes;
  left_ -= pad + bytes;
  return p;
}

PlistValue PlistArena::makeArray(const PlistValue* items, std::size_t size) {
  if (size == 0) return make(PlistValue::Kind::Array, 0, nullptr);
  void* p = allocate(size * sizeof(PlistValue));
  std::memcpy(p, items, size * sizeof(PlistValue));
  return make(PlistValue::Kind::Array, size, p);
}

namespace {

// Key equality with the cheap tests first: most keys of a small dictionary differ in length
// or in their first byte.
inline bool sameKey(const PlistValue& a, std::string_view b) noexcept {
  const std::string_view k = a.string();
  return k.size() == b.size() && (k.empty() || (k[0] == b[0] && std::memcmp(k.data(), b.data(), k.size()) == 0));
}

// Fills the hash index `slots` (indexCapacity(size) of them) for `size` distinct keys.
void buildIndex(const PlistValue* pairs, std::size_t size, IndexSlot* slots) {
  const std::size_t capacity = indexCapacity(size);
  std::memset(static_cast<void*>(slots), 0, capacity * sizeof(IndexSlot));
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t hash = hashKey(pairs[2 * i].string());
    std::size_t pos = hash & mask;
    while (slots[pos].entry != 0) pos = (pos + 1) & mask;
    slots[pos] = {static_cast<std::uint32_t>(i + 1), hashTag(hash)};
  }
}

}  // namespace

void PlistArena::appendRepeatedKeys(PlistValue& dict, const std::vector<std::uint32_t>& entries) noexcept {
  auto* pairs = static_cast<PlistValue*>(const_cast<void*>(dict.body_));
  auto* end = reinterpret_cast<char*>(pairs + 2 * std::size_t(dict.size_));
  if (dict.size_ > kLinearLimit) end += indexCapacity(dict.size_) * sizeof(IndexSlot);
  const std::uint64_t count = entries.size();
  std::memcpy(end, &count, sizeof count);
  auto* keys = reinterpret_cast<PlistValue*>(end + sizeof count);
  for (std::size_t k = 0; k < entries.size(); ++k) keys[k] = pairs[2 * std::size_t(entries[k])];
  dict.flags_ |= kRepeatedKeys;
}

PlistValue PlistArena::makeDictionary(PlistValue* pairs, std::size_t size) {
  using Kind = PlistValue::Kind;
  if (size == 0) return make(Kind::Dictionary, 0, nullptr);
  if (size <= kLinearLimit) {
    std::size_t kept = 0;
    unsigned repeated = 0;  // bit j: entry j's key was given again
    for (std::size_t i = 0; i < size; ++i) {
      const std::string_view key = pairs[2 * i].string();
      std::size_t j = 0;
      while (j < kept && !sameKey(pairs[2 * j], key)) ++j;
      if (j < kept) {
        pairs[2 * j + 1] = pairs[2 * i + 1];
        repeated |= 1u << j;
      } else {
        pairs[2 * kept] = pairs[2 * i];
        pairs[2 * kept + 1] = pairs[2 * i + 1];
        ++kept;
      }
    }
    const std::size_t repeats = static_cast<std::size_t>(std::popcount(repeated));
    const std::size_t tail = repeats ? sizeof(std::uint64_t) + repeats * sizeof(PlistValue) : 0;
    auto* p = static_cast<PlistValue*>(allocate(2 * kept * sizeof(PlistValue) + tail));
    std::memcpy(static_cast<void*>(p), pairs, 2 * kept * sizeof(PlistValue));
    PlistValue dict = make(Kind::Dictionary, kept, p);
    if (repeats) {
      std::vector<std::uint32_t> entries;
      for (std::uint32_t j = 0; j < kept; ++j) {
        if (repeated & (1u << j)) entries.push_back(j);
      }
      appendRepeatedKeys(dict, entries);
    }
    return dict;
  }

  // Copy the entries in, dropping repeated keys through the index as it is built.
  const std::size_t capacity = indexCapacity(size);
  // Aligned so that no key/value pair straddles two cache lines: a lookup then costs one
  // line of the index, one of the pairs and the key's bytes.
  auto* out = static_cast<PlistValue*>(allocate(2 * size * sizeof(PlistValue) + capacity * sizeof(IndexSlot), 64));
  auto* slots = reinterpret_cast<IndexSlot*>(out + 2 * size);
  std::memset(static_cast<void*>(slots), 0, capacity * sizeof(IndexSlot));
  const std::size_t mask = capacity - 1;
  // The index of a big dictionary is far larger than a cache: hash every key first, then
  // fetch each key's slot a few entries ahead of its insertion.
  std::vector<std::uint64_t> hashes(size);
  for (std::size_t i = 0; i < size; ++i) hashes[i] = hashKey(pairs[2 * i].string());
  constexpr std::size_t kAhead = 16;
  std::size_t kept = 0;
  std::vector<std::uint32_t> repeated;  // the entries whose keys were given again
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kAhead < size) __builtin_prefetch(slots + (hashes[i + kAhead] & mask), 1);
    const std::string_view key = pairs[2 * i].string();
    const std::uint32_t tag = hashTag(hashes[i]);
    for (std::size_t pos = hashes[i] & mask;; pos = (pos + 1) & mask) {
      const IndexSlot slot = slots[pos];
      if (slot.entry == 0) {
        std::memcpy(static_cast<void*>(out + 2 * kept), pairs + 2 * i, 2 * sizeof(PlistValue));
        slots[pos] = {static_cast<std::uint32_t>(++kept), tag};
        break;
      }
      if (slot.tag == tag && out[2 * (slot.entry - 1)].string() == key) {
        out[2 * (slot.entry - 1) + 1] = pairs[2 * i + 1];
        repeated.push_back(slot.entry - 1);
        break;
      }
    }
  }
  // With repeated keys the index must sit right after the fewer entries, sized for them.
  if (kept < size && kept > kLinearLimit) {
    buildIndex(out, kept, reinterpret_cast<IndexSlot*>(out + 2 * kept));
  }
  PlistValue dict = make(Kind::Dictionary, kept, out);
  if (!repeated.empty()) {
    // The list fits in what the dropped entries leave free: each took two values and at
    // least one slot of the index.
    std::sort(repeated.begin(), repeated.end());
    repeated.erase(std::unique(repeated.begin(), repeated.end()), repeated.end());
    appendRepeatedKeys(dict, repeated);
  }
  return dict;
}

// ---- reading ----

namespace {

Block<char> newText(std::size_t size) {
  Block<char> text = allocateBlock<char>(size + kTextPadding);
  std::memset(text.get() + size, 0, kTextPadding);
  return text;
}

// UTF-16 with a byte-order mark, converted to UTF-8; unpaired surrogates become U+FFFD.
void convertUtf16(PlistDocument& doc, const char* bytes, std::size_t size, bool bigEndian) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes) + 2;
  const std::size_t units = (size - 2) / 2;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return bigEndian ? (p[2 * i] << 8) | p[2 * i + 1] : p[2 * i] | (p[2 * i + 1] << 8);
  };
  // At most 3 UTF-8 bytes per unit (a pair of units makes 4), plus U+FFFD for an odd byte.
  auto text = newText(units * 3 + 3);
  char* out = text.get();
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        out = appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    out = appendUtf8(out, u);
  }
  if ((size - 2) % 2 != 0) out = appendUtf8(out, 0xFFFD);
  doc.textSize = static_cast<std::size_t>(out - text.get());
  std::memset(out, 0, kTextPadding);
  doc.text = std::move(text);
}

bool startsWith(const char* p, const char* end, std::string_view prefix) {
  return static_cast<std::size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

bool looksLikeXml(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  return startsWith(p, end, "<?xml") || startsWith(p, end, "<!DOCTYPE") || startsWith(p, end, "<plist");
}

// 1-based line and column of `offset` in `text`; CR LF, LF and a lone CR each end a line,
// and the column counts characters (UTF-8 lead bytes), not bytes.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  std::size_t column = 1;
  for (std::size_t i = lineStart; i < offset; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return {line, column};
}

// Fills `error` (when given) with the kind and a message that names `path`; returns nullptr.
PlistRef failed(ReadError* error, ReadError::Kind kind, std::string_view path, std::string_view why) {
  if (error) {
    error->kind = kind;
    error->path = path;
    error->reason = why;
    error->line = error->column = 0;
  }
  return nullptr;
}

// Parses the document's text (already owned by it) and returns its top value, or nullptr on a
// syntax error: described in `readError` when it is given, logged otherwise. `noValue` is set
// when the text holds no value at all (nothing but white space and comments).
PlistRef parseDocument(std::shared_ptr<PlistDocument> doc, std::string_view nameForLog, ReadError* readError = nullptr,
                       bool* noValue = nullptr, bool copyStrings = false, bool parallel = false) {
  const char* begin = doc->text.get();
  const char* end = begin + doc->textSize;

  if (doc->textSize >= 2) {
    const auto b0 = static_cast<unsigned char>(begin[0]);
    const auto b1 = static_cast<unsigned char>(begin[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
      Block<char> utf16 = std::move(doc->text);
      convertUtf16(*doc, utf16.get(), doc->textSize, b0 == 0xFE);
      utf16.reset();
      begin = doc->text.get();
      end = begin + doc->textSize;
    }
  }
  if (startsWith(begin, end, "\xEF\xBB\xBF")) begin += 3;

  PlistSyntaxError error;
  bool ok;
  if (static_cast<std::size_t>(end - begin) > std::numeric_limits<std::uint32_t>::max()) {
    // Sizes are kept in 32 bits; no project file comes near this.
    error.message = "expected a property list smaller than 4 GB";
    ok = false;
  } else if (startsWith(begin, end, "bplist00") || looksLikeXml(begin, end)) {
    ok = parseWithLibplist(begin, static_cast<std::size_t>(end - begin), doc->arena, doc->root, error);
    // Every string was copied into the arena; the text is no longer needed.
    if (ok) {
      doc->text.reset();
      doc->textSize = 0;
    }
  } else {
    TextOptions options;
    options.copyStrings = copyStrings;
    options.releaseText = copyStrings && doc->text.get_deleter().mapped != 0;
    options.parallel = parallel && !copyStrings;
    ok = parseOpenStepText(begin, end, doc->arena, doc->root, error, noValue, options);
    // Every string was copied into the arena; the text is no longer needed.
    if (ok && copyStrings) {
      doc->text.reset();
      doc->textSize = 0;
    }
  }
  if (!ok) {
    const auto [line, column] =
        error.line != 0 ? std::pair(error.line, error.column)
                        : lineAndColumn(std::string_view(begin, static_cast<std::size_t>(end - begin)), error.offset);
    if (readError) {
      failed(readError, ReadError::Kind::Syntax, nameForLog, error.message);
      readError->line = static_cast<int>(line);
      readError->column = static_cast<int>(column);
      return nullptr;
    }
    platform::NSLog(std::string_view(std::string(nameForLog) + ":" + std::to_string(line) + ":" +
                                     std::to_string(column) + ": " + error.message));
    return nullptr;
  }
  PlistValue* root = &doc->root;
  return PlistRef(std::move(doc), root);
}

// What a read accepts: project files must be regular files; a dump of any property list
// (--json) may also read a pipe, as in `--json /dev/stdin`.
enum class Accept { RegularFiles, RegularFilesAndPipes };

// Errors of our own beside errno's, for what is refused before a byte is read.
constexpr int kNotRegular = -1;
constexpr int kTooLarge = -2;

// Opens `path` for reading without blocking (a FIFO or a device never holds the open) and
// checks what it is; the descriptor, or -1 with the reason in `why`.
int openChecked(const std::string& path, Accept accept, struct stat& st, int& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = errno;
    return -1;
  }
  why = 0;
  if (::fstat(fd, &st) != 0) {
    why = errno;
  } else if (S_ISDIR(st.st_mode)) {
    why = EISDIR;
  } else if (!S_ISREG(st.st_mode) && !(accept == Accept::RegularFilesAndPipes && S_ISFIFO(st.st_mode))) {
    why = kNotRegular;
  } else if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxPropertyListBytes) {
    why = kTooLarge;
  }
  // A pipe is read as a stream, waiting for its writer.
  if (why == 0 && S_ISFIFO(st.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) why = errno;
  }
  if (why != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole file in one buffer the document owns; 0, or why it cannot be read (an errno,
// EISDIR for a folder, or kNotRegular or kTooLarge).
int readFile(int fd, const struct stat& st, PlistDocument& doc) {
  // The size is a hint: a file that grows or a pipe is read to its end all the same, up to
  // the bound.
  std::size_t capacity = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  auto text = newText(capacity);
  std::size_t size = 0;
  for (;;) {
    if (size > kMaxPropertyListBytes) {
      ::close(fd);
      return kTooLarge;
    }
    if (size == capacity) {
      const std::size_t bigger = capacity * 2;
      auto grown = newText(bigger);
      std::memcpy(grown.get(), text.get(), size);
      text = std::move(grown);
      capacity = bigger;
    }
    const ssize_t n = ::read(fd, text.get() + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int why = errno;
      ::close(fd);
      return why;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::memset(text.get() + size, 0, kTextPadding);
  doc.text = std::move(text);
  doc.textSize = size;
  return 0;
}

int readFile(const std::string& path, PlistDocument& doc) {
  struct stat st {};
  int why = 0;
  const int fd = openChecked(path, Accept::RegularFiles, st, why);
  return fd < 0 ? why : readFile(fd, st, doc);
}

// Maps the regular file `fd` of `size` bytes read-only into the document, followed by NUL
// bytes: the rest of its last page reads as zeroes, and one page of zeroes follows. False when
// it cannot be mapped; the caller reads it instead. The pages are not brought in up front:
// the pieces of a large table, read side by side, each fault in their own part.
bool mapFile(int fd, std::size_t size, PlistDocument& doc) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t span = (size + page - 1) / page * page + page;
  void* area = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  if (::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    ::munmap(area, span);
    return false;
  }
  doc.text = Block<char>(static_cast<char*>(area), BlockFree{span});
  doc.textSize = size;
  return true;
}

// Below this size reading the file costs less than mapping it.
constexpr std::size_t kMapAtLeast = 256 * 1024;

int mapOrReadFile(const std::string& path, PlistDocument& doc) {
  struct stat st {};
  int why = 0;
  const int fd = openChecked(path, Accept::RegularFilesAndPipes, st, why);
  if (fd < 0) return why;
  if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) >= kMapAtLeast &&
      mapFile(fd, static_cast<std::size_t>(st.st_size), doc)) {
    ::close(fd);
    return 0;
  }
  return readFile(fd, st, doc);
}

// Running out of memory is reported like a syntax error, so nothing throws out of the reader.
PlistRef outOfMemory(std::string_view nameForLog, ReadError* error) {
  constexpr std::string_view kWhy = "not enough memory to read the property list";
  if (error) return failed(error, ReadError::Kind::Other, nameForLog, kWhy);
  platform::NSLog(std::string_view(std::string(nameForLog) + ": " + std::string(kWhy)));
  return nullptr;
}

// Why a file could not be read, from the errno of its open or read.
PlistRef unreadable(ReadError* error, const std::string& path, int why) {
  using Kind = ReadError::Kind;
  switch (why) {
    case ENOENT:
    case ENOTDIR:
      return failed(error, Kind::NotFound, path, "not found");
    case EACCES:
    case EPERM:
      return failed(error, Kind::PermissionDenied, path, "permission denied");
    case EISDIR:
      return failed(error, Kind::IsFolder, path, "is a folder");
    case kNotRegular:
      return failed(error, Kind::Other, path, "is not a regular file (a device, pipe or socket); nothing was read");
    case kTooLarge:
      return failed(error, Kind::Other, path, "is larger than the 1 GB a property list may be");
    default:
      return failed(error, Kind::Other, path, std::string("cannot be read: ") + std::strerror(why));
  }
}

enum class Reading { Copy, Map };

// The top value of the file at `path`; nullptr when it cannot be read or parsed, described in
// `error` when given (a syntax error is logged otherwise).
PlistRef readValue(const std::string& path, Reading how, ReadError* error, bool* noValue) {
  try {
    auto doc = std::make_shared<PlistDocument>();
    if (const int why = how == Reading::Map ? mapOrReadFile(path, *doc) : readFile(path, *doc)) {
      return unreadable(error, path, why);
    }
    // A big document read into memory of its own stays open: its strings are copied next to
    // its other values, where the walk of its objects finds them together, and the text goes
    // back to the system as the parse reads past it. A small one keeps its strings in its text
    // (all of it fits in a cache anyway), and a mapped one is dropped at once.
    const bool copy = how == Reading::Copy && doc->text.get_deleter().mapped != 0;
    // A mapped document is read to be written out (--json): its objects are read on several
    // threads.
    return parseDocument(std::move(doc), path, error, noValue, copy, how == Reading::Map);
  } catch (const std::bad_alloc&) {
    return outOfMemory(path, error);
  }
}

const char* kindName(const PlistValue& value) {
  switch (value.kind()) {
    case PlistValue::Kind::String:
      return "a string";
    case PlistValue::Kind::Array:
      return "an array";
    case PlistValue::Kind::Dictionary:
      return "a dictionary";
    case PlistValue::Kind::Data:
      return "data";
  }
  return "a value";
}

}  // namespace

std::string ReadError::message() const {
  if (kind == Kind::None) return {};
  if (kind != Kind::Syntax) return path + ": " + reason;
  return path + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

PlistRef propertyListWithContentsOfFile(const std::string& path) {
  return readValue(path, Reading::Copy, nullptr, nullptr);
}

PlistRef propertyListWithContentsOfFile(const std::string& path, ReadError* error) {
  ReadError scratch;
  return readValue(path, Reading::Copy, error ? error : &scratch, nullptr);
}

PlistRef propertyListMappingFile(const std::string& path, ReadError* error) {
  return readValue(path, Reading::Map, error, nullptr);
}

PlistRef dictionaryWithContentsOfFile(const std::string& path) {
  PlistRef value = propertyListWithContentsOfFile(path);
  return value && value->isDictionary() ? value : nullptr;
}

PlistRef dictionaryWithContentsOfFile(const std::string& path, ReadError* error) {
  ReadError scratch;
  if (!error) error = &scratch;
  bool noValue = false;
  PlistRef value = readValue(path, Reading::Copy, error, &noValue);
  if (!value) return nullptr;
  if (noValue) return failed(error, ReadError::Kind::Empty, path, "is empty");
  if (!value->isDictionary()) {
    return failed(error, ReadError::Kind::NotDictionary, path,
                  std::string("not a dictionary: its top-level value is ") + kindName(*value));
  }
  return value;
}

PlistRef propertyListFromString(std::string_view text, std::string_view nameForLog) {
  return propertyListFromString(text, nameForLog, false);
}

PlistRef propertyListFromString(std::string_view text, std::string_view nameForLog, bool copyStrings) {
  try {
    auto doc = std::make_shared<PlistDocument>();
    doc->text = newText(text.size());
    if (!text.empty()) std::memcpy(doc->text.get(), text.data(), text.size());
    doc->textSize = text.size();
    return parseDocument(std::move(doc), nameForLog, nullptr, nullptr, copyStrings);
  } catch (const std::bad_alloc&) {
    return outOfMemory(nameForLog, nullptr);
  }
}

}  // namespace plist
