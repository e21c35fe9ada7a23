// JSON text of property-list values, built once for both destinations: a string, or a fixed
// buffer handed on whenever it fills.
#include "plist/Json.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "plist/PlistDocument.h"

namespace plist {
namespace {

// 1 for the ASCII bytes a JSON string takes as they are.
constexpr std::array<std::uint8_t, 256> makePlain() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = 1;
  t['"'] = 0;
  t['\\'] = 0;
  return t;
}
constexpr std::array<std::uint8_t, 256> kPlain = makePlain();

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when it is ill-formed;
// `consumed` is then the length of its maximal ill-formed prefix (at least 1), which is
// replaced by one U+FFFD.
std::size_t utf8Sequence(const unsigned char* p, const unsigned char* end, std::size_t& consumed) {
  const unsigned char lead = *p;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    consumed = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) break;
    const unsigned char c = p[i];
    if (c < lo || c > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  if (i == need + 1) return need + 1;
  consumed = i;
  return 0;
}

// Appends into a string.
struct StringOut {
  std::string& s;
  void operator+=(char c) { s += c; }
  void operator+=(std::string_view t) { s.append(t); }
  void append(const char* p, std::size_t n) { s.append(p, n); }
  void newline(std::size_t indent) {
    s += '\n';
    s.append(indent, ' ');
  }
  // Room for n more bytes, written at the pointer returned and then kept with commit().
  char* room(std::size_t n) {
    const std::size_t at = s.size();
    s.resize(at + n);
    return s.data() + at;
  }
  void commit(const char* end) { s.resize(static_cast<std::size_t>(end - s.data())); }
  std::size_t roomLimit() const { return s.max_size(); }
};

}  // namespace

namespace {

// The buffers of the parts written on other threads: kept in order per part, then flushed and
// given back for the parts after.
struct Chunk {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

struct ChunkPool {
  std::mutex mutex;
  std::vector<std::unique_ptr<char[]>> free;
  std::size_t capacity = 0;

  std::unique_ptr<char[]> take() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!free.empty()) {
        std::unique_ptr<char[]> bytes = std::move(free.back());
        free.pop_back();
        return bytes;
      }
    }
    return std::unique_ptr<char[]>(new char[capacity]);
  }
  void give(std::unique_ptr<char[]> bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    free.push_back(std::move(bytes));
  }
};

}  // namespace

// Appends into a fixed buffer and hands it to the flush function when it fills; or, for a
// part written on another thread, keeps each full buffer in the part's list.
struct JsonWriter::Buffer {
  Flush flush;
  std::unique_ptr<char[]> bytes;
  std::size_t capacity;
  std::size_t used = 0;
  bool ok = true;
  unsigned threads = 1;  // for the large containers; 1 inside a part
  std::vector<Chunk>* kept = nullptr;
  ChunkPool* pool = nullptr;

  Buffer(Flush f, std::size_t size)
      : flush(std::move(f)), bytes(new char[size < 64 ? 64 : size]), capacity(size < 64 ? 64 : size) {}
  // A part's buffer, its bytes taken from the pool.
  Buffer(std::vector<Chunk>& into, ChunkPool& from)
      : bytes(from.take()), capacity(from.capacity), kept(&into), pool(&from) {}

  void drain() {
    if (kept) {
      if (used > 0) {
        kept->push_back({std::move(bytes), used});
        bytes = pool->take();
      }
      used = 0;
      return;
    }
    if (ok && used > 0) ok = flush(std::string_view(bytes.get(), used));
    used = 0;
  }
  ~Buffer() {
    if (pool && bytes) pool->give(std::move(bytes));
  }
  void operator+=(char c) {
    if (used == capacity) drain();
    bytes[used++] = c;
  }
  void operator+=(std::string_view t) { append(t.data(), t.size()); }
  void append(const char* p, std::size_t n) {
    while (n > capacity - used) {
      const std::size_t part = capacity - used;
      std::memcpy(bytes.get() + used, p, part);
      used = capacity;
      p += part;
      n -= part;
      drain();
    }
    std::memcpy(bytes.get() + used, p, n);
    used += n;
  }
  // Room for n more bytes (n <= capacity), written at the pointer returned and then kept
  // with commit().
  char* room(std::size_t n) {
    if (capacity - used < n) drain();
    return bytes.get() + used;
  }
  void commit(const char* end) { used = static_cast<std::size_t>(end - bytes.get()); }
  std::size_t roomLimit() const { return capacity; }
  void newline(std::size_t indent) {
    if (indent + 1 <= capacity - used) {
      char* p = bytes.get() + used;
      *p = '\n';
      std::memset(p + 1, ' ', indent);
      used += indent + 1;
      return;
    }
    *this += '\n';
    while (indent > 0) {
      if (used == capacity) drain();
      const std::size_t part = std::min(indent, capacity - used);
      std::memset(bytes.get() + used, ' ', part);
      used += part;
      indent -= part;
    }
  }
};

