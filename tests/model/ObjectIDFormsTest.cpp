// Object IDs in Xcode's form (24 upper-case hex digits) and in every other form share one
// identity: the same ID gives the same node, IDs that differ in a byte give different nodes,
// whichever table the archive keeps them in; and long lists, whose elements are fetched
// ahead, inflate exactly as short ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/ObjectIndex.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

const std::shared_ptr<ProjectNode>& mainGroupOf(const PBXArchive& archive) {
  return dynamic_cast<const PBXProject&>(*archive.rootObject()).mainGroup();
}

std::string fileObject(const std::string& id, const std::string& path) {
  return "\"" + id + "\" = {isa = PBXFileReference; path = \"" + path + "\";};";
}

TEST(ObjectIDForms, IDsThatDifferOnlyInCaseOrInOneByteNameTheirOwnObjects) {
  const std::string upper = "0123456789ABCDEF01234567";
  const std::string lower = "0123456789abcdef01234567";
  const std::string nonHex = "0123456789ABCDEF0123456G";
  const std::string shorter = "0123456789ABCDEF0123456";
  const std::string absent = "FEDCBA9876543210FEDCBA98";
  LogCapture log;
  auto dict =
      parse(projectText("R = {isa = PBXProject; mainGroup = G;};"
                        "G = {isa = PBXGroup; children = (\"" +
                            upper + "\", \"" + lower + "\", \"" + nonHex + "\", \"" + shorter + "\", \"" + absent +
                            "\", \"" + upper + "\", \"" + lower + "\", \"" + nonHex + "\", \"" + shorter + "\", \"" +
                            absent + "\");};" + fileObject(upper, "upper") + fileObject(lower, "lower") +
                            fileObject(nonHex, "nonHex") + fileObject(shorter, "shorter"),
                        "R"));
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& group = mainGroupOf(*archive);
  ASSERT_EQ(group->count(), 10);
  const std::vector<std::string> ids{upper, lower, nonHex, shorter};
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(group->objectAtIndex(i)->objectData(), object(dict, ids[std::size_t(i)])) << ids[std::size_t(i)];
    EXPECT_EQ(group->objectAtIndex(i + 5), group->objectAtIndex(i)) << ids[std::size_t(i)];
    for (std::int32_t j = 0; j < i; ++j) EXPECT_NE(group->objectAtIndex(i), group->objectAtIndex(j));
  }
  // An ID in Xcode's form that names no object gets one placeholder, shared by its references.
  EXPECT_EQ(group->objectAtIndex(4)->className(), "PBXDummyObject");
  EXPECT_EQ(group->objectAtIndex(4)->objectData(), nullptr);
  EXPECT_EQ(group->objectAtIndex(9), group->objectAtIndex(4));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMissing, kNullData, banner(nullptr), kMultiple, kMultiple,
                                                     kMultiple, kMultiple, kMissing, kMultiple}));
}

// The packing of an ID into the index's key: every byte value at every position of an ID,
// through the vector form and digit by digit, which must agree on the form and the key.
TEST(ObjectIDForms, PackingAgreesWithTheDigitsForEveryByteAtEveryPosition) {
  const std::string base = "0123456789ABCDEF0FEDCBA9";
  std::uint64_t high = 0;
  std::uint32_t low = 0;
  ASSERT_TRUE(ObjectIndex::packID(base, high, low));
  EXPECT_EQ(high, 0x0123456789ABCDEFull);
  EXPECT_EQ(low, 0x0FEDCBA9u);
  EXPECT_FALSE(ObjectIndex::packID(base.substr(0, 23), high, low));
  EXPECT_FALSE(ObjectIndex::packID(base + "0", high, low));
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string id = base;
      id[at] = static_cast<char>(byte);
      const bool hex = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F');
      std::uint64_t vectorHigh = 0, digitsHigh = 0;
      std::uint32_t vectorLow = 0, digitsLow = 0;
      const bool vector = ObjectIndex::packID(id, vectorHigh, vectorLow);
      const bool digits = ObjectIndex::packIDByDigits(id, digitsHigh, digitsLow);
      ASSERT_EQ(vector, hex) << "byte " << byte << " at " << at;
      ASSERT_EQ(digits, hex) << "byte " << byte << " at " << at;
      if (hex) {
        ASSERT_EQ(vectorHigh, digitsHigh) << "byte " << byte << " at " << at;
        ASSERT_EQ(vectorLow, digitsLow) << "byte " << byte << " at " << at;
      }
    }
  }
}

