// The file services' Windows rules: system error codes, names matched by
// Windows, only plain names, only files on a disk, files in use kept.

#include "files/dos_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos_files_fixture.h"
#include "support/test_support.h"

namespace {

const FaultCase kSystemErrorCases[] = {
    {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND, 2, 2, 2, 2, 2, 2, 2},
    {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, 3, 3, 3, 3, 3, 3, 3},
    {"ERROR_INVALID_NAME", ERROR_INVALID_NAME, 3, 3, 3, 3, 3, 3, 3},
    {"ERROR_BAD_PATHNAME", ERROR_BAD_PATHNAME, 3, 3, 3, 3, 3, 3, 3},
    {"ERROR_FILENAME_EXCED_RANGE", ERROR_FILENAME_EXCED_RANGE, 3, 3, 3, 3, 3, 3, 3},
    {"ERROR_TOO_MANY_OPEN_FILES", ERROR_TOO_MANY_OPEN_FILES, 4, 4, 4, 4, 4, 4, 4},
    {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, 5, 5, 5, 5, 5, 5, 5},
    {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, 5, 5, 5, 5, 5, 5, 5},
    {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION, 5, 5, 5, 5, 5, 5, 5},
    {"ERROR_INVALID_HANDLE", ERROR_INVALID_HANDLE, 6, 6, 6, 6, 6, 6, 6},
    {"ERROR_HANDLE_DISK_FULL", ERROR_HANDLE_DISK_FULL, 5, 100, 5, 100, 101, 101, 5},
    {"ERROR_DISK_FULL", ERROR_DISK_FULL, 5, 100, 5, 100, 101, 101, 5},
    {"ERROR_IO_DEVICE", ERROR_IO_DEVICE, 5, 100, 5, 100, 101, 101, 5},
    {"ERROR_CRC", ERROR_CRC, 5, 100, 5, 100, 101, 101, 5},
    {"ERROR_INVALID_PARAMETER", ERROR_INVALID_PARAMETER, 5, 100, 5, 100, 101, 101, 5},
    {"short transfer", kShortTransfer, 5, 100, 5, 100, 101, 101, 5},
};

TEST_F(FileServices, MapsEachSystemErrorToTheDosCodeOfTheFailingOperation) {
  ExpectEachFaultMapped(kSystemErrorCases);
}

TEST_F(FileServices, NamesAreMatchedByWindowsWithoutRegardToCase) {
  const struct {
    const char* label;
    const char* entry;
    const char* asked;
    bool found;
  } cases[] = {
      {"lower finds upper", "SUPERU.QZ", "superu.qz", true},
      {"upper finds lower", "doom2.exe", "DOOM2.EXE", true},
      {"mixed finds mixed", "Doom2.Exe", "dOOM2.eXE", true},
      {"whole name only", "superu.qz.old", "superu.qz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir inner;
    WriteFile(c.entry, c.entry);
    if (!c.found) {
      DosFile file;
      EXPECT_EQ(DosOpen(c.asked, 1, &file), 2);
      EXPECT_EQ(DosErase(c.asked), 2);
      EXPECT_TRUE(Exists(c.entry));
      continue;
    }
    EXPECT_EQ(Contents(c.asked), c.entry);
    EXPECT_EQ(DosErase(c.asked), 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
}

// Windows looks every name up in the directory, spelled as on the disk or
// not: a failing search keeps any of them from being opened, locked or
// erased, and the file stays.
TEST_F(FileServices, EveryNameIsSearchedForEvenAsSpelled) {
  WriteFile("SUPERU.QZ", "kept");
  DosFile file;
  FailDirectorySearch(FileOperationsDone() + 1, ERROR_IO_DEVICE);
  EXPECT_EQ(DosOpen("SUPERU.QZ", 1, &file), 5);
  FailDirectorySearch(FileOperationsDone() + 1, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosLock("SUPERU.QZ", &file), 5);
  EXPECT_TRUE(Unopened(file));
  FailDirectorySearch(FileOperationsDone() + 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosErase("SUPERU.QZ"), 5);
  EXPECT_EQ(ReadFile("SUPERU.QZ"), "kept");
}

TEST_F(FileServices, NamesThatAreNotPlainNeverReachOutsideTheDirectory) {
  WriteFile("outside.txt", "keep");
  ASSERT_TRUE(CreateDirectoryA("work", nullptr));
  ASSERT_TRUE(CreateDirectoryA("work\\sub", nullptr));
  WriteFile("work\\sub\\inner.txt", "keep");
  ASSERT_TRUE(SetCurrentDirectoryA("work"));
  const std::string absolute = dir_.Path().string() + "\\outside.txt";
  const std::string verbatim = "\\\\?\\" + absolute;
  const std::string longName(300, 'a');
  for (const char* name :
       {"", ".", "..", "..\\outside.txt", "../outside.txt", "sub\\inner.txt", "sub/inner.txt", "C:outside.txt",
        absolute.c_str(), verbatim.c_str(), "*.txt", "inner.tx?", "\"inner.txt\"", "<inner.txt", "inner.txt>",
        "inner|txt", "inner.txt::$DATA", longName.c_str()}) {
    SCOPED_TRACE(name);
    DosFile file;
    EXPECT_EQ(DosOpen(name, 1, &file), 3);
    EXPECT_EQ(DosErase(name), 3);
  }
  DosFile file;
  EXPECT_EQ(DosOpen("sub", 1, &file), 5) << "a folder is a plain name, but no file";
  EXPECT_EQ(DosErase("sub"), 5);
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_EQ(ReadFile("outside.txt"), "keep");
  EXPECT_EQ(ReadFile("work\\sub\\inner.txt"), "keep");
}

TEST_F(FileServices, DeviceNamesAreNeitherOpenedNorErased) {
  for (const char* name : {"NUL", "nul.qz", "Nul.Exe"}) {
    SCOPED_TRACE(name);
    DosFile file;
    EXPECT_EQ(DosOpen(name, 1, &file), 5);
    EXPECT_TRUE(Unopened(file));
    EXPECT_EQ(DosErase(name), 5);
  }
}

TEST_F(FileServices, AFileInUseElsewhereIsKept) {
  const struct {
    const char* label;
    DWORD share;
    int open, erase;
  } cases[] = {
      {"shared with nobody", 0, 5, 5},
      {"shared for reading and writing only", FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("QZ.WAD", "wad");
    const HANDLE holder =
        CreateFileA("QZ.WAD", GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    DosFile file;
    EXPECT_EQ(DosOpen("qz.wad", 1, &file), c.open);
    if (c.open == 0) {
      EXPECT_EQ(DosClose(&file), 0);
    }
    EXPECT_EQ(DosErase("qz.wad"), c.erase);
    CloseHandle(holder);
    EXPECT_EQ(ReadFile("QZ.WAD"), "wad");
  }
}

// Windows keeps the file of a running program: the add-on's own
// uninstaller, run from the game directory, cannot erase itself.
TEST_F(FileServices, TheFileOfARunningProgramIsKept) {
  char self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  ASSERT_TRUE(length > 0 && length <= MAX_PATH);
  ASSERT_TRUE(CopyFileA(self, "UNINSTQZ.EXE", TRUE));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION running{};
  char command[] = "UNINSTQZ.EXE";
  ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &startup, &running));

  EXPECT_EQ(DosErase("uninstqz.exe"), 5);
  EXPECT_TRUE(Exists("UNINSTQZ.EXE"));

  TerminateProcess(running.hProcess, 0);
  WaitForSingleObject(running.hProcess, INFINITE);
  CloseHandle(running.hThread);
  CloseHandle(running.hProcess);
  EXPECT_EQ(DosErase("uninstqz.exe"), 0) << "once it has ended, it goes";
}

// The program's own file, run from the game directory: Windows refuses its
// delete, so its name goes aside at once, in its place among the erases,
// and the file itself is gone soon after the program ends, with nothing of
// it left anywhere. The program is a copy of these tests named
// UNINSTQZ.EXE, run in the directory; it erases as the uninstaller does, a
// file before and a file after its own, and writes down what it saw.
constexpr wchar_t kSelfEraseVariable[] = L"UQ_SELF_ERASE";
constexpr char kSeen[] = "seen.txt";

std::string Seen;

void NoteWhatIsLeft() {
  Seen += Exists("UNINSTQZ.EXE") ? " own file there" : " own file gone";
  Seen += Exists("QZ.WAD") ? ", next one there;" : ", next one gone;";
}

TEST(FileServicesChild, DISABLED_ErasesAsTheUninstallerDoes) {
  wchar_t mode[16] = {};
  if (GetEnvironmentVariableW(kSelfEraseVariable, mode, 16) == 0) GTEST_SKIP() << "only as the copy run below";
  ResetFileOperations();
  // The second erase is the program's own file.
  if (std::wstring(mode) == L"refused") FailFileOperation(2, ERROR_ACCESS_DENIED);
  CallAfterFileOperation(2, NoteWhatIsLeft);
  for (const char* name : {"qzr.exe", "uninstqz.exe", "qz.wad"}) Seen += " " + std::to_string(DosErase(name));
  WriteFile(kSeen, Seen);
  // An ordinary end, through exit.
  std::exit(0);
}

bool AnyLeftOf(const std::string& prefix) {
  for (const std::string& entry : Entries()) {
    if (entry.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST_F(FileServices, TheProgramsOwnFileIsGoneInItsPlaceAndNothingOfItStaysOnceItHasEnded) {
  char self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  ASSERT_TRUE(length > 0 && length <= MAX_PATH);
  // As the real refusal of Windows (and of wine, which refuses it too), and
  // as the seam makes it.
  for (const wchar_t* mode : {L"real", L"refused"}) {
    SCOPED_TRACE(mode == std::wstring(L"real") ? "refused by the system" : "refused through the seam");
    ScratchDir game;
    WriteFile("QZR.EXE", "qzr");
    WriteFile("QZ.WAD", "wad");
    ASSERT_TRUE(CopyFileA(self, "UNINSTQZ.EXE", TRUE));
    SetEnvironmentVariableW(kSelfEraseVariable, mode);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION running{};
    char command[] = "UNINSTQZ.EXE --gtest_also_run_disabled_tests "
                     "--gtest_filter=FileServicesChild.DISABLED_ErasesAsTheUninstallerDoes";
    const BOOL started =
        CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &running);
    SetEnvironmentVariableW(kSelfEraseVariable, nullptr);
    ASSERT_TRUE(started);
    WaitForSingleObject(running.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(running.hProcess, &status);
    CloseHandle(running.hThread);
    CloseHandle(running.hProcess);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(ReadFile(kSeen), " 0 own file gone, next one there; 0 0");

    // The file itself goes once the program has ended.
    for (int waited = 0; waited < 300 && AnyLeftOf("~uninstqz."); ++waited) ::Sleep(100);
    EXPECT_FALSE(AnyLeftOf("~uninstqz."));
    EXPECT_FALSE(Exists("UNINSTQZ.EXE"));
    EXPECT_FALSE(Exists("QZR.EXE"));
    EXPECT_FALSE(Exists("QZ.WAD"));
    // The command that deleted it runs in the directory: let it end first.
    ::Sleep(500);
  }
}

}  // namespace
