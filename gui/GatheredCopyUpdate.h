// Update Gathered Copy: an update's dry run first (the preview), then, from what it found,
// the next step: the update itself, a question before anything is removed, or Gather when
// there is no gathered copy to update.
#pragma once

#include <QString>

#include <vector>

#include "copier/Gather.h"

struct RunResult;

namespace gatheredcopy {

enum class Next {
  Stop,         // the preview never reached the gathered folder: not opened, refused, or cancelled
  OfferGather,  // there is no gathered folder yet
  Ask,          // the update would remove something: ask first
  Update        // nothing would be removed: update at once
};

// What follows the preview.
Next afterPreview(const RunResult& preview);

// The question before the removal: "Remove 3 files and folders from the gathered copy that the
// project no longer names?"; one item is named by its kind ("Remove 1 folder ...").
QString removalQuestion(const std::vector<copier::RemovedItem>& removed);

// The items, one a line, as the log writes their paths, each followed by its kind when it is
// not a file: "/p/App/Old.h", "/p/App/Assets  (folder)".
QString removalList(const std::vector<copier::RemovedItem>& removed);

// "file", "folder", "link" or "package".
QString kindName(copier::EntryKind kind);

}  // namespace gatheredcopy
