// Lists arbitrary property lists as projects: from the dictionary through the archive to the
// needed entries, with no sub-project ever opened and the output log thrown away. The same
// listing is made twice and must come out the same, so no walk leaves state behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "copier/Copier.h"
#include "model/PBXArchive.h"

namespace {

class NullLog final : public copier::OutputLog {
 public:
  void append(std::string_view text) override { bytes += text.size(); }
  std::size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::silenceLog();
  plist::PlistRef dict = fuzzsupport::projectDictionary(data, size);
  if (!dict) return 0;
  auto archive = PBXArchive::initWithDictionary(dict, "/fuzz/App/App.xcodeproj");
  auto list = [&archive](NullLog& log) {
    const copier::ListingInputs inputs{
        *archive, log, [](const std::string&, const std::string&) { return std::shared_ptr<PBXArchive>(); }};
    return copier::printFilePathsInProject(inputs, archive->projectFolderPath());
  };
  NullLog first, second;
  const std::vector<std::string> needed = list(first);
  if (list(second) != needed || first.bytes != second.bytes) __builtin_trap();
  return 0;
}
