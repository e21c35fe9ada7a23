// Inflates arbitrary property lists into an archive and walks every node the browser can
// reach, asking each for its description, its count and each of its children.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "FuzzSupport.h"
#include "model/PBXArchive.h"
#include "model/ProjectNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::silenceLog();
  plist::PlistRef dict = fuzzsupport::projectDictionary(data, size);
  if (!dict) return 0;
  (void)projectProblem(dict);
  auto archive = PBXArchive::initWithDictionary(dict, "/fuzz/App/App.xcodeproj");
  if (!archive->rootObject() || archive->objectAtIndex(0) != archive->rootObject()) __builtin_trap();
  (void)archive->description();

  // Each node once: shared nodes would make a walk by paths exponential. An explicit stack,
  // since a graph may be a thousand references deep.
  std::unordered_set<const BrowserItem*> seen;
  std::vector<std::shared_ptr<ProjectNode>> pending{archive->rootObject()};
  while (!pending.empty()) {
    std::shared_ptr<ProjectNode> node = std::move(pending.back());
    pending.pop_back();
    if (!node || !seen.insert(node.get()).second) continue;
    (void)node->className();
    (void)node->description();
    const std::int32_t count = node->count();
    if (count < 0 || (count > 0 && !node->offersCount())) __builtin_trap();
    for (std::int32_t i = 0; i < count; ++i) pending.push_back(node->objectAtIndex(i));
  }
  return 0;
}
