#include "model/PBXArchive.h"

#include <array>
#include <bit>

#include "model/NodeReferences.h"
#include "model/NodeRegistry.h"
#include "model/PBXDummyObject.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

namespace {

// The value of each upper-case hex digit; 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> kHexDigit = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) table[std::size_t(c)] = std::uint8_t(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[std::size_t(c)] = std::uint8_t(c - 'A' + 10);
  return table;
}();

// An ID as Xcode writes them, 24 upper-case hex digits, packed into 96 bits; false for any
// other text (which then goes to the name map).
inline bool packID(std::string_view id, std::uint64_t& high, std::uint32_t& low) noexcept {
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

inline std::size_t homeSlot(std::uint64_t high, std::uint32_t low, std::size_t mask) noexcept {
  std::uint64_t h = (high ^ (std::uint64_t(low) << 17) ^ low) * 0x9E3779B97F4A7C15ull;
  return std::size_t(h ^ (h >> 29)) & mask;
}

// What an object's slot holds while the object is being initialized: a node no one owns,
// whose reference costs no counting.
class InProgress final : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef&, PBXArchive&) override {}
  std::string className() const override { return "PBXDummyObject"; }
};

const std::shared_ptr<ProjectNode>& inProgressMarker() {
  static InProgress node;
  static const std::shared_ptr<ProjectNode> marker(std::shared_ptr<ProjectNode>(), &node);
  return marker;
}

std::shared_ptr<ProjectNode> makePlaceholder(const plist::PlistRef& objData, PBXArchive& archive) {
  auto node = std::make_shared<PBXDummyObject>();
  node->initWithObjData(objData, archive);
  return node;
}

