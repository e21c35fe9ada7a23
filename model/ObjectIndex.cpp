#include "model/ObjectIndex.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <new>

#include "plist/PlistDocument.h"

namespace {

// The value of each upper-case hex digit; 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> kHexDigit = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) table[std::size_t(c)] = std::uint8_t(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[std::size_t(c)] = std::uint8_t(c - 'A' + 10);
  return table;
}();

inline std::size_t homeSlot(std::uint64_t high, std::uint32_t low, std::size_t mask) noexcept {
  std::uint64_t h = (high ^ (std::uint64_t(low) << 17) ^ low) * 0x9E3779B97F4A7C15ull;
  return std::size_t(h ^ (h >> 29)) & mask;
}

// Starts fetching the line at p into the caches. The instruction is written out where it can
// be: to GCC a function whose only effect is __builtin_prefetch has none, so it drops every
// call to it, and most steps of the look-ahead below are such functions.
[[gnu::always_inline]] inline void fetchLine(const void* p) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

inline void prefetchLines(const void* p, std::size_t bytes) {
  const auto* c = static_cast<const char*>(p);
  const std::size_t lines = bytes / 64 + 1;
  for (std::size_t i = 0; i < lines && i < 4; ++i) fetchLine(c + 64 * i);
}

// The strings of an object that are not shared lie just before its pairs in the arena, where
// the reader made them while it read the object; the keys and common values are shared and
// stay in cache.
inline void prefetchTextBefore(const plist::PlistValue* pairs) { fetchLine(reinterpret_cast<const char*>(pairs) - 64); }

inline void prefetchNode(const std::shared_ptr<ProjectNode>& node) {
  // The counts of a node made by make_shared lie just before it.
  const char* p = reinterpret_cast<const char*>(node.get());
  fetchLine(p - 16);
}

inline const plist::PlistValue* firstPair(const plist::PlistValue* object) {
  if (!object || !object->isDictionary() || object->size() == 0) return nullptr;
  return &object->valueAt(0) - 1;
}

}  // namespace

#if defined(__SSE2__) && defined(__x86_64__)
namespace {

// The digits of up to 16 bytes as values 0-15, and a mask of the bytes that are upper-case hex
// digits. The subtractions wrap, so a byte lands in 0-9 (0-5) only when it is '0'-'9' ('A'-'F').
inline __m128i hexValues(__m128i bytes, int& digits) {
  const __m128i d = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i l = _mm_sub_epi8(bytes, _mm_set1_epi8('A'));
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(d, _mm_set1_epi8(-1)), _mm_cmplt_epi8(d, _mm_set1_epi8(10)));
  const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(l, _mm_set1_epi8(-1)), _mm_cmplt_epi8(l, _mm_set1_epi8(6)));
  digits = _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
  return _mm_or_si128(_mm_and_si128(isDigit, d), _mm_and_si128(isLetter, _mm_add_epi8(l, _mm_set1_epi8(10))));
}

// Pairs of digit values joined into bytes, the first of each pair in the high half, packed
// into the low eight bytes in order.
inline __m128i joinPairs(__m128i values) {
  const __m128i first = _mm_and_si128(_mm_slli_epi16(values, 4), _mm_set1_epi16(0x00F0));
  const __m128i second = _mm_srli_epi16(values, 8);
  const __m128i joined = _mm_or_si128(first, second);
  return _mm_packus_epi16(joined, joined);
}

}  // namespace
#endif

bool ObjectIndex::packID(std::string_view id, std::uint64_t& high, std::uint32_t& low) noexcept {
  if (id.size() != 24) return false;
#if defined(__SSE2__) && defined(__x86_64__)
  // Sixteen digits and then eight at once: every ID of every list is packed, some more than once.
  int first = 0;
  int second = 0;
  const __m128i a = hexValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(id.data())), first);
  const __m128i b = hexValues(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(id.data() + 16)), second);
  high = __builtin_bswap64(static_cast<std::uint64_t>(_mm_cvtsi128_si64(joinPairs(a))));
  low = __builtin_bswap32(static_cast<std::uint32_t>(_mm_cvtsi128_si32(joinPairs(b))));
  return first == 0xFFFF && (second & 0xFF) == 0xFF;
#else
  return packIDByDigits(id, high, low);
#endif
}

