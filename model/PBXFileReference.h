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
  plist::PlistRef explicitFileType() const { return plist::share(objectData_, explicitFileType_); }
  plist::PlistRef path() const { return plist::share(objectData_, path_); }
  plist::PlistRef sourceTree() const { return plist::share(objectData_, sourceTree_); }
  plist::PlistRef includeInIndex() const { return plist::share(objectData_, includeInIndex_); }
  // The name of the stored reference type.
  std::string refType() const;
  // The stored reference type itself, absent when the file has none.
  plist::PlistRef storedRefType() const { return plist::share(objectData_, refType_); }

 private:
  // Values inside objectData_, which keeps their document: a large project has a hundred
  // thousand file references, and a shared reference each would be twice the room.
  const plist::PlistValue* explicitFileType_ = nullptr;
  const plist::PlistValue* path_ = nullptr;
  const plist::PlistValue* sourceTree_ = nullptr;
  const plist::PlistValue* refType_ = nullptr;
  const plist::PlistValue* includeInIndex_ = nullptr;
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
