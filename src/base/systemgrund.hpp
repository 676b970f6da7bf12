#pragma once
// Why a system call failed, in words a user can act on.
#include <string>

namespace kavoskop {

// A German sentence for the common causes of a failed write or read
// (ENOSPC, EDQUOT, EROFS, EACCES, EPERM, EISDIR, ENOENT, ENOTDIR, ENOMEM,
// EFBIG); the system's own description for every other errno value.
std::string systemGrund(int fehler);

}  // namespace kavoskop