bool ObjectIndex::packIDByDigits(std::string_view id, std::uint64_t& high, std::uint32_t& low) noexcept {
  if (id.size() != 24) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(id.data());
  std::uint8_t bad = 0;
  std::uint64_t h = 0;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t d = kHexDigit[p[i]];
    bad |= d;
    h = (h << 4) | (d & 0xF);
  }
  std::uint32_t l = 0;
  for (int i = 16; i < 24; ++i) {
    const std::uint8_t d = kHexDigit[p[i]];
    bad |= d;
    l = (l << 4) | (d & 0xFu);
  }
  high = h;
  low = l;
  return (bad & 0xF0) == 0;
}

void ObjectIndex::build(const plist::PlistValue* objects) {
  if (!objects || !objects->isDictionary() || objects->size() == 0) return;
  objects_ = objects;
  const std::size_t size = objects->size();
  const std::size_t capacity = std::bit_ceil(size + size / 4 + 1);
  slots_ = allocateSlots(capacity);
  mask_ = capacity - 1;
  // The keys are read in file order; each one's slot is fetched a few keys ahead of its
  // insertion, since the table is far larger than a cache.
  constexpr std::size_t kAhead = 16;
  struct Packed {
    std::uint64_t high;
    std::uint32_t low;
    bool ok;
  };
  Packed ring[kAhead];
  auto pack = [&](std::size_t i) {
    Packed& p = ring[i % kAhead];
    p.ok = packID(objects->keyAt(i), p.high, p.low);
    if (p.ok) fetchLine(&slots_[homeSlot(p.high, p.low, mask_)]);
  };
  for (std::size_t i = 0; i < size && i < kAhead; ++i) pack(i);
  for (std::size_t i = 0; i < size; ++i) {
    const Packed p = ring[i % kAhead];
    if (i + kAhead < size) pack(i + kAhead);
    if (!p.ok) continue;
    // The reader keeps each key once, so the first free slot is the key's.
    std::size_t pos = homeSlot(p.high, p.low, mask_);
    while (slots_[pos].entry != 0) pos = (pos + 1) & mask_;
    Slot& slot = slots_[pos];
    slot.high = p.high;
    slot.low = p.low;
    slot.entry = static_cast<std::uint32_t>(i + 1);
  }
}

std::unique_ptr<ObjectIndex::Slot[], ObjectIndex::SlotsFree> ObjectIndex::allocateSlots(std::size_t count) {
  const std::size_t bytes = count * sizeof(Slot);
  if (bytes < plist::kHugeBlockBytes) return {new Slot[count], SlotsFree{count, 0}};
  const auto [raw, free] = plist::allocateRaw(bytes);
  return {new (raw) Slot[count], SlotsFree{count, free.mapped}};
}

namespace {

// Lets go of the slots' nodes. Each release is an atomic update of a node's counts, which
// stalls until that node's line is in; the lines of the nodes a few slots on are fetched
// meanwhile, for writing.
void destroySlots(ObjectIndex::Slot* slots, std::size_t count) noexcept {
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      if (const ProjectNode* node = slots[i + kAhead].node.get()) {
        fetchLine(reinterpret_cast<const char*>(node) - 16);
      }
    }
    slots[i].~Slot();
  }
}

}  // namespace

void ObjectIndex::SlotsFree::operator()(Slot* slots) const noexcept {
  if (!mapped) {
    delete[] slots;
    return;
  }
  destroySlots(slots, count);
  plist::BlockFree{mapped}(slots);
}

ObjectIndex::Slot* ObjectIndex::find(std::uint64_t high, std::uint32_t low) const {
  if (!slots_) return nullptr;
  for (std::size_t pos = homeSlot(high, low, mask_);; pos = (pos + 1) & mask_) {
    Slot& slot = slots_[pos];
    if (slot.entry == 0) return nullptr;
    if (slot.high == high && slot.low == low) return &slot;
  }
}

void ObjectIndex::prefetchSlot(std::uint64_t high, std::uint32_t low) const {
  fetchLine(&slots_[homeSlot(high, low, mask_)]);
}

// An object's inflation reads, one after the other, its slot, its entry in the objects table,
// its pairs and their text, and then the same for an object it names (a build file's file
// reference): a chain of cache misses, since the tables and the text are far larger than a
// cache. The elements ahead of the one inflated walk that chain a step per element, so that
// the misses of several elements overlap.

