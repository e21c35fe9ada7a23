#include "model/PBXArchive.h"

#include <span>

#include "model/NodeReferences.h"
#include "model/NodeRegistry.h"
#include "model/PBXDummyObject.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

namespace {

// The room a node of the most common classes takes in the arena, with its counts.
constexpr std::size_t kNodeBytes = 112;

// What an object's slot holds while the object is being initialized: a node no one owns,
// whose reference costs no counting.
class InProgress final : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef&, PBXArchive&) override {}
  std::string className() const override { return "PBXDummyObject"; }
};

// Built at start-up, so that telling the marker apart costs no guard on every object.
InProgress inProgressNode;
const std::shared_ptr<ProjectNode> inProgressMarker(std::shared_ptr<ProjectNode>(), &inProgressNode);

std::shared_ptr<ProjectNode> makePlaceholder(NodeArena* arena, const plist::PlistRef& objData, PBXArchive& archive) {
  std::shared_ptr<ProjectNode> node = makeNode<PBXDummyObject>(arena);
  node->inflateFrom(objData, archive);
  return node;
}

}  // namespace

// The class for objData: its "isa", else its "fallbackIsa" (logged), else the placeholder.
NodeRegistry::Factory PBXArchive::chooseClass(const plist::PlistRef& objData) {
  const plist::PlistValue* isa = objData ? objData->find("isa") : nullptr;
  if (auto name = plist::stringValue(isa)) {
    // The reader holds the common "isa" values once per document, so most objects name their
    // class with the bytes of an earlier one: those are looked up by where they lie.
    ClassSeen& seen = classesSeen_[(reinterpret_cast<std::uintptr_t>(name->data()) >> 3) % kClassesSeen];
    if (seen.name.data() == name->data() && seen.name.size() == name->size() && seen.factory) return seen.factory;
    // The class names of a project differ in their length or in their last two letters.
    const std::size_t textSlot = name->size() < 2
                                     ? 0
                                     : (name->size() * 7 + static_cast<unsigned char>((*name)[name->size() - 1]) * 3 +
                                        static_cast<unsigned char>((*name)[name->size() - 2])) %
                                           kClassesSeen;
    ClassSeen& byText = classesByText_[textSlot];
    if (byText.factory && byText.name == *name) {
      seen = {*name, byText.factory};
      return byText.factory;
    }
    if (auto factory = NodeRegistry::classNamed(*name)) {
      seen = {*name, factory};
      byText = {*name, factory};
      return factory;
    }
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

namespace {

// One entry naming the IDs that the objects table gives more than once; the reader kept the
// last object data of each, as it does for any repeated key.
void logRepeatedIDs(const plist::PlistValue* objects) {
  const std::span<const plist::PlistValue> ids =
      objects ? objects->repeatedKeys() : std::span<const plist::PlistValue>();
  if (ids.empty()) return;
  constexpr std::size_t kNamed = 10;
  std::string names;
  for (std::size_t i = 0; i < ids.size() && i < kNamed; ++i) {
    if (i > 0) names += ", ";
    // Control characters are written as escapes, so that the entry stays one line.
    for (const char c : ids[i].string()) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        names += "\\x";
        names += kHex[byte >> 4];
        names += kHex[byte & 0xF];
      } else {
        names += c;
      }
    }
  }
  if (ids.size() > kNamed) names += " and " + std::to_string(ids.size() - kNamed) + " more";
  platform::NSLog("Ooops. The objects table lists %@ more than once; the last object of each is used: %@",
                  ids.size() == 1 ? std::string("1 ID") : std::to_string(ids.size()) + " IDs", names);
}

}  // namespace

std::optional<std::string> projectProblem(const plist::PlistRef& dictionary) {
  if (!dictionary || !dictionary->isDictionary()) return "not a project: no project dictionary";
  const plist::PlistValue* objects = dictionary->find("objects");
  if (!objects || !objects->isDictionary()) return "not a project: no objects table";
  const std::optional<std::string_view> root = plist::stringValue(dictionary->find("rootObject"));
  if (!root) return "not a project: no root object";
  if (!objects->find(*root))
    return "not a project: the root object " + std::string(*root) + " is not in the objects table";
  return std::nullopt;
}

