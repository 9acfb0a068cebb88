// screenshot: pictures of the uninstaller's screens for the README, taken
// from the real program's screen memory. The whole course runs, answered
// Yes, over the scripted device in a throwaway game directory; every screen
// the program hands to the device is kept, and the question, the progress
// notice and the completion notice are written out as SVG.
//
//   screenshot OUTDIR

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "console/screen_layout.h"
#include "support/scratch_dir.h"
#include "support/scripted_device.h"
#include "gamedir.h"
#include "screen_svg.h"
#include "uninstall/program.h"

namespace {
namespace fs = std::filesystem;

class RecordingDevice : public ScriptedDevice {
 public:
  void Present(const std::uint8_t* slot0, int cursorColumn, int cursorRow) override {
    ScriptedDevice::Present(slot0, cursorColumn, cursorRow);
    Screen frame;
    std::memcpy(frame.data(), slot0, frame.size());
    frames.push_back(frame);
  }
  std::vector<Screen> frames;
};

bool RowHolds(const Screen& screen, int row, const char* text) {
  std::string line;
  for (int c = 1; c <= ScreenColumns; ++c) line += static_cast<char>(screen[CellOffset(c, row)]);
  return line.find(text) != std::string::npos;
}

// The last screen shown with that title on row 10: the box complete, after
// its growing animation and before anything took it away.
const Screen* LastWith(const std::vector<Screen>& frames, const char* title) {
  const Screen* found = nullptr;
  for (const Screen& frame : frames) {
    if (RowHolds(frame, 10, title)) found = &frame;
  }
  return found;
}

struct Shot {
  const char* file;
  const char* title;  // on the box's top edge
  const char* caption;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot OUTDIR\n");
    return 2;
  }
  const fs::path outDir = fs::absolute(argv[1]);
  const ScratchDir work(ScratchDir::Enter::No);
  const fs::path game = work.Path() / "game";
  std::string error;
  if (!gamedir::Make(game, {}, &error) || chdir(game.c_str()) != 0) {
    std::fprintf(stderr, "screenshot: %s\n", error.empty() ? "cannot enter the game directory" : error.c_str());
    return 1;
  }

  RecordingDevice device;
  device.Type(Key::Enter, 1000);       // Yes
  device.Type(Key::Char(' '), 2000);   // ends the completion notice
  PrepareConsole(&device);
  RunProgram();

  const gamedir::Report report = gamedir::Check(game, {});
  if (report.outcome != gamedir::Outcome::Uninstalled) {
    std::fprintf(stderr, "screenshot: the run did not uninstall the sample; no pictures taken\n");
    return 1;
  }

  const Shot shots[] = {
      {"question.svg", "Are you sure", "The question, with Yes highlighted"},
      {"progress.svg", "Please wait...", "The progress notice during the uninstall run"},
      {"completion.svg", "Complete :", "The completion notice, waiting for a key"},
  };
  std::error_code ec;
  fs::create_directories(outDir, ec);
  for (const Shot& shot : shots) {
    const Screen* frame = LastWith(device.frames, shot.title);
    if (frame == nullptr) {
      std::fprintf(stderr, "screenshot: no screen showed \"%s\"\n", shot.title);
      return 1;
    }
    const fs::path path = outDir / shot.file;
    std::ofstream out(path, std::ios::trunc);
    out << ScreenToSvg(frame->data(), shot.caption);
    out.close();
    if (!out) {
      std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
