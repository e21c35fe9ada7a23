// A fresh folder under the system's temporary folder, removed with everything in it at scope
// end. Its path has no links in it, so paths that Bindle reports can be compared as text.
// Every test that needs a folder of its own on disk uses this one.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testsupport {

// Writes `contents` to the file at `path`, creating the folders above it; returns the path.
inline std::string writeFile(const std::filesystem::path& path, std::string_view contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return path.string();
}

class TempFolder {
 public:
  // Throws when the folder cannot be made: a test must never go on to write below "/".
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bindle-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // Folders that a test made unreadable or unwritable must be opened up again to be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
      }
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path, without a trailing "/"; empty when it could not be made.
  const std::string& path() const { return path_; }
  // The path of `relative` inside the folder.
  std::string path(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  // Writes `contents` to the relative path inside the folder, creating its folders; returns
  // the file's full path.
  std::string write(std::string_view relative, std::string_view contents) const {
    return writeFile(path(relative), contents);
  }
  // Creates the relative folder and those above it; returns its full path.
  std::string makeFolder(std::string_view relative) const {
    std::filesystem::create_directories(path(relative));
    return path(relative);
  }
  // Makes a symbolic link at the relative path that holds `target` as its text.
  void link(std::string_view target, std::string_view relative) const {
    std::filesystem::create_symlink(std::string(target), path(relative));
  }
  // Copies the tree at `source` (a fixture folder) into the folder, below `relative`.
  void copyFrom(const std::string& source, std::string_view relative = "") const {
    const std::string to = relative.empty() ? path_ : makeFolder(relative);
    std::filesystem::copy(source, to, std::filesystem::copy_options::recursive);
  }

  // Every entry below `relative`, sorted: "d x/" for a folder, "f x = contents" for a file,
  // "l x -> target" for a symbolic link (not followed).
  std::vector<std::string> tree(std::string_view relative = "") const {
    std::vector<std::string> lines;
    const std::filesystem::path top = relative.empty() ? path_ : path(relative);
    for (auto it = std::filesystem::recursive_directory_iterator(top);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string rel = it->path().lexically_relative(top).string();
      if (it->is_symlink()) {
        lines.push_back("l " + rel + " -> " + std::filesystem::read_symlink(it->path()).string());
      } else if (it->is_directory()) {
        lines.push_back("d " + rel + "/");
      } else {
        std::ifstream in(it->path(), std::ios::binary);
        lines.push_back("f " + rel + " = " + std::string(std::istreambuf_iterator<char>(in), {}));
      }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  std::string path_;
};

// A TempFolder that starts as a copy of the tree at `source` (a fixture folder).
class FixtureCopy : public TempFolder {
 public:
  explicit FixtureCopy(const std::string& source) { copyFrom(source); }
};

}  // namespace testsupport
