#include "model/PBXArchive.h"

#include <bit>

#include "model/NodeRegistry.h"
#include "model/PBXDummyObject.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

std::shared_ptr<PBXArchive> PBXArchive::initWithDictionary(const platform::PlistRef& dictionary,
                                                           const std::string& projectPath) {
  auto archive = std::make_shared<PBXArchive>();
  archive->fileDictionary_ = dictionary;
  archive->objects_ = dictionary ? dictionary->find("objects") : nullptr;
  if (archive->objects_ && archive->objects_->isDictionary()) {
    archive->nodesByEntry_.resize(std::bit_ceil(2 * archive->objects_->size()));
  }
  archive->archiveVersion_ = platform::valueForKey(dictionary, "archiveVersion");
  archive->rootObject_ = archive->inflateObject(platform::valueForKey(dictionary, "rootObject"));
  archive->projectPath_ = projectPath;
  return archive;
}

namespace {

std::shared_ptr<ProjectNode> makePlaceholder(const platform::PlistRef& objData, PBXArchive& archive) {
  auto node = std::make_shared<PBXDummyObject>();
  node->initWithObjData(objData, archive);
  return node;
}

// The class for objData: its "isa", else its "fallbackIsa" (logged), else the placeholder.
NodeRegistry::Factory chooseClass(const platform::PlistRef& objData) {
  const platform::PlistRef isa = platform::valueForKey(objData, "isa");
  if (auto name = platform::stringValue(isa)) {
    if (auto factory = NodeRegistry::classNamed(*name)) return factory;
  }
  const platform::PlistRef fallbackIsa = platform::valueForKey(objData, "fallbackIsa");
  if (auto name = platform::stringValue(fallbackIsa)) {
    if (auto factory = NodeRegistry::classNamed(*name)) {
      platform::NSLog("PBXArchive: %@ not present, falling back on %@. objData = { %@ }\n\n", isa,
                      fallbackIsa, objData);
      return factory;
    }
  }
  return nullptr;
}

}  // namespace

PBXArchive::EntrySlot& PBXArchive::slotFor(const platform::PlistValue* entry) {
  const std::size_t mask = nodesByEntry_.size() - 1;
  std::uint64_t hash = std::uint64_t(reinterpret_cast<std::uintptr_t>(entry)) * 0x9E3779B97F4A7C15ull;
  for (std::size_t pos = std::size_t(hash ^ (hash >> 32));; ++pos) {
    EntrySlot& slot = nodesByEntry_[pos & mask];
    if (slot.entry == entry || !slot.entry) return slot;
  }
}

std::shared_ptr<ProjectNode> PBXArchive::inflateObject(const platform::PlistRef& objectID) {
  const std::optional<std::string_view> id = platform::stringValue(objectID);
  const platform::PlistValue* entry = (id && objects_) ? objects_->find(*id) : nullptr;
  const platform::PlistRef objData = platform::share(fileDictionary_, entry);

  // Where the node for this ID is entered: a slot of the entry table for an object of the
  // file, the name map for an ID that names none, nowhere for an absent ID.
  EntrySlot* slot = entry ? &slotFor(entry) : nullptr;
  std::shared_ptr<ProjectNode>* held = slot ? &slot->node : id ? &nameToObject_[std::string(*id)] : nullptr;

  if (!objData) platform::NSLog("Ooops. Object doesn't exist?");

  if (held && *held) {
    platform::NSLog("*** File has multiple references to same object. ***\n\n");
    return *held;
  }
  if (slot && slot->entry) {
    platform::NSLog("Ooops. Object %@ refers to itself; a placeholder stands in for the reference.",
                    objectID);
    return makePlaceholder(objData, *this);
  }
  if (depth_ >= kMaxInflationDepth) {
    platform::NSLog("Ooops. Object %@ lies deeper than %@ nested references; a placeholder stands in for it.",
                    objectID, std::to_string(kMaxInflationDepth));
    return makePlaceholder(objData, *this);
  }
  // Claimed only now, so that a cut object leaves its slot free for a shallower reference.
  if (slot) slot->entry = entry;

  NodeRegistry::Factory factory = chooseClass(objData);
  std::shared_ptr<ProjectNode> node = factory ? factory() : std::make_shared<PBXDummyObject>();

  // Neither table moves while nodes are initialized (the entry table has its final size,
  // map elements keep their addresses), so `held` is still the slot afterwards.
  ++depth_;
  node->initWithObjData(objData, *this);
  --depth_;
  if (held) *held = node;
  return node;
}

platform::PlistRef PBXArchive::objectDataForID(const platform::PlistRef& objectID) const {
  const std::optional<std::string_view> id = platform::stringValue(objectID);
  return (id && objects_) ? platform::share(fileDictionary_, objects_->find(*id)) : nullptr;
}

std::string PBXArchive::projectFolderPath() const {
  return platform::stringByDeletingLastPathComponent(projectPath_);
}

std::string PBXArchive::buildProductPath() const {
  return platform::stringByAppendingPathComponent(projectFolderPath(), "build");
}

std::optional<std::string> PBXArchive::description() const {
  return platform::stringWithFormat("PBXArchive { archiveVersion = %@ }", archiveVersion_);
}

std::shared_ptr<ProjectNode> PBXArchive::objectAtIndex(std::int32_t) const { return rootObject_; }
