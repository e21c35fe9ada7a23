// The identity map of an objects table's IDs in Xcode's form, and the look-ahead that fetches
// the data of a list's next objects while one of them is inflated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "model/ProjectNode.h"
#include "plist/PropertyList.h"

// Every key of the objects table that is in Xcode's form (24 upper-case hex digits) packed
// into 96 bits beside the entry's number, filled in one pass over the table before anything
// is inflated, so that a lookup touches one slot and no key bytes (open addressing, linear
// probing, at most four fifths full). IDs of any other form are not in it.
class ObjectIndex {
 public:
  struct Slot {
    std::uint64_t high = 0;   // digits 0-15
    std::uint32_t low = 0;    // digits 16-23
    std::uint32_t entry = 0;  // 1 + the entry's number in the objects table; 0: empty slot
    // The node of the entry; the archive's in-progress marker while it is being initialized.
    std::shared_ptr<ProjectNode> node;
  };

  // An ID in Xcode's form, packed; false for any other text.
  static bool packID(std::string_view id, std::uint64_t& high, std::uint32_t& low) noexcept;
  // The same a digit at a time: packID itself where vector instructions are missing.
  static bool packIDByDigits(std::string_view id, std::uint64_t& high, std::uint32_t& low) noexcept;

  // Indexes the keys of `objects` (a dictionary of the archive's document, or nullptr).
  void build(const plist::PlistValue* objects);
  bool empty() const { return !slots_; }

  // The slot of a packed ID; nullptr when the table has no such key.
  Slot* find(std::uint64_t high, std::uint32_t low) const;
  // The object data of a slot.
  const plist::PlistValue& objectOf(const Slot& slot) const { return objects_->valueAt(slot.entry - 1); }

  // Walks the chain of cache misses of the elements ahead of the one being inflated in a
  // list of IDs. Call before(i) just before element i is inflated; it changes no state but
  // its own.
  class Lookahead {
   public:
    Lookahead(const ObjectIndex& index, const plist::PlistValue& list);
    void before(std::size_t i);
    // After before(i): the slot of element i when it is an ID of the index; nullptr when it is
    // not, or names no object, or the list is too short to look ahead in.
    Slot* slot(std::size_t i) const { return ring_[i % kRing].slot; }

   private:
    struct Ahead {
      std::uint64_t high = 0, innerHigh = 0;
      std::uint32_t low = 0, innerLow = 0;
      bool packed = false, innerPacked = false;
      Slot* slot = nullptr;
      const plist::PlistValue* object = nullptr;
      const plist::PlistValue* innerObject = nullptr;
    };
    static constexpr std::size_t kRing = 16;
    // How many elements ahead of the one inflated each step is taken: the ID packed and its
    // slot fetched, the slot read, the object's pairs fetched, their text fetched and a
    // referenced object's ID packed, and the same for that object.
    enum : std::size_t {
      kPack = 14,
      kSlot = 11,
      kPairs = 8,
      kText = 6,
      kInnerSlot = 4,
      kInnerPairs = 2,
      kInnerText = 1
    };
    void pack(std::size_t j);
    void findSlot(std::size_t j);
    void fetchPairs(std::size_t j);
    void fetchText(std::size_t j);
    void findInnerSlot(std::size_t j);
    void fetchInnerPairs(std::size_t j);
    void fetchInnerText(std::size_t j);
    const plist::PlistValue* fetchSlot(const Slot* slot) const;

    const ObjectIndex& index_;
    const plist::PlistValue& list_;
    std::size_t size_;
    Ahead ring_[kRing];
  };

 private:
  void prefetchSlot(std::uint64_t high, std::uint32_t low) const;

  // The slots, in memory of their own: a big table is asked for huge pages, since its lookups
  // land anywhere in it and would otherwise miss the TLB nearly every time.
  struct SlotsFree {
    std::size_t count;
    std::size_t mapped;  // bytes mapped, or 0 for a heap block
    void operator()(Slot* slots) const noexcept;
  };
  static std::unique_ptr<Slot[], SlotsFree> allocateSlots(std::size_t count);

  const plist::PlistValue* objects_ = nullptr;
  std::unique_ptr<Slot[], SlotsFree> slots_;
  std::size_t mask_ = 0;
};
