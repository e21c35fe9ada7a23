// Why an entry was not copied, as the report and the system log give it (EntryResult::reason,
// WriteStatus::reason). The texts are part of what users read and of the JSON report: they
// live here, once, so that the engine, the destinations and the tests say the same words.
#pragma once

#include <string_view>

namespace copier::reason {

// Planning.
inline constexpr std::string_view kTooManyUpwardSteps =
    "more \"../\" steps than the project folder has levels: not collectable";
inline constexpr std::string_view kNulInName = "a NUL character in its name, which no file can have";
inline constexpr std::string_view kGatheredFolderItself = "the gathered folder itself, which is never copied into";
inline constexpr std::string_view kOutsideGatheredFolder = "outside the gathered folder";
// A needed entry that an --exclude pattern leaves out (NeededEntry::excludedReason).
inline constexpr std::string_view kExcludedByPattern = "excluded by pattern";

// The source.
inline constexpr std::string_view kMissing = "missing";
inline constexpr std::string_view kCannotBeRead = "cannot be read: ";  // followed by the system's reason
inline constexpr std::string_view kNotCopied = ", not copied";         // after "a named pipe", "a device", ...
inline constexpr std::string_view kHoldsGatheredFolder = "holds the gathered folder";
inline constexpr std::string_view kLoopOfFolders = "a loop of folders";
inline constexpr std::string_view kChangedWhileCopying = "changed while copying";

// The run.
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kCancelledSoNoArchive = "the run was cancelled, so no archive was written";

// What stands in the destination.
inline constexpr std::string_view kExistsAndDiffers = "exists and differs";
inline constexpr std::string_view kExistsAlready = "exists already";
inline constexpr std::string_view kLinkWhereFolderIsNeeded = "a symbolic link stands where a folder is needed";
inline constexpr std::string_view kFileWhereFolderIsNeeded = "a file stands where a folder is needed";
inline constexpr std::string_view kLinkWhereFileIsNeeded = "a symbolic link stands where a file is needed";
inline constexpr std::string_view kFolderWhereFileIsNeeded = "a folder stands where a file is needed";
inline constexpr std::string_view kOtherThanAFile = "something other than a file stands there";

// A needed entry that links outside, asked to be followed, where it never is.
inline constexpr std::string_view kLinkToTheRoot = "it links to the root folder, which is never followed";
inline constexpr std::string_view kLinkIntoTheSystem = "it links into the system's folders, which are never followed";
inline constexpr std::string_view kLinkToWhatHoldsTheCopy =
    "it links to a folder that holds the gathered folder, which is never followed";

// The gathered folder as a whole.
inline constexpr std::string_view kGatheredFolderIsALink =
    "the gathered folder is a symbolic link and is never entered";
inline constexpr std::string_view kAnotherRunIsGathering = "another run is gathering into this folder";
inline constexpr std::string_view kHoldsProjectFiles =
    "it would hold the project's own files, so nothing is gathered into it";
inline constexpr std::string_view kNotAGatheredFolder =
    "it holds no project package, so it is no gathered folder, and an update leaves it alone";

}  // namespace copier::reason
