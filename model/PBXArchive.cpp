#include "model/PBXArchive.h"

#include "model/NodeRegistry.h"
#include "model/PBXDummyObject.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

std::shared_ptr<PBXArchive> PBXArchive::initWithDictionary(const platform::PlistRef& dictionary,
                                                           const std::string& projectPath) {
  auto archive = std::make_shared<PBXArchive>();
  archive->fileDictionary_ = dictionary;
  archive->objects_ = dictionary ? dictionary->find("objects") : nullptr;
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

std::shared_ptr<ProjectNode> PBXArchive::inflateObject(const platform::PlistRef& objectID) {
  const std::optional<std::string_view> id = platform::stringValue(objectID);
  const platform::PlistValue* entry = (id && objects_) ? objects_->find(*id) : nullptr;
  const platform::PlistRef objData = platform::share(fileDictionary_, entry);

  // The identity map slot for the ID. A slot that holds no node yet belongs to an object
  // whose initialization is under way further up.
  decltype(nameToObject_)::iterator slot;
  bool created = false;
  if (id) std::tie(slot, created) = nameToObject_.try_emplace(std::string(*id));

  if (!objData) platform::NSLog("Ooops. Object doesn't exist?");

  if (id && !created) {
    if (slot->second) {
      platform::NSLog("*** File has multiple references to same object. ***\n\n");
      return slot->second;
    }
    platform::NSLog("Ooops. Object %@ refers to itself; a placeholder stands in for the reference.",
                    objectID);
    return makePlaceholder(objData, *this);
  }

  if (depth_ >= kMaxInflationDepth) {
    if (id) nameToObject_.erase(slot);
    platform::NSLog("Ooops. Object %@ lies deeper than %@ nested references; a placeholder stands in for it.",
                    objectID, std::to_string(kMaxInflationDepth));
    return makePlaceholder(objData, *this);
  }

  NodeRegistry::Factory factory = chooseClass(objData);
  std::shared_ptr<ProjectNode> node = factory ? factory() : std::make_shared<PBXDummyObject>();

  // Element references outlive rehashing, so the slot can be filled after the initialization.
  std::shared_ptr<ProjectNode>* held = id ? &slot->second : nullptr;
  ++depth_;
  node->initWithObjData(objData, *this);
  --depth_;
  if (held) *held = node;
  return node;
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