namespace {

// The end of the run of bytes from p that a JSON string takes as they are: eight bytes at a
// time while none of them needs care (a control character, a quote, a backslash or a byte of
// a multi-byte sequence), then byte by byte.
const unsigned char* plainRunEnd(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const std::uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
    const std::uint64_t special =
        (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHigh;
    if (special) break;
    p += 8;
  }
  while (p < end && kPlain[*p]) ++p;
  return p;
}

// Without escapes or bytes above ASCII, as nearly every string of a project file is: one
// check of room, then the bytes copied straight into the buffer. False (nothing written) for
// any other string.
template <class Out>
bool appendPlainString(Out& out, std::string_view s) {
  if (s.size() + 2 > out.roomLimit()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  p = plainRunEnd(p, end);
  if (p < end) return false;
  char* o = out.room(s.size() + 2);
  *o++ = '"';
  if (!s.empty()) std::memcpy(o, s.data(), s.size());
  o += s.size();
  *o++ = '"';
  out.commit(o);
  return true;
}

template <class Out>
void appendString(Out& out, std::string_view s) {
  if (appendPlainString(out, s)) return;
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const auto* run = p;
    p = plainRunEnd(p, end);
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p >= end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t consumed = 0;
      if (const std::size_t n = utf8Sequence(p, end, consumed)) {
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
      } else {
        out += kReplacement;
        p += consumed;
      }
      continue;
    }
    ++p;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
        out.append(escape, sizeof escape);
        break;
      }
    }
  }
  out += '"';
}

template <class Out>
void newline(Out& out, unsigned depth) {
  out.newline(2 * std::size_t(depth));
}

template <class Out>
void appendValue(Out& out, const PlistValue& v, unsigned depth);

// Element i of an array or dictionary of n, with the separator and line before it.
template <class Out>
void appendElement(Out& out, const PlistValue* body, bool dictionary, std::size_t i, unsigned depth) {
  if (i) out += ',';
  newline(out, depth + 1);
  if (dictionary) {
    appendString(out, body[2 * i].string());
    out += ": ";
    appendValue(out, body[2 * i + 1], depth + 1);
  } else {
    appendValue(out, body[i], depth + 1);
  }
}

constexpr std::size_t kParallelElements = 4096;  // the smallest container written in parts
constexpr std::size_t kPartElements = 512;

