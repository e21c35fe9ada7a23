// Helpers for the model tests: loading project text and printing a graph as the browser shows it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "model/PBXArchive.h"
#include "model/PBXDummyObject.h"
#include "platform/Format.h"
#include "plist/PropertyList.h"
#include "support/XcodeProject.h"

namespace modeltest {

inline plist::PlistRef parse(std::string_view text) {
  plist::PlistRef dict = plist::propertyListFromString(text, "test.pbxproj");
  EXPECT_TRUE(dict && dict->isDictionary()) << "fixture text does not parse:\n" << text;
  return dict;
}

// An archive over a project whose objects table is `objects` (the text between the braces)
// and whose root is `root`.
inline std::string projectText(std::string_view objects, std::string_view root) {
  return testsupport::projectFileText(objects, root, "38");
}

inline std::shared_ptr<PBXArchive> load(std::string_view text,
                                        const std::string& projectPath = "/projects/Tool/Tool.xcodeproj") {
  return PBXArchive::initWithDictionary(parse(text), projectPath);
}

// The item's row as the browser shows it, a line feed in it written "\n" as `bindle-cli --tree`
// writes it, so that each row stays one line.
inline std::string line(const BrowserItem& item) {
  std::string row;
  for (char c : platform::describe(item.description())) {
    if (c == '\n') {
      row += "\\n";
    } else {
      row += c;
    }
  }
  return row;
}

// Every item below `item` in children-table order, one line each, two spaces per level.
inline void appendTree(std::string& out, const BrowserItem& item, int level) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out += line(item);
  out += '\n';
  for (std::int32_t i = 0; i < item.count(); ++i) {
    auto child = item.objectAtIndex(i);
    if (child) {
      appendTree(out, *child, level + 1);
    } else {
      out.append(static_cast<std::size_t>(level + 1) * 2, ' ');
      out += "<none>\n";
    }
  }
}

inline std::string tree(const BrowserItem& item) {
  std::string out;
  appendTree(out, item, 0);
  return out;
}

// The banner a placeholder logs for object data `data` (absent or not).
inline std::string banner(const plist::PlistRef& data) {
  const std::string isa = plist::describe(plist::valueForKey(data, "isa"));
  return "\n********** PBXDummyObject (" + isa + ") **********\n" + plist::describe(data) +
         "\n ---------- PBXDummyObject (" + isa + ") ----------\n";
}

inline const std::string kMultiple = "*** File has multiple references to same object. ***\n\n";
inline const std::string kMissing = "Ooops. Object doesn't exist?";
inline const std::string kNullData = "Ooops. Attempt to init object with NULL data.";

// The object data of `id` in the archive's dictionary.
inline plist::PlistRef object(const plist::PlistRef& dict, std::string_view id) {
  return plist::valueForKey(plist::valueForKey(dict, "objects"), id);
}

}  // namespace modeltest
