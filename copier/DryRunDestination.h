// The destination of a dry run: it answers as the real one would after the writes the run
// has made so far, and writes nothing. The engine then walks every entry exactly as a real
// run does, so what a dry run says (would copy, unchanged, differs, would replace, missing,
// couldn't copy) is what the real run would do, line for line.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "copier/Destination.h"

namespace copier {

class DryRunDestination final : public Destination {
 public:
  // `inner`: what stands there now (the existing gathered folder, or a given destination);
  // null when nothing does (no gathered folder yet, a new archive). `root` is shown then.
  DryRunDestination(Destination* inner, std::string root) : inner_(inner), root_(std::move(root)) {}

  std::string displayRoot() const override { return inner_ ? inner_->displayRoot() : root_; }
  bool concurrent() const override { return !inner_ || inner_->concurrent(); }

  WriteStatus ensureFolderExists(const std::string& path) override;
  WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override;
  WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) override;
  WriteStatus makeLink(const std::string& path, const std::string& target) override;
  DestinationEntry inspect(const std::string& path) override;
  int openForReading(const std::string& path) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::vector<std::string>> listFolder(const std::string& path) override;
  bool isFresh(const std::string& path) override;
  bool replaceOtherKinds() override {
    replacing_ = true;
    return true;
  }
  WriteStatus replaceLink(const std::string& path, const std::string& target) override;
  WriteStatus remove(const std::string& path) override;
  bool finish(bool cancelled, std::string& error) override;

 private:
  // What the run would have written at a path.
  struct Written {
    DestinationEntry::Kind kind = DestinationEntry::Kind::Nothing;
    std::uint64_t size = 0;
    std::string text;  // a file's source, or a link's target
  };

  DestinationEntry inspectLocked(const std::string& path);

  Destination* inner_;
  std::string root_;
  std::mutex mutex_;
  std::unordered_map<std::string, Written> written_;
  bool replacing_ = false;  // set before the run's first entry
};

}  // namespace copier