// The class for objData: its "isa", else its "fallbackIsa" (logged), else the placeholder.
NodeRegistry::Factory chooseClass(const plist::PlistRef& objData) {
  const plist::PlistValue* isa = objData ? objData->find("isa") : nullptr;
  if (auto name = plist::stringValue(isa)) {
    if (auto factory = NodeRegistry::classNamed(*name)) return factory;
  }
  const plist::PlistValue* fallbackIsa = objData ? objData->find("fallbackIsa") : nullptr;
  if (auto name = plist::stringValue(fallbackIsa)) {
    if (auto factory = NodeRegistry::classNamed(*name)) {
      platform::NSLog("PBXArchive: %@ not present, falling back on %@. objData = { %@ }\n\n", isa, fallbackIsa,
                      objData);
      return factory;
    }
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<PBXArchive> PBXArchive::initWithDictionary(const plist::PlistRef& dictionary,
                                                           const std::string& projectPath) {
  auto archive = std::make_shared<PBXArchive>();
  archive->fileDictionary_ = dictionary;
  archive->objects_ = dictionary ? dictionary->find("objects") : nullptr;
  archive->indexObjects();
  archive->archiveVersion_ = plist::valueForKey(dictionary, "archiveVersion");
  archive->rootObject_ = archive->inflateObject(plist::valueForKey(dictionary, "rootObject"));
  archive->projectPath_ = projectPath;
  return archive;
}

void PBXArchive::indexObjects() {
  if (!objects_ || !objects_->isDictionary() || objects_->size() == 0) return;
  const std::size_t size = objects_->size();
  const std::size_t capacity = std::bit_ceil(size + size / 4 + 1);
  slots_ = std::make_unique<IDSlot[]>(capacity);
  slotMask_ = capacity - 1;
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
    p.ok = packID(objects_->keyAt(i), p.high, p.low);
    if (p.ok) __builtin_prefetch(&slots_[homeSlot(p.high, p.low, slotMask_)], 1);
  };
  for (std::size_t i = 0; i < size && i < kAhead; ++i) pack(i);
  for (std::size_t i = 0; i < size; ++i) {
    const Packed p = ring[i % kAhead];
    if (i + kAhead < size) pack(i + kAhead);
    if (!p.ok) continue;
    // Keys are unique, so the first free slot is the key's.
    std::size_t pos = homeSlot(p.high, p.low, slotMask_);
    while (slots_[pos].entry != 0) pos = (pos + 1) & slotMask_;
    IDSlot& slot = slots_[pos];
    slot.high = p.high;
    slot.low = p.low;
    slot.entry = static_cast<std::uint32_t>(i + 1);
  }
}

PBXArchive::IDSlot* PBXArchive::slotForPackedID(std::uint64_t high, std::uint32_t low) const {
  if (!slots_) return nullptr;
  for (std::size_t pos = homeSlot(high, low, slotMask_);; pos = (pos + 1) & slotMask_) {
    IDSlot& slot = slots_[pos];
    if (slot.entry == 0) return nullptr;
    if (slot.high == high && slot.low == low) return &slot;
  }
}

namespace {

inline void prefetchLines(const void* p, std::size_t bytes) {
  const auto* c = static_cast<const char*>(p);
  const std::size_t lines = bytes / 64 + 1;
  for (std::size_t i = 0; i < lines && i < 4; ++i) __builtin_prefetch(c + 64 * i);
}

}  // namespace

namespace {

// What fetching ahead has learnt about one element of a list, step by step.
struct Ahead {
  std::uint64_t high = 0, innerHigh = 0;
  std::uint32_t low = 0, innerLow = 0;
  bool packed = false, innerPacked = false;
  const void* slot = nullptr;
  const void* innerSlot = nullptr;
  const plist::PlistValue* object = nullptr;
  const plist::PlistValue* innerObject = nullptr;
};

inline void prefetchNode(const std::shared_ptr<ProjectNode>& node) {
  // The counts of a node made by make_shared lie just before it.
  const char* p = reinterpret_cast<const char*>(node.get());
  __builtin_prefetch(p - 16, 1);
}

inline const plist::PlistValue* firstPair(const plist::PlistValue* object) {
  if (!object || !object->isDictionary() || object->size() == 0) return nullptr;
  return &object->valueAt(0) - 1;
}

}  // namespace

void PBXArchive::inflateObjects(const plist::PlistValue& list, NodeList& into) {
  const std::size_t size = list.size();
  into.reserve(into.size() + size);
  if (!slots_ || size < 2) {
    for (std::size_t i = 0; i < size; ++i) {
      if (auto node = inflateObject(&list.at(i))) into.push_back(std::move(node));
    }
    return;
  }
  // An object's inflation reads, one after the other, its slot, its entry in the objects
  // table, its pairs and their text, and then the same for an object it names (a build
  // file's file reference): a chain of cache misses, since the tables and the text are far
  // larger than a cache. The elements ahead of the one inflated walk that chain a step per
  // element, so that the misses of several elements overlap. Nothing here changes any state.
  constexpr std::size_t kRing = 16;
  enum : std::size_t { kPack = 14, kSlot = 11, kPairs = 8, kText = 6, kInnerSlot = 4, kInnerPairs = 2, kInnerText = 1 };
  Ahead ring[kRing];
  const auto step = [&](std::size_t j, std::size_t distance) {
    Ahead& a = ring[j % kRing];
    switch (distance) {
      case kPack: {
        a = Ahead{};
        const plist::PlistValue& id = list.at(j);
        a.packed = id.isString() && packID(id.string(), a.high, a.low);
        if (a.packed) __builtin_prefetch(&slots_[homeSlot(a.high, a.low, slotMask_)]);
        break;
      }
      case kSlot: {
        const IDSlot* slot = a.packed ? slotForPackedID(a.high, a.low) : nullptr;
        a.slot = slot;
        if (!slot) break;
        if (slot->node) {
          prefetchNode(slot->node);
        } else {
          a.object = &objects_->valueAt(slot->entry - 1);
          __builtin_prefetch(a.object);
        }
        break;
      }
      case kPairs:
        if (const plist::PlistValue* pairs = firstPair(a.object)) {
          prefetchLines(pairs, 2 * a.object->size() * sizeof(plist::PlistValue));
        }
        break;
      case kText:
        if (const plist::PlistValue* pairs = firstPair(a.object)) {
          prefetchLines(pairs[0].string().data(), 128);
          for (std::size_t k = 0; k < a.object->size(); ++k) {
            const plist::PlistValue& value = pairs[2 * k + 1];
            if (value.isString() && value.size() == 24 && packID(value.string(), a.innerHigh, a.innerLow)) {
              a.innerPacked = true;
              __builtin_prefetch(&slots_[homeSlot(a.innerHigh, a.innerLow, slotMask_)]);
              break;
            }
          }
        }
        break;
      case kInnerSlot: {
        const IDSlot* slot = a.innerPacked ? slotForPackedID(a.innerHigh, a.innerLow) : nullptr;
        if (!slot) break;
        if (slot->node) {
          prefetchNode(slot->node);
        } else {
          a.innerObject = &objects_->valueAt(slot->entry - 1);
          __builtin_prefetch(a.innerObject);
        }
        break;
      }
      case kInnerPairs:
        if (const plist::PlistValue* pairs = firstPair(a.innerObject)) {
          prefetchLines(pairs, 2 * a.innerObject->size() * sizeof(plist::PlistValue));
        }
        break;
      case kInnerText:
        if (const plist::PlistValue* pairs = firstPair(a.innerObject)) prefetchLines(pairs[0].string().data(), 128);
        break;
    }
  };
  static constexpr std::size_t kSteps[] = {kPack, kSlot, kPairs, kText, kInnerSlot, kInnerPairs, kInnerText};
  // The first elements take the steps they are too near the front for at once.
  for (std::size_t j = 0; j < size && j < kPack; ++j) {
    for (std::size_t d : kSteps) {
      if (j < d) step(j, d);
    }
  }
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t d : kSteps) {
      if (i + d < size) step(i + d, d);
    }
    if (auto node = inflateObject(&list.at(i))) into.push_back(std::move(node));
  }
}

