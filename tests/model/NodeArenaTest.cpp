// The nodes' arena: room handed out aligned and apart, and the arena kept for as long as any
// node made in it lives, on whichever thread the last one goes.
#include <gtest/gtest.h>

#include <algorithm>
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

// Room handed out through a reservation whose pages come in on other threads, on past its
// end and after its fill stopped, keeps what was written to it.
TEST(NodeArena, ReservedRoomKeepsItsBytesThroughAndPastTheReservation) {
  NodeArenaHold hold;
  NodeArena& arena = *hold.get();
  arena.allocate(100);  // a block begun before the reservation
  arena.reserve(std::size_t(64) << 20);
  struct Room {
    unsigned char* at;
    std::size_t bytes;
    unsigned char mark;
  };
  std::vector<Room> rooms;
  std::size_t total = 0;
  auto take = [&](std::size_t bytes) {
    auto* at = static_cast<unsigned char*>(arena.allocate(bytes));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u) << bytes;
    const auto mark = static_cast<unsigned char>(1 + rooms.size() % 251);
    std::memset(at, mark, bytes);
    rooms.push_back({at, bytes, mark});
    total += bytes;
  };
  // Small rooms as nodes take them, then large ones to run past the reservation's end, with
  // the fill stopped half-way.
  for (int n = 0; n < 20000; ++n) take(112);
  while (total < (std::size_t(40) << 20)) take(std::size_t(1) << 20);
  arena.stopFill();
  while (total < (std::size_t(80) << 20)) take((std::size_t(3) << 20) + 48);
  for (int n = 0; n < 100; ++n) take(112);
  for (const Room& room : rooms) {
    ASSERT_EQ(room.at[0], room.mark);
    ASSERT_EQ(room.at[room.bytes - 1], room.mark);
  }
  std::sort(rooms.begin(), rooms.end(), [](const Room& a, const Room& b) { return a.at < b.at; });
  for (std::size_t i = 1; i < rooms.size(); ++i) ASSERT_LE(rooms[i - 1].at + rooms[i - 1].bytes, rooms[i].at) << i;
  arena.release();  // the room taken before the reservation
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
