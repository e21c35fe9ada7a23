// The synthetic project files the benchmarks read: bench/generate_project.py --cache (seed 1),
// kept in $BINDLE_BENCH_DIR (by default a "bench-data" folder beside the executable) and
// generated there when missing. The generator names the files, so compare_readers.py finds the
// same ones in the same folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace benchfiles {

inline std::filesystem::path benchDir() {
  if (const char* dir = std::getenv("BINDLE_BENCH_DIR"); dir && *dir) return dir;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::current_path() : exe.parent_path()) / "bench-data";
}

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The path of the synthetic file of about `mb` megabytes, generated when missing; nullopt
// when it cannot be made (the reason is printed).
inline std::optional<std::string> projectFile(int mb) {
  namespace fs = std::filesystem;
  static std::map<int, std::string> made;
  if (auto it = made.find(mb); it != made.end()) return it->second;
  const fs::path generator = fs::path(__FILE__).parent_path() / "generate_project.py";
  const std::string cmd = "python3 " + shellQuote(generator.string()) + " --seed 1 --size-mb " + std::to_string(mb) +
                          " --cache " + shellQuote(benchDir().string());
  // The generator prints the file's path, generating it first when it is not there.
  std::string path;
  if (FILE* out = popen(cmd.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) path += buffer;
    if (pclose(out) != 0) path.clear();
  }
  while (!path.empty() && path.back() == '\n') path.pop_back();
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) {
    std::fprintf(stderr, "could not generate the %d MB file with: %s\n", mb, cmd.c_str());
    return std::nullopt;
  }
  return made[mb] = path;
}

}  // namespace benchfiles
