// The table from an "isa" value to the node class that represents it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "model/ProjectNode.h"

namespace NodeRegistry {

using Factory = std::shared_ptr<ProjectNode> (*)();

// The factory registered under `name`; nullptr when no class has that name.
Factory classNamed(std::string_view name);

}  // namespace NodeRegistry