ObjectIndex::Lookahead::Lookahead(const ObjectIndex& index, const plist::PlistValue& list)
    : index_(index), list_(list), size_(list.size()) {
  // The first elements take the steps they are too near the front for at once, furthest
  // first, as they would have taken them.
  for (std::size_t j = 0; j < size_ && j < kPack; ++j) pack(j);
  for (std::size_t j = 0; j < size_ && j < kSlot; ++j) findSlot(j);
  for (std::size_t j = 0; j < size_ && j < kPairs; ++j) fetchPairs(j);
  for (std::size_t j = 0; j < size_ && j < kText; ++j) fetchText(j);
  for (std::size_t j = 0; j < size_ && j < kInnerSlot; ++j) findInnerSlot(j);
  for (std::size_t j = 0; j < size_ && j < kInnerPairs; ++j) fetchInnerPairs(j);
  for (std::size_t j = 0; j < size_ && j < kInnerText; ++j) fetchInnerText(j);
}

void ObjectIndex::Lookahead::before(std::size_t i) {
  if (i + kPack < size_) pack(i + kPack);
  if (i + kSlot < size_) findSlot(i + kSlot);
  if (i + kPairs < size_) fetchPairs(i + kPairs);
  if (i + kText < size_) fetchText(i + kText);
  if (i + kInnerSlot < size_) findInnerSlot(i + kInnerSlot);
  if (i + kInnerPairs < size_) fetchInnerPairs(i + kInnerPairs);
  if (i + kInnerText < size_) fetchInnerText(i + kInnerText);
}

// A found slot's node, whose counts are fetched, or else its object, fetched and returned for
// the steps after.
const plist::PlistValue* ObjectIndex::Lookahead::fetchSlot(const Slot* slot) const {
  if (!slot) return nullptr;
  if (slot->node) {
    prefetchNode(slot->node);
    return nullptr;
  }
  const plist::PlistValue* object = &index_.objectOf(*slot);
  fetchLine(object);
  return object;
}

void ObjectIndex::Lookahead::pack(std::size_t j) {
  Ahead& a = ring_[j % kRing];
  a = Ahead{};
  const plist::PlistValue& id = list_.at(j);
  a.packed = id.isString() && packID(id.string(), a.high, a.low);
  if (a.packed) index_.prefetchSlot(a.high, a.low);
}

void ObjectIndex::Lookahead::findSlot(std::size_t j) {
  Ahead& a = ring_[j % kRing];
  a.slot = a.packed ? index_.find(a.high, a.low) : nullptr;
  a.object = fetchSlot(a.slot);
}

void ObjectIndex::Lookahead::fetchPairs(std::size_t j) {
  const Ahead& a = ring_[j % kRing];
  if (const plist::PlistValue* pairs = firstPair(a.object)) {
    prefetchLines(pairs, 2 * a.object->size() * sizeof(plist::PlistValue));
  }
}

void ObjectIndex::Lookahead::fetchText(std::size_t j) {
  Ahead& a = ring_[j % kRing];
  const plist::PlistValue* pairs = firstPair(a.object);
  if (!pairs) return;
  prefetchTextBefore(pairs);
  const std::size_t size = a.object->size();
  for (std::size_t k = 0; k < size; ++k) {
    const plist::PlistValue& value = pairs[2 * k + 1];
    if (value.isString() && value.string().size() == 24 && packID(value.string(), a.innerHigh, a.innerLow)) {
      a.innerPacked = true;
      index_.prefetchSlot(a.innerHigh, a.innerLow);
      return;
    }
  }
}

void ObjectIndex::Lookahead::findInnerSlot(std::size_t j) {
  Ahead& a = ring_[j % kRing];
  a.innerObject = a.innerPacked ? fetchSlot(index_.find(a.innerHigh, a.innerLow)) : nullptr;
}

void ObjectIndex::Lookahead::fetchInnerPairs(std::size_t j) {
  const Ahead& a = ring_[j % kRing];
  if (const plist::PlistValue* pairs = firstPair(a.innerObject)) {
    prefetchLines(pairs, 2 * a.innerObject->size() * sizeof(plist::PlistValue));
  }
}

void ObjectIndex::Lookahead::fetchInnerText(std::size_t j) {
  const Ahead& a = ring_[j % kRing];
  if (const plist::PlistValue* pairs = firstPair(a.innerObject)) prefetchTextBefore(pairs);
}
