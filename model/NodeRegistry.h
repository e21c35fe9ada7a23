// The table from an "isa" value to the node class that represents it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "model/NodeArena.h"
#include "model/ProjectNode.h"

namespace NodeRegistry {

// A new node of the class, in `arena`, or on the heap when arena is nullptr.
using Factory = std::shared_ptr<ProjectNode> (*)(NodeArena* arena);

// The factory registered under `name`; nullptr when no class has that name.
Factory classNamed(std::string_view name);

}  // namespace NodeRegistry