// The elements of a large container written in parts on out.threads threads. The calling
// thread hands each part's buffers to the flush function in order, as soon as the part is
// done; a thread starts a part only while few parts wait to be flushed, so a slow reader of
// the output never makes the whole text pile up in memory.
template <class Out>
void appendElementsInParts(Out& out, const PlistValue* body, bool dictionary, std::size_t n, unsigned depth) {
  struct Part {
    std::vector<Chunk> chunks;
    bool done = false;
    bool failed = false;
  };
  const std::size_t partCount = (n + kPartElements - 1) / kPartElements;
  const std::size_t threads = std::min<std::size_t>(out.threads, partCount);
  const std::size_t ahead = 2 * threads;
  std::vector<Part> parts(partCount);
  ChunkPool pool;
  pool.capacity = out.capacity;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t flushed = 0;
  bool stop = false;

  const auto work = [&] {
    for (;;) {
      std::size_t q;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || next >= partCount || next < flushed + ahead; });
        if (stop || next >= partCount) return;
        q = next++;
      }
      Part& part = parts[q];
      bool failed = false;
      try {
        Out into(part.chunks, pool);
        const std::size_t end = std::min(n, (q + 1) * kPartElements);
        for (std::size_t i = q * kPartElements; i < end; ++i) appendElement(into, body, dictionary, i, depth);
        into.drain();
      } catch (...) {
        failed = true;  // out of memory: the write fails, as a failed flush fails it
      }
      std::lock_guard<std::mutex> lock(mutex);
      part.done = true;
      part.failed = failed;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);

  out.drain();  // what comes before the elements goes first
  for (std::size_t q = 0; q < partCount; ++q) {
    std::vector<Chunk> chunks;
    bool failed;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return parts[q].done; });
      chunks = std::move(parts[q].chunks);
      failed = parts[q].failed;
    }
    if (failed) out.ok = false;
    for (Chunk& chunk : chunks) {
      if (out.ok) out.ok = out.flush(std::string_view(chunk.bytes.get(), chunk.size));
      pool.give(std::move(chunk.bytes));
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++flushed;
    if (!out.ok) stop = true;
    changed.notify_all();
    if (stop) break;
  }
  for (std::thread& worker : workers) worker.join();
}

template <class Out>
void appendElements(Out& out, const PlistValue* body, bool dictionary, std::size_t n, unsigned depth) {
  // Only the writer's buffer can hand on parts; a string is built on one thread.
  if constexpr (requires { out.threads; }) {
    if (out.threads > 1 && n >= kParallelElements) {
      appendElementsInParts(out, body, dictionary, n, depth);
      return;
    }
  }
  for (std::size_t i = 0; i < n; ++i) appendElement(out, body, dictionary, i, depth);
}

template <class Out>
void appendValue(Out& out, const PlistValue& v, unsigned depth) {
  switch (v.kind()) {
    case PlistValue::Kind::String:
      appendString(out, v.string());
      break;
    case PlistValue::Kind::Data: {
      out += "\"<";
      for (const std::uint8_t b : v.data()) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
      }
      out += ">\"";
      break;
    }
    case PlistValue::Kind::Array: {
      if (v.size() == 0) {
        out += "[]";
        break;
      }
      out += '[';
      appendElements(out, static_cast<const PlistValue*>(PlistArena::body(v)), false, v.size(), depth);
      newline(out, depth);
      out += ']';
      break;
    }
    case PlistValue::Kind::Dictionary: {
      if (v.size() == 0) {
        out += "{}";
        break;
      }
      out += '{';
      // Keys and values lie in pairs, in file order.
      appendElements(out, static_cast<const PlistValue*>(PlistArena::body(v)), true, v.size(), depth);
      newline(out, depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string toJson(const PlistValue& value) {
  std::string out;
  StringOut o{out};
  appendValue(o, value, 0);
  out += '\n';
  return out;
}

JsonWriter::JsonWriter(Flush flush, std::size_t bufferSize, unsigned threads)
    : buffer_(std::make_unique<Buffer>(std::move(flush), bufferSize)) {
  buffer_->threads = std::max(1u, threads);
}

JsonWriter::~JsonWriter() = default;

bool JsonWriter::write(const PlistValue& value) {
  appendValue(*buffer_, value, 0);
  *buffer_ += '\n';
  buffer_->drain();
  return buffer_->ok;
}

bool writeJson(const PlistValue& value, std::FILE* out) {
  JsonWriter writer(
      [out](std::string_view piece) { return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size(); },
      std::size_t(1) << 18, std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
  return writer.write(value) && std::fflush(out) == 0;
}

JsonFileResult writeJsonOfFile(const std::string& path, std::FILE* out) {
  PlistRef value = propertyListMappingFile(path);
  if (!value) return JsonFileResult::Unreadable;
  return writeJson(*value, out) ? JsonFileResult::Written : JsonFileResult::WriteFailed;
}

JsonFileResult writeJsonOfFile(const std::string& path, std::FILE* out, ReadError* error) {
  ReadError scratch;
  PlistRef value = propertyListMappingFile(path, error ? error : &scratch);
  if (!value) return JsonFileResult::Unreadable;
  return writeJson(*value, out) ? JsonFileResult::Written : JsonFileResult::WriteFailed;
}

}  // namespace plist
