#pragma once
// Replacing a whole file so that a reader, or the next start after a crash, sees either
// the old content or the new one, never a torn mix.
#include <string>
#include <string_view>

namespace Platform {

enum class ReplaceFileStage {
  kNone,    // done: the new file is in the target's place
  kCreate,  // the target cannot be replaced (its links lead round; it is no regular
            // file), or the temporary file beside it could not be created
  kWrite,   // writing or flushing it failed
  kRename,  // it could not take the target's place
};

struct ReplaceFileResult {
  ReplaceFileStage stage = ReplaceFileStage::kNone;
  int error = 0;       // errno of the failed step
  std::string target;  // the file replaced, or that failed: the path, or the file its links
                       // lead to ("" when they lead round)
  bool Ok() const { return stage == ReplaceFileStage::kNone; }
};

struct ReplaceFileOptions {
  // The temporary file is "<path>.tmp", for a caller whose own lock keeps every other
  // writer of the file out: whatever has that name then (a file left there by a writer
  // that died, or something planted: a FIFO, a link, a second name of another file) loses
  // the name, is never opened, and the file is made anew. Without such a lock each
  // replacement makes a temporary file of a new name.
  bool lockedByCaller = false;
  // Mode 0600 for the new file, the writer's own; otherwise it takes the old file's mode
  // and, where the system lets the writer give them, its group and (as root) its owner;
  // else 0644. A file reached through a link keeps its own mode, group and owner either
  // way: it is shared on purpose.
  bool privateFile = false;
  // Called after the new file is written and synced, before it replaces the old one.
  void (*beforeRename)(const char* temporaryFile) = nullptr;
};

// Writes `bytes` to a new file in the target's folder, syncs it, renames it over
// `path` and syncs the folder. On a failure the temporary file is removed and the target
// keeps its old content. Once renamed into place the file is saved: a folder that cannot
// be synced then fails nothing, it is told to the process's UnsyncedFolderReporter.
//
// Only a regular file is replaced, or created where nothing is: a target that is a
// folder (EISDIR) or any other kind of file (ENXIO: a device, FIFO or socket) is refused
// at kCreate and left as it is, with nothing made beside it.
//
// A `path` that is a symbolic link (or a chain of them) is written through: the file it
// leads to is the target, replaced in its own folder, and the link stays a link, so a
// file shared through links keeps being updated. A link that leads nowhere yet creates
// the file it names. A caller with a lock of its own passes the file that lock guards
// (FileLock::Target(), the link's target): given a link, the temporary file beside the
// target always gets a name of its own, since nothing says the caller's lock is the
// target's.
[[nodiscard]] ReplaceFileResult ReplaceFileContents(const std::string& path, std::string_view bytes,
                                                    const ReplaceFileOptions& options = {});

// A folder that could not be synced after a file was renamed into it: the file is in
// place, but the rename may not survive a power cut.
struct UnsyncedFolder {
  std::string folder;
  std::string file;  // the file renamed into it
  int error = 0;     // errno of the failed open or sync
};

// Who hears of such a folder, for the whole process (null, the start: nobody), since
// this layer keeps no log. Called on the writer's thread right after the rename, maybe
// under the writer's lock: it must neither throw nor replace that file itself.
using UnsyncedFolderReporter = void (*)(const UnsyncedFolder& unsynced);
void SetUnsyncedFolderReporter(UnsyncedFolderReporter reporter);

// Test hook: called before a replacement syncs its folder; an answer other than 0 is the
// errno value the sync then fails with (null: none).
using FolderSyncHook = int (*)(const char* folder);
void SetFolderSyncHook(FolderSyncHook hook);

// The file a path leads to after every symbolic link at its end is followed (a relative
// link is taken from the link's folder); the path itself when it is no link or nothing
// is there. 0, or ELOOP for links that lead round (or more than 40 deep), or the errno
// value of a link that cannot be read.
[[nodiscard]] int FinalLinkTarget(const std::string& path, std::string& target);

}  // namespace Platform
