// The nodes' arena: room handed out aligned and apart, and the arena kept for as long as any
// node made in it lives, on whichever thread the last one goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "model/NodeArena.h"
#include "model/PBXFileReference.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

TEST(NodeArena, HandsOutAlignedRoomThatNeverOverlaps) {
  NodeArenaHold hold;
  NodeArena& arena = *hold.get();
  struct Room {
    char* at;
    std::size_t bytes;
  };
  std::vector<Room> rooms;
  // Sizes around the block sizes, and one larger than the largest block.
  for (const std::size_t bytes : {1, 8, 16, 24, 100, 4096, 16 << 10, 70 << 10, 3 << 20, 40, 7}) {
    for (int n = 0; n < 20; ++n) {
      auto* at = static_cast<char*>(arena.allocate(bytes));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u) << bytes;
      std::memset(at, 0xA5, bytes);
      rooms.push_back({at, bytes});
    }
  }
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    for (std::size_t j = i + 1; j < rooms.size(); ++j) {
      const bool apart = rooms[i].at + rooms[i].bytes <= rooms[j].at || rooms[j].at + rooms[j].bytes <= rooms[i].at;
      ASSERT_TRUE(apart) << i << " and " << j;
    }
  }
  for (std::size_t i = 0; i < rooms.size(); ++i) arena.release();
}

TEST(NodeArena, NodesOutliveTheirArchiveOnAnyThread) {
  LogCapture log;
  auto archive =
      load(projectText("R = {isa = PBXProject; mainGroup = G;};"
                       "G = {isa = PBXGroup; children = (F1, F2); name = Sources;};"
                       "F1 = {isa = PBXFileReference; path = a.m; sourceTree = \"<group>\";};"
                       "F2 = {isa = PBXFileReference; path = b.m; sourceTree = \"<group>\";};",
                       "R"));
  std::shared_ptr<ProjectNode> group = dynamic_cast<const PBXProject&>(*archive->rootObject()).mainGroup();
  std::shared_ptr<ProjectNode> file = group->objectAtIndex(1);
  archive.reset();
  // The group and the file are still whole once the archive is gone.
  EXPECT_EQ(line(*group), "PBXGroup { name = Sources, path = (null), refType = Absolute Path, sourceTree = (null) }");
  EXPECT_EQ(dynamic_cast<const PBXFileReference&>(*file).path()->string(), "b.m");
  group.reset();
  EXPECT_EQ(dynamic_cast<const PBXFileReference&>(*file).path()->string(), "b.m");
  // The last node goes on another thread, and the arena with it.
  std::thread([file = std::move(file)]() mutable { file.reset(); }).join();
}

}  // namespace
