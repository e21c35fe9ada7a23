// The archive destination when no archive library is built in: every archive is refused.
#include "copier/Destination.h"

namespace copier {

std::unique_ptr<Destination> makeArchiveDestination(const std::string& archivePath, const std::string& rootName,
                                                    std::string& error, const std::atomic<bool>* cancel,
                                                    const ArchiveSettings& settings) {
  (void)archivePath;
  (void)rootName;
  (void)cancel;
  (void)settings;
  error = "archive output is not built in";
  return nullptr;
}

}  // namespace copier