std::shared_ptr<ProjectNode> PBXArchive::inflateObject(const plist::PlistRef& objectID) {
  return inflateObject(objectID.get());
}

std::shared_ptr<ProjectNode> PBXArchive::inflateObject(const plist::PlistValue* objectID) {
  const std::optional<std::string_view> id = plist::stringValue(objectID);

  // Where the node for this ID is entered: its slot for an ID of the table in Xcode's form,
  // the name map for any other ID, nowhere for an absent ID.
  const plist::PlistValue* entry = nullptr;
  std::shared_ptr<ProjectNode>* held = nullptr;
  if (id) {
    std::uint64_t high;
    std::uint32_t low;
    if (slots_ && packID(*id, high, low)) {
      // Every key of that form is in the table, so an ID missing from it names no object.
      if (IDSlot* slot = slotForPackedID(high, low)) {
        entry = &objects_->valueAt(slot->entry - 1);
        held = &slot->node;
      }
    } else if (objects_) {
      entry = objects_->find(*id);
    }
    if (!held) held = &nameToObject_[std::string(*id)];
  }
  const plist::PlistRef objData = plist::share(fileDictionary_, entry);

  if (!objData) platform::NSLog("Ooops. Object doesn't exist?");

  const bool inProgress = held && held->get() == inProgressMarker().get();
  if (held && *held && !inProgress) {
    platform::NSLog("*** File has multiple references to same object. ***\n\n");
    return *held;
  }
  if (inProgress) {
    platform::NSLog("Ooops. Object %@ refers to itself; a placeholder stands in for the reference.", objectID);
    return makePlaceholder(objData, *this);
  }
  if (depth_ >= kMaxInflationDepth) {
    platform::NSLog("Ooops. Object %@ lies deeper than %@ nested references; a placeholder stands in for it.", objectID,
                    std::to_string(kMaxInflationDepth));
    return makePlaceholder(objData, *this);
  }
  // Claimed only now, so that a cut object leaves its slot free for a shallower reference.
  // An ID that names no object is never under way: its placeholder inflates nothing.
  if (held && objData) *held = inProgressMarker();

  NodeRegistry::Factory factory = chooseClass(objData);
  std::shared_ptr<ProjectNode> node = factory ? factory() : std::make_shared<PBXDummyObject>();

  // Neither table moves while nodes are initialized (the slot table has its final size, map
  // elements keep their addresses), so `held` is still the slot afterwards.
  ++depth_;
  node->initWithObjData(objData, *this);
  --depth_;
  if (held) *held = node;
  return node;
}

plist::PlistRef PBXArchive::objectDataForID(const plist::PlistRef& objectID) const {
  const std::optional<std::string_view> id = plist::stringValue(objectID);
  return (id && objects_) ? plist::share(fileDictionary_, objects_->find(*id)) : nullptr;
}

std::string PBXArchive::projectFolderPath() const { return platform::stringByDeletingLastPathComponent(projectPath_); }

std::string PBXArchive::buildProductPath() const {
  return platform::stringByAppendingPathComponent(projectFolderPath(), "build");
}

std::optional<std::string> PBXArchive::description() const {
  return platform::stringWithFormat("PBXArchive { archiveVersion = %@ }", archiveVersion_);
}

std::shared_ptr<ProjectNode> PBXArchive::objectAtIndex(std::int32_t) const { return rootObject_; }
