/*
 * Turns the platform's report of an unsynced folder into a log warning, through a callback that
 * must be registered first.
 */
#include "BasicLib/MUnsyncedFolderWarning.h"

#include <string>

#include "BasicLib/MDebugOutput.h"
#include "BasicLib/MString.h"
#include "Platform/Errors/WinError.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Text/Utf.h"

namespace {

void WriteUnsyncedFolderWarning(const Platform::UnsyncedFolder& unsynced) {
  try {
    const std::string text = "The folder \"" + unsynced.folder + "\" could not be synced after \"" + unsynced.file +
                             "\" was saved in it (" + Platform::ErrnoText(unsynced.error) +
                             "): the file is saved, but a power cut may still undo that.";
    // The text is joined as UTF-8 and converted once, here; the record carries this source
    // position but names ReplaceFileContents as its function.
    WriteWarningRecord(__FILE__, __LINE__, u"ReplaceFileContents", MString(Platform::Utf8ToUtf16(text)));
  } catch (...) {
    // The record is lost rather than failing a save that succeeded.
  }
}

}  // namespace

void WarnOfUnsyncedFoldersInTheLog() noexcept { Platform::SetUnsyncedFolderReporter(&WriteUnsyncedFolderWarning); }
