// The browser's root for a workspace: one row for the workspace, each project it opened below
// it as the project's own archive, in workspace order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/PBXArchive.h"
#include "platform/PathUtilities.h"

namespace app {

class WorkspaceItem final : public BrowserItem {
 public:
  WorkspaceItem(std::string package, std::vector<std::shared_ptr<PBXArchive>> projects)
      : package_(std::move(package)), projects_(std::move(projects)) {}

  std::string className() const override { return "XCWorkspace"; }
  // "XCWorkspace { name = App.xcworkspace }", in the form of the archive's own row.
  std::optional<std::string> description() const override {
    return "XCWorkspace { name = " + platform::lastPathComponent(package_) + " }";
  }
  bool offersCount() const override { return true; }
  std::int32_t count() const override { return static_cast<std::int32_t>(projects_.size()); }
  // The projects are archives, not nodes: the delegate asks for them here.
  std::shared_ptr<PBXArchive> projectAtIndex(std::int32_t index) const {
    if (index < 0 || index >= count()) return nullptr;
    return projects_[static_cast<std::size_t>(index)];
  }
  const std::vector<std::shared_ptr<PBXArchive>>& projects() const { return projects_; }
  const std::string& package() const { return package_; }

 private:
  std::string package_;
  std::vector<std::shared_ptr<PBXArchive>> projects_;
};

}  // namespace app
