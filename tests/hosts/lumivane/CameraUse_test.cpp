// `lumivane camera use`: what it keeps, what it says, and what programs then show.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <map>

#include "hosts/lumivane/ExitCodes.h"
#include "platform/ImageIO/ImageData.h"
#include "tests/hosts/lumivane/CameraScene.h"
#include "tests/support/RunningProgram.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ProgramResult;
using test::ScopedVariable;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class CameraUse : public CameraScene {
 protected:
  /// The picture that the filter shows now.
  struct Picture {
    std::size_t width = 0;
    std::size_t height = 0;
  };
  static Picture Snapshot() {
    const ProgramResult run =
        built_program::Lumivane({"snapshot", "--out", "-", "--require-camera", "--warm-up", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const ImageIODecoded decoded =
        ImageIODecode({reinterpret_cast<const std::uint8_t*>(run.out.data()), run.out.size()});
    EXPECT_NE(decoded.image, nullptr) << decoded.error;
    if (decoded.image == nullptr) return {};
    Picture picture;
    picture.width = CGImageGetWidth(decoded.image);
    picture.height = CGImageGetHeight(decoded.image);
    CGImageRelease(decoded.image);
    return picture;
  }
  /// Luma and both chromas at the middle of a frame of raw UYVY.
  static std::array<int, 3> Middle(const std::string& frame, std::size_t width = 640) {
    if (frame.size() < 4 * width) return {};
    const std::size_t pair = (frame.size() / 2 + width) / 4 * 4;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frame[pair + i]); };
    return {byte(1), byte(0), byte(2)};
  }
  static std::string WithoutBlankLines(const std::string& text) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) kept += line + "\n";
    }
    return kept;
  }
  static bool IsRed(const std::array<int, 3>& yuv) { return yuv[2] > 200 && yuv[0] < 110; }
  static bool IsBlue(const std::array<int, 3>& yuv) { return yuv[1] > 200 && yuv[0] < 60; }
};