std::shared_ptr<PBXArchive> PBXArchive::initWithDictionary(const plist::PlistRef& dictionary,
                                                           const std::string& projectPath) {
  auto archive = std::make_shared<PBXArchive>();
  archive->fileDictionary_ = dictionary;
  archive->objects_ = dictionary ? dictionary->find("objects") : nullptr;
  logRepeatedIDs(archive->objects_);
  archive->index_.build(archive->objects_);
  // Room for the nodes, about what a file reference or a build file takes each (the most
  // common objects); a larger graph's arena grows past it.
  if (archive->objects_) archive->arena_.get()->reserve(archive->objects_->size() * kNodeBytes);
  archive->archiveVersion_ = plist::valueForKey(dictionary, "archiveVersion");
  const plist::PlistRef rootID = plist::valueForKey(dictionary, "rootObject");
  archive->rootObject_ = archive->inflateObject(rootID);
  // Nodes learn their ID from the reference that reached them; the root's reference is the
  // archive's own.
  if (archive->rootObject_ && !archive->rootObject_->objectID() && plist::stringValue(rootID)) {
    archive->rootObject_->nameObjectID(rootID);
  }
  archive->arena_.get()->stopFill();
  archive->projectPath_ = projectPath;
  return archive;
}

void PBXArchive::inflateObjects(const plist::PlistValue& list, NodeList& into) {
  const std::size_t size = list.size();
  into.reserve(into.size() + size);
  if (index_.empty() || size < 2) {
    for (std::size_t i = 0; i < size; ++i) {
      if (auto node = inflateObject(&list.at(i))) into.push_back(std::move(node));
    }
    return;
  }
  ObjectIndex::Lookahead ahead(index_, list);
  for (std::size_t i = 0; i < size; ++i) {
    ahead.before(i);
    // The look-ahead has found the element's slot already; the table does not move, so the
    // slot is still the element's.
    ObjectIndex::Slot* slot = ahead.slot(i);
    std::shared_ptr<ProjectNode> node =
        slot ? inflateEntry(&list.at(i), &index_.objectOf(*slot), &slot->node) : inflateObject(&list.at(i));
    if (node) into.push_back(std::move(node));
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
    if (!index_.empty() && ObjectIndex::packID(*id, high, low)) {
      // Every key of that form is in the index, so an ID missing from it names no object.
      if (ObjectIndex::Slot* slot = index_.find(high, low)) {
        entry = &index_.objectOf(*slot);
        held = &slot->node;
      }
    } else if (objects_) {
      entry = objects_->find(*id);
    }
    if (!held) held = &nameToObject_[std::string(*id)];
  }
  return inflateEntry(objectID, entry, held);
}

std::shared_ptr<ProjectNode> PBXArchive::inflateEntry(const plist::PlistValue* objectID, const plist::PlistValue* entry,
                                                      std::shared_ptr<ProjectNode>* held) {
  if (!entry) platform::NSLog("Ooops. Object doesn't exist?");

  const bool inProgress = held && held->get() == &inProgressNode;
  if (held && *held && !inProgress) {
    platform::NSLog("*** File has multiple references to same object. ***\n\n");
    return *held;
  }
  // Made only for an object still to be inflated: each reference counts atomically, and the
  // node takes this one over.
  plist::PlistRef objData = plist::share(fileDictionary_, entry);
  if (inProgress) {
    platform::NSLog("Ooops. Object %@ refers to itself; a placeholder stands in for the reference.", objectID);
    return makePlaceholder(arena_.get(), objData, *this);
  }
  if (depth_ >= kMaxInflationDepth) {
    platform::NSLog("Ooops. Object %@ lies deeper than %@ nested references; a placeholder stands in for it.", objectID,
                    std::to_string(kMaxInflationDepth));
    return makePlaceholder(arena_.get(), objData, *this);
  }
  // Claimed only now, so that a cut object leaves its slot free for a shallower reference.
  // An ID that names no object is never under way: its placeholder inflates nothing.
  if (held && objData) *held = inProgressMarker;

  NodeRegistry::Factory factory = chooseClass(objData);
  std::shared_ptr<ProjectNode> node = factory ? factory(arena_.get()) : makeNode<PBXDummyObject>(arena_.get());

  // Neither table moves while nodes are initialized (the slot table has its final size, map
  // elements keep their addresses), so `held` is still the slot afterwards.
  ++depth_;
  node->inflateFrom(std::move(objData), *this);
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
