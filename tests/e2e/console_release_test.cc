// The released uninstqz.exe as Windows sees it (its version and manifest)
// and as a Windows user runs it: copied into the game directory over the
// add-on's own uninstqz.exe and run from there, where it erases its own
// file too (Windows, and wine, refuse the plain delete of a running
// program's file).

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "console_session.h"
#include "game_outcome.h"

namespace e2e {
namespace {

using gamedir::Outcome;

// The manifest's resource: RT_MANIFEST, number 1 for a program.
constexpr WORD kManifestId = 1;
// Searched for as plain text, so the braces and the letter case must match the manifest exactly.
constexpr char kWindows10Id[] = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";
// The high word is the major version and the low word the minor one: 0x0002 and 0x0000 make 2.0.
constexpr DWORD kVersion200 = 0x00020000;

// Gives the manifest's text, or a marker in angle brackets that tells a program that could not be
// loaded from one without a manifest. The test prints this text when a search in it fails.
std::string ManifestOf(const std::filesystem::path& program) {
  // Loaded as data, the program's resources can be read without running any of its code.
  const HMODULE image =
      LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) return "<not loaded>";
  std::string text = "<none>";
  if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(kManifestId), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(image, found)) {
      // A resource has no terminating zero, so its length has to come from SizeofResource. The
      // bytes are copied because the pointer is no longer valid after FreeLibrary.
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    }
  }
  FreeLibrary(image);
  return text;
}

TEST(ConsoleRelease, TheProgramCarriesVersion200AndAManifestThatIsLongPathAwareWithItsSystems) {
  const std::filesystem::path program = ProgramPath();
  const std::string manifest = ManifestOf(program);
  EXPECT_NE(manifest.find("<longPathAware"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(kWindows10Id), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;

  // GetFileVersionInfoSizeW wants a place for this value and merely sets it to zero.
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version information";
  // Serves as a byte buffer. VerQueryValueW hands out pointers into it, so it must outlive both
  // fixed and text.
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, kVersion200);
  EXPECT_EQ(fixed->dwProductVersionMS, kVersion200);
  wchar_t* text = nullptr;
  // The block's name is made of language 0x0409, US English, and code page 0x04B0, which is 1200,
  // Unicode. The string is stored apart from the numbers checked above, so each could be wrong
  // alone.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_EQ(std::wstring(text), L"2.00");
}

// A result of 0 from rfind with start 0 means that the name begins with the prefix; whatever
// follows it does not matter.
bool AnythingAside(const std::filesystem::path& game) {
  for (const auto& entry : std::filesystem::directory_iterator(game)) {
    if (entry.path().filename().wstring().rfind(L"~uninstqz.", 0) == 0) return true;
  }
  return false;
}

// The session is put together by hand because StartConsoleSession sets the program to
// ProgramPath(), while here the copy inside the game directory has to run.
TEST(ConsoleRelease, RunFromTheGameDirectoryItsOwnFileIsGoneWithTheRestAndNothingOfItStays) {
  ConsoleSession session;
  session.game = session.tmp.Path() / "game";
  std::string error;
  ASSERT_TRUE(gamedir::Make(session.game, session.layout, &error)) << error;
  const std::filesystem::path own = session.game / "uninstqz.exe";
  std::error_code copied;
  // Without overwrite_existing, copy_file reports an error if the game directory already has a
  // file of that name.
  std::filesystem::copy_file(ProgramPath(), own, std::filesystem::copy_options::overwrite_existing, copied);
  ASSERT_FALSE(copied) << copied.message();
  ConsoleLaunch launch;
  launch.program = own;
  launch.workingDirectory = session.game;
  session.window = ConsoleWindow::Launch(launch, &error);
  ASSERT_TRUE(session.window) << error;
  ConsoleWindow& w = *session.window;

  ASSERT_TRUE(WaitsAtQuestion(w));
  w.SendKey(ConsoleKey::Enter);
  ExpectedScreen completion = StartScreen();
  PutCompletionNotice(&completion);
  ASSERT_TRUE(ShowsScreen(w, completion));
  // Checked while the program still waits at its notice: the name must be gone before the process
  // is.
  EXPECT_FALSE(std::filesystem::exists(own)) << "its name goes in its place among the erases";
  w.SendText("x");
  ASSERT_TRUE(w.WaitForExit());
  EXPECT_EQ(w.ExitCode(), 0u);

  // The end of the process is not yet the end of its file, so the directory is polled every 100 ms
  // until the file set aside has gone or kWaitLimit has passed.
  const auto limit = std::chrono::steady_clock::now() + kWaitLimit;
  while (AnythingAside(session.game) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(AnythingAside(session.game)) << "the file itself goes once the program has ended";
  EXPECT_TRUE(FilesAre(session, Outcome::Uninstalled));
  // The command that deleted it ran in the game directory: let it end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace e2e
