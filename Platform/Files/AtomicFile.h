#pragma once
// Replacing a whole file so that a reader, or the next start after a crash, sees either
// the old content or the new one, never a torn mix.
#include <string>
#include <string_view>

namespace Platform {

enum class ReplaceFileStage {
  kNone,    // done
  kCreate,  // the temporary file beside the target could not be created
  kWrite,   // writing or flushing it failed
  kRename,  // it could not take the target's place
};

struct ReplaceFileResult {
  ReplaceFileStage stage = ReplaceFileStage::kNone;
  int error = 0;  // errno of the failed step
  bool Ok() const { return stage == ReplaceFileStage::kNone; }
};

// Writes `bytes` to a new file in the target's folder, syncs it, renames it over
// `path` and syncs the folder. On failure the temporary file is removed and the target
// keeps its old content. The new file takes the old one's mode, else 0644.
ReplaceFileResult ReplaceFileContents(const std::string& path, std::string_view bytes);

// True when `path` is an existing regular file that can be opened for reading; the
// file is closed again at once.
bool CanOpenFileForReading(const std::string& path);

}  // namespace Platform