TEST(ObjectIDForms, CycleThroughIDsInXcodesFormGetsAPlaceholder) {
  const std::string g = "AAAAAAAAAAAAAAAAAAAAAAAA";
  const std::string h = "BBBBBBBBBBBBBBBBBBBBBBBB";
  LogCapture log;
  auto dict = parse(projectText("R = {isa = PBXProject; mainGroup = " + g + ";};" + g +
                                    " = {isa = PBXGroup; name = g; children = (" + h + ");};" + h +
                                    " = {isa = PBXGroup; name = h; children = (" + g + ", " + h + ");};",
                                "R"));
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& gNode = mainGroupOf(*archive);
  const auto hNode = gNode->objectAtIndex(0);
  ASSERT_EQ(hNode->count(), 2);
  EXPECT_EQ(hNode->objectAtIndex(0)->className(), "PBXDummyObject");
  EXPECT_EQ(hNode->objectAtIndex(0)->objectData(), object(dict, g));
  EXPECT_EQ(hNode->objectAtIndex(1)->className(), "PBXDummyObject");
  EXPECT_EQ(hNode->objectAtIndex(1)->objectData(), object(dict, h));
  const auto selfReference = [](const std::string& id) {
    return "Ooops. Object " + id + " refers to itself; a placeholder stands in for the reference.";
  };
  EXPECT_EQ(log.entries(), (std::vector<std::string>{selfReference(g), banner(object(dict, g)), selfReference(h),
                                                     banner(object(dict, h))}));
}

// A group with many children in Xcode's form, mixing build files that name file references,
// repeated IDs, absent IDs and values that are no ID: every child is the node a short list
// gives, in order, and the log is the same.
TEST(ObjectIDForms, LongListsInflateAsShortOnes) {
  const auto id = [](int n) {
    char text[25];
    std::snprintf(text, sizeof text, "%024X", n * 2654435761u);
    return std::string(text);
  };
  std::string objects = "R = {isa = PBXProject; mainGroup = G;};";
  std::string children;
  std::vector<std::string> refs;  // "" for a child that is no ID
  std::set<std::string> defined;
  for (int n = 1; n <= 60; ++n) {
    std::string ref;
    if (n % 13 == 0) {
      children += "{isa = PBXGroup;}, ";
      refs.push_back("");
      continue;
    }
    if (n % 7 == 0 && !refs[std::size_t(n - 4)].empty()) {
      ref = refs[std::size_t(n - 4)];  // a repeat
    } else if (n % 11 == 0) {
      ref = id(1000 + n);  // names no object
    } else {
      ref = id(n);
      defined.insert(ref);
      if (n % 2 == 0) {
        objects += ref + " = {isa = PBXBuildFile; fileRef = " + id(500 + n) + ";};";
        objects += fileObject(id(500 + n), "f" + std::to_string(n));
      } else {
        objects += fileObject(ref, "g" + std::to_string(n));
      }
    }
    children += ref + ", ";
    refs.push_back(ref);
  }
  objects += "G = {isa = PBXGroup; children = (" + children + ");};";

  LogCapture log;
  auto dict = parse(projectText(objects, "R"));
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& group = mainGroupOf(*archive);
  ASSERT_EQ(group->count(), std::int32_t(refs.size()));

  std::vector<std::string> expectedLog;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const auto child = group->objectAtIndex(std::int32_t(i));
    ASSERT_NE(child, nullptr) << i;
    const std::string& ref = refs[i];
    const bool repeat = !ref.empty() && !seen.insert(ref).second;
    if (ref.empty() || !defined.count(ref)) expectedLog.push_back(kMissing);
    if (repeat) {
      expectedLog.push_back(kMultiple);
    } else if (ref.empty() || !defined.count(ref)) {
      expectedLog.push_back(kNullData);
      expectedLog.push_back(banner(nullptr));
    }
    EXPECT_EQ(child->objectData(), ref.empty() ? nullptr : object(dict, ref)) << i;
    for (std::size_t j = 0; j < i; ++j) {
      if (!ref.empty() && refs[j] == ref) {
        EXPECT_EQ(group->objectAtIndex(std::int32_t(j)), child) << i << " " << j;
      }
    }
    if (child->className() == "PBXBuildFile") {
      ASSERT_NE(child->objectAtIndex(0), nullptr) << i;
      EXPECT_EQ(child->objectAtIndex(0)->className(), "PBXFileReference") << i;
      EXPECT_EQ(child->objectAtIndex(0)->objectData(),
                object(dict, plist::describe(plist::valueForKey(child->objectData(), "fileRef"))));
    }
  }
  EXPECT_EQ(log.entries(), expectedLog);
}

}  // namespace
