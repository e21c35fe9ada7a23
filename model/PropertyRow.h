// A browser row for one stored key and its value, such as a build setting or a script: not
// an object of the file, so the archive never inflates one and the registry does not know it.
#pragma once

#include <string>
#include <string_view>

#include "model/NodeReferences.h"

class PropertyRow : public ProjectNode {
 public:
  PropertyRow(std::string key, plist::PlistRef value) : key_(std::move(key)), value_(std::move(value)) {}
  // A row holds what it was made with and reads nothing.
  void initWithObjData(const plist::PlistRef&, PBXArchive&) override {}

  std::string className() const override { return "PropertyRow"; }
  // "KEY = value", the value as %@ prints it: "MACOSX_DEPLOYMENT_TARGET = 10.13".
  std::optional<std::string> description() const override;

  const std::string& key() const { return key_; }
  const plist::PlistRef& value() const { return value_; }

 private:
  std::string key_;
  plist::PlistRef value_;
};

// Appends a row for the value under `key` of objData, when there is one.
void appendPropertyRow(const plist::PlistRef& objData, std::string_view key, NodeList& into);
// Appends a row for each entry of the dictionary `settings`, sorted by key (byte order), so
// that the rows do not follow the file's order, which differs between writers.
void appendSettingRows(const plist::PlistRef& settings, NodeList& into);
