#pragma once
// What each platform's file services (dos_files_posix.cc,
// dos_files_windows.cc) give the shared services of dos_files.h: the
// system's side of each operation, its errors already as DOS codes. Only
// the file services include this.

#include <cstddef>
#include <cstdint>

#include "files/dos_files.h"

namespace files_platform {

inline constexpr int kShortRead = 100;
inline constexpr int kShortWrite = 101;
inline constexpr int kDiskWriteError = 101;

// What an operation does decides the code of a system error without a DOS
// meaning.
enum class Kind { Read, Write, Other };

// The DOS code of a fault the seam injects, as the platform's own error.
int InjectedCode(int fault, Kind kind);

enum class Access { Read, ReadWrite };

int Open(const char* name, int recordSize, Access access, DosFile* file);
int FileSize(const DosFile& file, std::int64_t* records);
int Seek(const DosFile& file, std::int64_t record);
// Move exactly `bytes` bytes at the file's position; an end of file or a
// transfer of nothing is 100 on a read and 101 on a write.
int ReadFully(const DosFile& file, unsigned char* data, std::size_t bytes);
int WriteFully(const DosFile& file, const unsigned char* data, std::size_t bytes);
int Close(DosFile* file, int fault);
int Erase(const char* name);
enum class LockKind { Exclusive, Shared };

int Lock(const char* name, LockKind kind, DosFile* lock);
int LookUp(const char* name, DosEntry* entry);
int ProbeOpen(const char* name);
int ProbeErase(const char* name);
int Flush(const DosFile& file);
int FlushDirectory();
int Unlock(DosFile* lock, int fault);

}  // namespace files_platform
