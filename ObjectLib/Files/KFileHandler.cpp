/*
 * Turns a refused write check into a new, traced error chain and returns its code.
 */
#include "ObjectLib/Files/KFileHandler.h"

#include "ObjectLib/KErrorSite.h"
#include "Platform/Files/FileIo.h"

int32_t KFileHandler::CheckPermissions(const std::string& path) {
  if (Platform::MayWriteFile(path)) return 0;
  return KSetRootErrorTraced(kErrorPermissions, kClassNumber, __LINE__, nullptr);
}
