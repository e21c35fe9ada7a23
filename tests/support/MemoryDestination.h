// A Destination held in memory, for the engine's outcome tests: what stands there before a
// run is laid out in it, each failure the disk can give is injected by path (something appears
// there just before the write, no space, a write that takes a while, a failing finish), and
// afterwards the test reads the tree and the calls. It keeps the contract of
// copier/Destination.h and reports where the engine does not (two calls on one path at once,
// a call after finish).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "copier/Destination.h"
#include "copier/Reasons.h"

namespace testsupport {

class MemoryDestination final : public copier::Destination {
 public:
  using Kind = copier::DestinationEntry::Kind;
  struct Entry {
    Kind kind = Kind::File;
    std::string bytes;  // a file's bytes, a link's target
    mode_t mode = 0;    // what a file was written with
  };

  // `root` is what displayRoot() says; fresh: the root was made by this run (nothing stands
  // in it but what the run writes), as a new gathered folder is.
  explicit MemoryDestination(std::string root = "/memory/App", bool fresh = false, bool concurrent = true)
      : root_(std::move(root)), concurrent_(concurrent) {
    entries_[""] = Entry{Kind::Folder, {}, 0755};
    if (fresh) made_.insert("");
  }

  // --- What stands there before the run.
  void putFile(const std::string& path, std::string bytes) { put(path, Entry{Kind::File, std::move(bytes), 0644}); }
  void putFolder(const std::string& path) { put(path, Entry{Kind::Folder, {}, 0755}); }
  void putLink(const std::string& path, std::string target) { put(path, Entry{Kind::Link, std::move(target), 0777}); }

  // --- Failures, by path.
  // writeFile at `path` fails with `reason` and leaves nothing ("no space left on device").
  void failWrite(const std::string& path, std::string reason) { failures_[path] = std::move(reason); }
  // Just before writeFile puts `path` in place, another writer puts `bytes` there.
  void appearBeforeWrite(const std::string& path, std::string bytes) { intruders_[path] = std::move(bytes); }
  // Every writeFile takes this long (with workers, writes then finish out of order).
  void slowWrites(std::function<std::chrono::microseconds(const std::string& path)> delay) {
    delay_ = std::move(delay);
  }
  // finish() fails with `error`.
  void failFinish(std::string error) { finishError_ = std::move(error); }

