// One file of the project's file tree.
#pragma once

#include "model/ProjectNode.h"

class PBXFileReference : public ProjectNode {
 public:
  void initWithObjData(const platform::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXFileReference"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

  // The values as the file holds them: possibly absent, possibly of another kind.
  const platform::PlistRef& explicitFileType() const { return explicitFileType_; }
  const platform::PlistRef& path() const { return path_; }
  const platform::PlistRef& sourceTree() const { return sourceTree_; }
  const platform::PlistRef& includeInIndex() const { return includeInIndex_; }
  // The name of the stored reference type.
  std::string refType() const;

 private:
  platform::PlistRef explicitFileType_;
  platform::PlistRef path_;
  platform::PlistRef sourceTree_;
  platform::PlistRef refType_;
  platform::PlistRef includeInIndex_;
};