TEST_F(CameraUse, AloneShowsTheSettingsAndChangesNothing) {
  const ProgramResult run = Camera({"use"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith(File().string() + "\n"));
  EXPECT_THAT(run.out, HasSubstr("\n  source       auto\n  size         640x480\n"));
  EXPECT_THAT(run.out, HasSubstr("\n  stale-after  1\n"));
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(CameraUse, KeepsWhatItIsTold) {
  Install();
  const json answer = Json({"use", "test:ball", "--size", "320x240", "--rate", "12.5", "--flip",
                            "both", "--stale-after", "2"});
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["inEffect"], true);
  EXPECT_EQ(answer["settings"]["file"], File().string());
  EXPECT_EQ(answer["settings"]["values"]["source"], "test:ball");
  EXPECT_EQ(answer["settings"]["values"]["rate"], "12.5");
  EXPECT_EQ(answer["settings"]["values"]["fit"], "letterbox") << "not set, and shown all the same";
  EXPECT_THAT(answer["settings"]["complaints"], IsEmpty());
  EXPECT_THAT(Settings(),
              HasSubstr("[camera]\nsource=test:ball\nsize=320x240\nrate=12.5\nflip=both\n"
                        "stale-after=2\n"));
  struct stat info = {};
  ASSERT_EQ(stat(File().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "addresses may hold passwords";
}

TEST_F(CameraUse, AnEmptyValueTakesASettingBack) {
  ASSERT_EQ(Camera({"use", "test", "--rate", "5", "--loop", "no"}).exitCode, 0);
  ASSERT_EQ(Camera({"use", "--rate", ""}).exitCode, 0);
  EXPECT_THAT(Settings(), AllOf(Not(HasSubstr("rate")), HasSubstr("source=test\n")));
  ASSERT_EQ(Camera({"use", ""}).exitCode, 0);
  EXPECT_THAT(Settings(), AllOf(Not(HasSubstr("source")), HasSubstr("loop=no\n")));
  EXPECT_EQ(Json({"use"})["settings"]["values"]["source"], "auto");
}

TEST_F(CameraUse, RefusesWhatNamesNothingAndKeepsTheFile) {
  ASSERT_EQ(Camera({"use", "test:snow"}).exitCode, 0);
  const std::string before = Settings();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"0"}, "source is \"0\": want a camera's name or stable path"},
      {{"test:nosuch"}, "source is \"test:nosuch\": want test or test: and one of smpte, "},
      {{"pipeline: "}, "source is \"pipeline: \": want a pipeline after pipeline:"},
      {{"camera:"}, "source is \"camera:\": want a camera's name"},
      {{"./no-such-film.mkv"}, "source is \"./no-such-film.mkv\": want a file's whole path"},
      {{"Kamera \xFC"}, "source is \"Kamera "},
      {{"--size", "huge"}, "size is \"huge\": want WIDTHxHEIGHT from 16x16"},
      {{"--size", "8x8"}, "size is \"8x8\": want"},
      {{"--rate", "0"}, "rate is \"0\": want frames per second from 0.1 to 240, or max"},
      {{"--rate", "nan"}, "rate is \"nan\": want"},
      {{"--format", "yuv"}, "format is \"yuv\": want 2vuy or argb"},
      {{"--fit", "wide"}, "fit is \"wide\": want letterbox, crop or stretch"},
      {{"--flip", "up"}, "flip is \"up\": want none, horizontal, vertical or both"},
      {{"--rotate", "45"}, "rotate is \"45\": want 0, 90, 180 or 270"},
      {{"--matrix", "601"}, "matrix is \"601\": want auto, bt601, bt709 or bt2020"},
      {{"--range", "wide"}, "range is \"wide\": want auto, limited or full"},
      {{"--deinterlace", "yes"}, "deinterlace is \"yes\": want auto or no"},
      {{"--loop", "maybe"}, "loop is \"maybe\": want yes or no"},
      {{"--stale-after", "0"}, "stale-after is \"0\": want seconds from 0.1 to 3600"},
      {{"--hold", "-1"}, "hold is \"-1\": want seconds from 0 to 3600"},
      {{"--timeout", "4000"}, "timeout is \"4000\": want seconds from 0.1 to 3600"},
      // One that is wrong keeps the others out too.
      {{"test:ball", "--size", "320x240", "--fit", "no"}, "fit is \"no\""}};
  for (const auto& [arguments, message] : cases) {
    std::vector<std::string> command = {"use"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramResult run = Camera(command);
    EXPECT_EQ(run.exitCode, lumivane::kExitFailed) << message;
    EXPECT_THAT(run.err, StartsWith("lumivane: " + message));
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_EQ(Settings(), before) << message;
  }
  const json failed = Json({"use", "--fit", "wide"});
  EXPECT_EQ(failed["ok"], false);
  EXPECT_THAT(failed["message"].get<std::string>(), HasSubstr("fit is \"wide\""));
  EXPECT_EQ(Camera({"use", "--colour", "red"}).exitCode, lumivane::kExitUsage);
  EXPECT_EQ(Camera({"use", "test", "test:ball"}).exitCode, lumivane::kExitUsage);
}

TEST_F(CameraUse, SaysHowItReconcilesWhatContradictsItself) {
  const ProgramResult run =
      Camera({"use", "--size", "321x201", "--rate", "0.5", "--timeout", "1", "--format", "2vuy"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.err, HasSubstr("size is \"321x201\": 2vuy needs an even width; using 320x201"));
  EXPECT_THAT(run.err,
              HasSubstr("timeout is shorter than two frames at the rate of 0.5; using 4 s"));
  EXPECT_THAT(run.err, HasSubstr("stale-after is shorter than two frames"));
  EXPECT_THAT(run.out, HasSubstr("size         320x201")) << "what is in effect";
  EXPECT_THAT(Settings(), HasSubstr("size=321x201")) << "what was asked for: argb can do it";
  EXPECT_EQ(Json({"use", "--format", "argb"})["settings"]["values"]["size"], "321x201");
}

TEST_F(CameraUse, KeepsCommentsAndWhatItDoesNotKnow) {
  const std::string mine =
      "# my camera\n[camera]\n# the left one\nsource=test:snow\nzoom=2\nrate=often\n\n"
      "# for a later day\n[other program]\nx=1\n";
  test::WriteFile(File(), mine);
  const ProgramResult run = Camera({"use", "test:ball"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string changed = Settings();
  EXPECT_EQ(WithoutBlankLines(changed),
            WithoutBlankLines(std::string(mine).replace(mine.find("test:snow"), 9, "test:ball")));
  ASSERT_EQ(Camera({"use", "test:ball"}).exitCode, 0);
  EXPECT_EQ(Settings(), changed) << "the file does not grow";
  EXPECT_THAT(run.err, HasSubstr(File().string() + ": there is no setting \"zoom\""));
  EXPECT_THAT(run.err, HasSubstr(File().string() + ": rate is \"often\": want"));
}

TEST_F(CameraUse, WritesAsideAndRenames) {
  test::WriteFile(File(), "[camera]\nrate=5\n");
  const fs::path other = test::Home() / "the-same-file";
  fs::create_hard_link(File(), other);
  ASSERT_EQ(Camera({"use", "--rate", "7"}).exitCode, 0);
  EXPECT_EQ(test::ReadFile(other), "[camera]\nrate=5\n") << "no reader sees half a file";
  EXPECT_THAT(Settings(), HasSubstr("rate=7\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), {}), 1);
  fs::remove(other);

  // A file kept elsewhere, as with a folder of dot files, stays there.
  fs::rename(File(), test::Home() / "kept.conf");
  fs::create_symlink(test::Home() / "kept.conf", File());
  ASSERT_EQ(Camera({"use", "--rate", "9"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_THAT(test::ReadFile(test::Home() / "kept.conf"), HasSubstr("rate=9\n"));
}

TEST_F(CameraUse, SaysWhyTheFileCannotBeChanged) {
  test::WriteFile(File(), "no key file");
  const ProgramResult rubbish = Camera({"use", "test"});
  EXPECT_EQ(rubbish.exitCode, lumivane::kExitFailed);
  EXPECT_THAT(rubbish.err, AllOf(HasSubstr(File().string() + " cannot be used"),
                                 HasSubstr("mend it or move it away")));
  EXPECT_EQ(Settings(), "no key file");
  const ProgramResult shown = Camera({"use"});
  EXPECT_EQ(shown.exitCode, 0) << "the defaults hold";
  EXPECT_THAT(shown.err, HasSubstr(File().string() + " cannot be used"));

  const test::TempFolder folder;
  test::WriteFile(folder / "lumivane", "a file in the way");
  const ScopedVariable config("XDG_CONFIG_HOME", folder.path().string());
  const ProgramResult inTheWay = Camera({"use", "test"});
  EXPECT_EQ(inTheWay.exitCode, lumivane::kExitFailed);
  EXPECT_THAT(inTheWay.err, HasSubstr((folder / "lumivane").string()));
  EXPECT_EQ(test::ReadFile(folder / "lumivane"), "a file in the way");
}

TEST_F(CameraUse, SaysThatAFolderCannotBeWritten) {
  const test::TempFolder folder;
  fs::create_directories(folder / "lumivane");
  fs::permissions(folder / "lumivane", fs::perms::owner_read | fs::perms::owner_exec);
  const ScopedVariable config("XDG_CONFIG_HOME", folder.path().string());
  std::vector<std::string> command = Command({"camera", "use", "test"});
  if (geteuid() == 0) {
    // The superuser writes everywhere; without that right it is like everybody.
    command.insert(command.begin(), {"/usr/bin/setpriv", "--bounding-set=-dac_override"});
    if (test::RunProgram({"/usr/bin/setpriv", "--bounding-set=-dac_override", "/bin/true"})
            .exitCode != 0)
      GTEST_SKIP() << "this system lets the superuser give no right up";
  }
  const ProgramResult run = test::RunProgram(command);
  EXPECT_EQ(run.exitCode, lumivane::kExitFailed);
  EXPECT_THAT(run.err,
              AllOf(HasSubstr((folder / "lumivane/camera.conf").string() + " cannot be written"),
                    HasSubstr("Permission denied")));
  EXPECT_TRUE(fs::is_empty(folder / "lumivane"));
  fs::permissions(folder / "lumivane", fs::perms::owner_all);
}

TEST_F(CameraUse, SaysThatAVariableWins) {
  const ScopedVariable variable("LUMIVANE_CAMERA_SOURCE", "test:red");
  const ProgramResult run = Camera({"use", "test:blue"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.out, HasSubstr("source       test:red"));
  EXPECT_THAT(run.err,
              HasSubstr("the environment variable LUMIVANE_CAMERA_SOURCE is set and wins"));
  EXPECT_THAT(Settings(), HasSubstr("source=test:blue"));
  EXPECT_EQ(Json({"use"})["settings"]["variables"], json({"LUMIVANE_CAMERA_SOURCE"}));

  const ScopedVariable wrong("LUMIVANE_CAMERA_SIZE", "gigantic");
  const ProgramResult complaint = Camera({"use"});
  EXPECT_EQ(complaint.exitCode, 0);
  EXPECT_THAT(complaint.err,
              HasSubstr("LUMIVANE_CAMERA_SIZE is \"gigantic\": want WIDTHxHEIGHT from 16x16 to "
                        "7680x4320, or auto; using 640x480"));
}

TEST_F(CameraUse, FilesAreKeptByTheirWholePath) {
  const test::TempFolder folder;
  test::WriteFile(folder / "a film.mkv", "film");
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  for (const char* text : {"./a film.mkv", "a film.mkv", "../a film.mkv"}) {
    if (text[1] == '.') {
      fs::create_directories(folder / "below");
      fs::current_path(folder / "below");
    }
    const ProgramResult run = Camera({"use", text});
    EXPECT_EQ(run.exitCode, 0) << text << ": " << run.err;
    const std::string path = (folder / "a%20film.mkv").string();
    EXPECT_THAT(Settings(), HasSubstr("source=file://" + path + "\n")) << text;
    EXPECT_THAT(run.err, Not(HasSubstr("no file")));
    ASSERT_EQ(Camera({"use", "auto"}).exitCode, 0);
  }
  fs::current_path(before);
  // One that is still to come is fine, and said.
  const std::string later = (test::Home() / "later.png").string();
  EXPECT_THAT(Camera({"use", later}).err, HasSubstr("there is no file " + later + " now"));
  EXPECT_THAT(Settings(), HasSubstr("source=file://" + later));
  ASSERT_EQ(Camera({"use", "~/later.png"}).exitCode, 0);
  EXPECT_THAT(Settings(), HasSubstr("source=file://" + later));
}

TEST_F(CameraUse, SaysWhatDoesNotWorkNow) {
  const std::map<std::string, std::string> cases = {
      {"No Such Camera", "no camera \"No Such Camera\" is connected now; it is used when it comes"},
      {"/dev/video77", "its number may change, `lumivane camera list` shows stable names"},
      {test::Home().string(), "is a folder: name a film or a picture"},
      {"nosuch://x", "no GStreamer plug-in on this machine opens nosuch:// addresses"},
      {"pipeline:nosuchelement ! x",
       "GStreamer cannot make this pipeline: no element \"nosuchelement\""},
      {"pipeline:videotestsrc ! fakesink", "GStreamer cannot make this pipeline: could not link"}};
  for (const auto& [source, warning] : cases) {
    const ProgramResult run = Camera({"use", source});
    EXPECT_EQ(run.exitCode, 0) << source;
    EXPECT_THAT(run.err, HasSubstr(warning));
  }
  EXPECT_THAT(Json({"use", "nosuch://x"})["warning"].get<std::string>(), HasSubstr("nosuch://"));
  for (const char* fine :
       {"pipeline:videotestsrc is-live=true", "http://127.0.0.1:1/x",
        "pipeline:concat name=c videotestsrc ! c. videotestsrc ! c. c. ! video/x-raw,width=64"}) {
    EXPECT_EQ(Json({"use", fine})["warning"], "") << fine;
  }
}

TEST_F(CameraUse, ShowsNoPasswords) {
  const ProgramResult run = Camera({"use", "rtsp://me:secret@127.0.0.1:1/x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.out, HasSubstr("rtsp://***@127.0.0.1:1/x"));
  EXPECT_THAT(run.out + run.err + Json({"use"}).dump() + Json({"list"}).dump(),
              Not(HasSubstr("secret")));
  EXPECT_THAT(Settings(), HasSubstr("rtsp://me:secret@127.0.0.1:1/x"));
}

TEST_F(CameraUse, SaysWhenNoProgramReadsTheSettings) {
  EXPECT_THAT(
      Camera({"use", "test"}).err,
      HasSubstr("nothing shows this yet: no camera component is installed; `lumivane camera "
                "install` installs one"));
  Install(built_program::Component());
  const json other = Json({"use"});
  EXPECT_EQ(other["inEffect"], false);
  EXPECT_THAT(other["message"].get<std::string>(),
              HasSubstr("which is not the GStreamer component"));
  Install();
  const ProgramResult run = Camera({"use"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.err, IsEmpty());
}

// ---- What is shown then

TEST_F(CameraUse, IsWhatTheFilterShows) {
  Install();
  const auto frame = [&] {
    const ProgramResult run =
        built_program::Lumivane({"stream", "--out", "-", "--format", "uyvy422", "--frames", "1",
                                 "--wait", "60", "--require-camera", "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  ASSERT_EQ(Camera({"use", "test:red"}).exitCode, 0);
  EXPECT_TRUE(IsRed(Middle(frame())));
  ASSERT_EQ(Camera({"use", "test:blue"}).exitCode, 0);
  EXPECT_TRUE(IsBlue(Middle(frame())));
  ASSERT_EQ(Camera({"use", "--format", "argb", "--size", "322x200"}).exitCode, 0);
  const Picture picture = Snapshot();
  EXPECT_EQ(picture.width, 322u);
  EXPECT_EQ(picture.height, 200u);
  const ProgramResult own = Camera(
      {"use", "pipeline:videotestsrc is-live=true pattern=red ! video/x-raw,width=64,height=64"});
  ASSERT_EQ(own.exitCode, 0);
  const std::string bytes = frame();
  EXPECT_EQ(bytes.size(), 322u * 200 * 2);
  EXPECT_TRUE(IsRed(Middle(bytes, 322)));
}

TEST_F(CameraUse, ProgramsThatRunFollow) {
  Install();
  ASSERT_EQ(Camera({"use", "test:red"}).exitCode, 0);
  test::RunningProgram running(Command({"stream", "--out", "-", "--format", "uyvy422", "--wait",
                                        "60", "--require-camera", "--quiet"}));
  constexpr std::size_t kFrame = 640 * 480 * 2;
  const auto until = [&](bool (*is)(const std::array<int, 3>&)) {
    // A minute of frames: far more than it takes, for a machine that is busy.
    for (int i = 0; i < 60 * 30; ++i) {
      const std::string frame = running.ReadBytes(kFrame);
      if (frame.size() != kFrame) return false;
      if (is(Middle(frame))) return true;
    }
    return false;
  };
  EXPECT_TRUE(until(IsRed)) << running.Errors();
  ASSERT_EQ(Camera({"use", "test:blue"}).exitCode, 0);
  EXPECT_TRUE(until(IsBlue)) << running.Errors();
  // One that cannot work does not end the program.
  ASSERT_EQ(Camera({"use", "/no/such/film.mkv"}).exitCode, 0);
  ASSERT_EQ(Camera({"use", "test:red"}).exitCode, 0);
  EXPECT_TRUE(until(IsRed)) << running.Errors();
  running.Signal(SIGINT);
  running.StopReading();
  EXPECT_EQ(running.Wait(), 0);
}

}  // namespace