  // --- What the run left.
  // Every entry by path ("" the root aside), with "d", "f BYTES" or "l TARGET".
  std::map<std::string, std::string> tree() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::map<std::string, std::string> out;
    for (const auto& [path, e] : entries_) {
      if (path.empty()) continue;
      out[path] = e.kind == Kind::Folder ? "d" : (e.kind == Kind::Link ? "l " : "f ") + e.bytes;
    }
    return out;
  }
  std::optional<Entry> entry(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  // writeFile calls as "path" or "path (replace)", in the order they began.
  std::vector<std::string> writes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return writes_;
  }
  // Breaches of the contract: two calls on one path at once, a call after finish, a path
  // that is not relative and lexically normal, a second finish.
  std::vector<std::string> breaches() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return breaches_;
  }
  std::optional<bool> finishedCancelled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return finished_;
  }

  // --- copier::Destination.
  std::string displayRoot() const override { return root_; }
  bool concurrent() const override { return concurrent_; }

  copier::WriteStatus ensureFolderExists(const std::string& path) override {
    Call call(*this, path);
    std::lock_guard<std::mutex> guard(mutex_);
    std::string at;
    for (std::size_t from = 0; from <= path.size();) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      at = path.substr(0, slash);
      auto it = entries_.find(at);
      if (it == entries_.end()) {
        entries_[at] = Entry{Kind::Folder, {}, 0755};
        made_.insert(at);
      } else if (it->second.kind != Kind::Folder) {
        return copier::WriteStatus::failure(
            std::string(it->second.kind == Kind::Link ? copier::reason::kLinkWhereFolderIsNeeded
                                                      : copier::reason::kFileWhereFolderIsNeeded),
            true);
      }
      from = slash + 1;
    }
    return {};
  }

  copier::WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override {
    Call call(*this, path, true);
    std::lock_guard<std::mutex> guard(mutex_);
    made = false;
    if (copier::WriteStatus parent = parentIsFolder(path); !parent.ok) return parent;
    auto it = entries_.find(path);
    if (it != entries_.end()) {
      if (it->second.kind == Kind::Folder) return {};
      return copier::WriteStatus::failure(std::string(copier::reason::kFileWhereFolderIsNeeded), true);
    }
    entries_[path] = Entry{Kind::Folder, {}, mode};
    made_.insert(path);
    made = true;
    return {};
  }

  copier::WriteStatus writeFile(const std::string& path, const copier::SourceFile& source, bool replace) override {
    Call call(*this, path, true);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      writes_.push_back(replace ? path + " (replace)" : path);
    }
    std::string bytes;
    if (!readAll(source.fd, bytes)) return copier::WriteStatus::failure("input/output error");
    if (delay_) std::this_thread::sleep_for(delay_(path));
    std::lock_guard<std::mutex> guard(mutex_);
    if (copier::WriteStatus parent = parentIsFolder(path); !parent.ok) return parent;
    if (auto it = failures_.find(path); it != failures_.end()) return copier::WriteStatus::failure(it->second);
    if (auto it = intruders_.find(path); it != intruders_.end()) {
      entries_[path] = Entry{Kind::File, it->second, 0644};
      intruders_.erase(it);
    }
    auto there = entries_.find(path);
    if (there != entries_.end() && (!replace || there->second.kind != Kind::File)) {
      return copier::WriteStatus::failure(std::string(copier::reason::kExistsAlready), true);
    }
    copier::WriteStatus status;
    status.bytes = bytes.size();
    entries_[path] = Entry{Kind::File, std::move(bytes), static_cast<mode_t>(source.st.st_mode & 01777)};
    return status;
  }

  copier::WriteStatus makeLink(const std::string& path, const std::string& target) override {
    Call call(*this, path, true);
    std::lock_guard<std::mutex> guard(mutex_);
    if (copier::WriteStatus parent = parentIsFolder(path); !parent.ok) return parent;
    if (entries_.contains(path)) return copier::WriteStatus::failure(std::string(copier::reason::kExistsAlready), true);
    entries_[path] = Entry{Kind::Link, target, 0777};
    return {};
  }

  copier::DestinationEntry inspect(const std::string& path) override {
    Call call(*this, path);
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return {};
    return {it->second.kind, it->second.bytes.size()};
  }

  int openForReading(const std::string& path) override {
    Call call(*this, path);
    std::string bytes;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto it = entries_.find(path);
      if (it == entries_.end() || it->second.kind != Kind::File) return -1;
      bytes = it->second.bytes;
    }
    // A real descriptor, as the engine reads it with pread and fstat.
    std::FILE* file = std::tmpfile();
    if (!file) return -1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    const int fd = written ? ::dup(::fileno(file)) : -1;
    std::fclose(file);
    return fd;
  }

  std::optional<std::string> readLink(const std::string& path) override {
    Call call(*this, path);
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || it->second.kind != Kind::Link) return std::nullopt;
    return it->second.bytes;
  }

  std::optional<std::vector<std::string>> listFolder(const std::string& path) override {
    Call call(*this, path);
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> names;
    const std::string prefix = path.empty() ? path : path + "/";
    for (const auto& [p, e] : entries_) {
      if (!p.empty() && p.starts_with(prefix) && p.find('/', prefix.size()) == std::string::npos) {
        names.push_back(p.substr(prefix.size()));
      }
    }
    return names;
  }

  bool isFresh(const std::string& path) override {
    std::lock_guard<std::mutex> guard(mutex_);
    return made_.contains(path);
  }

  bool finish(bool cancelled, std::string& error) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (finished_) breaches_.push_back("finish twice");
    finished_ = cancelled;
    if (finishError_.empty()) return true;
    error = finishError_;
    return false;
  }

 private:
  // Checks one call; a write (exclusive) marks `path` busy while it lasts: the engine never
  // writes one path from two workers at once.
  class Call {
   public:
    Call(MemoryDestination& d, const std::string& path, bool exclusive = false)
        : d_(d), path_(path), exclusive_(exclusive) {
      std::lock_guard<std::mutex> guard(d_.mutex_);
      if (d_.finished_) d_.breaches_.push_back("after finish: " + path);
      if (!isRelativeNormal(path)) d_.breaches_.push_back("not normal: " + path);
      if (exclusive_ && !d_.busy_.insert(path).second) d_.breaches_.push_back("at once: " + path);
    }
    ~Call() {
      if (!exclusive_) return;
      std::lock_guard<std::mutex> guard(d_.mutex_);
      d_.busy_.erase(path_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    MemoryDestination& d_;
    std::string path_;
    bool exclusive_;
  };

  static bool isRelativeNormal(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return path.empty();
    for (std::size_t from = 0; from <= path.size();) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      const std::string part = path.substr(from, slash - from);
      if (part.empty() || part == "." || part == "..") return false;
      from = slash + 1;
    }
    return true;
  }

  void put(const std::string& path, Entry entry) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      entries_.emplace(path.substr(0, slash), Entry{Kind::Folder, {}, 0755});
    }
    entries_[path] = std::move(entry);
  }

  // With mutex_ held.
  copier::WriteStatus parentIsFolder(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    auto it = entries_.find(slash == std::string::npos ? std::string() : path.substr(0, slash));
    if (it == entries_.end()) return copier::WriteStatus::failure("missing");
    if (it->second.kind == Kind::Folder) return {};
    return copier::WriteStatus::failure(std::string(copier::reason::kLinkWhereFolderIsNeeded), true);
  }

  static bool readAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
      if (n < 0) return false;
      if (n == 0) return true;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

  std::string root_;
  bool concurrent_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::set<std::string> made_;
  std::set<std::string> busy_;
  std::map<std::string, std::string> failures_;
  std::map<std::string, std::string> intruders_;
  std::function<std::chrono::microseconds(const std::string&)> delay_;
  std::string finishError_;
  std::optional<bool> finished_;
  std::vector<std::string> writes_;
  std::vector<std::string> breaches_;
};

}  // namespace testsupport
