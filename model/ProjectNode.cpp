#include "model/ProjectNode.h"

#include <cstdio>

std::optional<std::string> BrowserItem::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + className() + ": " + address + ">";
}

std::shared_ptr<ProjectNode> BrowserItem::objectAtIndex(std::int32_t) const { return nullptr; }
