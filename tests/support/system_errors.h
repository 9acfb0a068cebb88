#pragma once
// System error values for the tests that run on every platform. The fault
// seam (files/fault_injection.h) takes the platform's own: an errno value
// on POSIX, a system error code on Windows.

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#ifdef _WIN32
inline constexpr int kNotFoundFault = ERROR_FILE_NOT_FOUND;
inline constexpr int kTooManyOpenFiles = ERROR_TOO_MANY_OPEN_FILES;
inline constexpr int kAccessDeniedFault = ERROR_ACCESS_DENIED;
inline constexpr int kDeviceFault = ERROR_IO_DEVICE;
inline constexpr int kDiskFull = ERROR_DISK_FULL;
inline constexpr int kWriteProtected = ERROR_WRITE_PROTECT;
inline constexpr int kInvalidArgument = ERROR_INVALID_PARAMETER;
inline constexpr int kOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;
#else
inline constexpr int kNotFoundFault = ENOENT;
inline constexpr int kTooManyOpenFiles = EMFILE;
inline constexpr int kAccessDeniedFault = EACCES;
inline constexpr int kDeviceFault = EIO;
inline constexpr int kDiskFull = ENOSPC;
inline constexpr int kWriteProtected = EROFS;
inline constexpr int kInvalidArgument = EINVAL;
inline constexpr int kOutOfMemory = ENOMEM;
#endif
