// One file of the project's file tree, and the reference kinds of older project files, which
// carry the same keys.
#pragma once

#include "model/ProjectNode.h"

class PBXFileReference : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXFileReference"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

  // The values as the file holds them: possibly absent, possibly of another kind.
  const plist::PlistRef& explicitFileType() const { return explicitFileType_; }
  const plist::PlistRef& path() const { return path_; }
  const plist::PlistRef& sourceTree() const { return sourceTree_; }
  const plist::PlistRef& includeInIndex() const { return includeInIndex_; }
  // The name of the stored reference type.
  std::string refType() const;
  // The stored reference type itself, absent when the file has none.
  const plist::PlistRef& storedRefType() const { return refType_; }

 private:
  plist::PlistRef explicitFileType_;
  plist::PlistRef path_;
  plist::PlistRef sourceTree_;
  plist::PlistRef refType_;
  plist::PlistRef includeInIndex_;
};

class PBXFolderReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXFolderReference"; }
};

class PBXFrameworkReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXFrameworkReference"; }
};

class PBXApplicationReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXApplicationReference"; }
};

class PBXExecutableFileReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXExecutableFileReference"; }
};

class PBXLibraryReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXLibraryReference"; }
};

class PBXBundleReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXBundleReference"; }
};

class PBXZipArchiveReference : public PBXFileReference {
 public:
  std::string className() const override { return "PBXZipArchiveReference"; }
};
