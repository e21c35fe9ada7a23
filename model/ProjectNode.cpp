/*
 * Supplies the defaults for classes without their own: no child at any index, and a text built
 * from stored identity.
 */
#include "model/ProjectNode.h"

#include "platform/Format.h"

std::shared_ptr<ProjectNode> BrowserItem::objectAtIndex(std::int32_t) const { return nullptr; }

std::optional<std::string> ProjectNode::description() const {
  return platform::stringWithFormat("%@ { objectID = %@, isa = %@ }", className(), objectID_,
                                    plist::valueForKey(objectData_, "isa"));
}
