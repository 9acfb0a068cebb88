#pragma once
// What each platform's file services (dos_files_posix.cc,
// dos_files_windows.cc) give the shared services of dos_files.h: the
// system's side of each operation, its errors already as DOS codes. Only
// the file services include this.

#include <cstddef>
#include <cstdint>

#include "files/dos_files.h"

namespace files_platform {

inline constexpr int kDiskWriteError = 101;

// What an operation does decides the code of a system error without a DOS
// meaning.
enum class Kind { Read, Write, Other };

// The DOS code of a fault the seam injects, as the platform's own error.
int InjectedCode(int fault, Kind kind);

int Open(const char* name, int recordSize, DosFile* file);
int FileSize(const DosFile& file, std::int64_t* records);
int Seek(const DosFile& file, std::int64_t record);
// fault: the seam's, which a read or write may take as a short transfer.
int Read(const DosFile& file, void* records, std::size_t count, int fault);
int Write(const DosFile& file, const void* records, std::size_t count, int fault);
int Close(DosFile* file, int fault);
int Erase(const char* name);
int Lock(const char* name, DosFile* lock);
int Flush(const DosFile& file);
int Unlock(DosFile* lock, int fault);

}  // namespace files_platform
