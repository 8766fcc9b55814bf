// errno mapped to the Windows numbering that messages and logs show.
#include "platform/os_code.hpp"

#include <cerrno>

namespace jq::platform {

int os_code_from_errno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kOsFileNotFound;
    case ENOTDIR: return kOsPathNotFound;
    case ENAMETOOLONG: return kOsInvalidName;
    case EMFILE:
    case ENFILE: return kOsTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kOsAccessDenied;
    case EBADF: return kOsInvalidHandle;
    case ENOMEM: return kOsNotEnoughMemory;
    case EAGAIN: return kOsLockViolation;
    case EDEADLK: return kOsLockViolation;
    case ENOSPC:
    case EDQUOT: return kOsDiskFull;
    case EFBIG: return kOsDiskFull;
    case EEXIST: return kOsAlreadyExists;
    case EINVAL: return kOsInvalidParameter;
    case EIO: return kOsWriteFault;
    default: return err;  // unmapped: the native number is better than nothing
  }
}

int last_os_code() { return os_code_from_errno(errno); }

}  // namespace jq::platform
