// The destination of bindle-cli --list: it answers as a fresh destination would after the
// writes the run has made so far (a dry run's answers, with nothing standing there before),
// writes nothing, and remembers, in the order the engine hands them, every file, link and
// folder it was asked to make. The engine walks the entries exactly as a gather does, filters,
// --exclude patterns and the rule on links included, so what it remembers is what the gather
// would write.
#pragma once

#include <string>
#include <vector>

#include "copier/Destination.h"
#include "copier/DryRunDestination.h"
#include "copier/Gather.h"

namespace copier {

class ListDestination final : public Destination {
 public:
  // `root`: the gathered folder the listing stands for, as the log shows it.
  explicit ListDestination(std::string root) : written_(nullptr, root), root_(std::move(root)) {}

  std::string displayRoot() const override { return root_; }
  // One thread, list order: what is remembered comes in the order a gather writes.
  bool concurrent() const override { return false; }

  WriteStatus ensureFolderExists(const std::string& path) override { return written_.ensureFolderExists(path); }
  WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override;
  WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) override;
  WriteStatus makeLink(const std::string& path, const std::string& target) override;
  DestinationEntry inspect(const std::string& path) override { return written_.inspect(path); }
  int openForReading(const std::string& path) override { return written_.openForReading(path); }
  std::optional<std::string> readLink(const std::string& path) override { return written_.readLink(path); }
  std::optional<std::vector<std::string>> listFolder(const std::string& path) override {
    return written_.listFolder(path);
  }
  bool isFresh(const std::string& path) override { return written_.isFresh(path); }
  bool finish(bool cancelled, std::string& error) override { return written_.finish(cancelled, error); }

  // After the gather `result` of `listing`: the full source path of every regular file and
  // link the gather would write, and of every folder it would make that holds nothing, there
  // and in the source alike (a reader such as tar -T takes a folder with all it holds); in the
  // order written, each once. `projectFolder` and `projectPackage` as the gather was given.
  std::vector<std::string> sources(const GatherResult& result, const ListingResult& listing,
                                   const std::string& projectFolder, const std::string& projectPackage) const;

 private:
  struct Made {
    DestinationEntry::Kind kind;
    std::string path;    // below the root
    std::string source;  // a file's, as it was opened; empty for links and folders
  };

  DryRunDestination written_;
  std::string root_;
  std::vector<Made> made_;
};

}  // namespace copier
