#include "components/gstreamer/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "components/gstreamer/settings_file.h"
#include "tests/support/HermeticHome.h"

namespace {

using namespace gstcamera;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ---- The source

Source Parsed(const std::string& text) {
  Source source;
  std::string wanted;
  EXPECT_TRUE(ParseSource(text, "/home/me", source, &wanted)) << text << ": " << wanted;
  return source;
}

TEST(CameraSource, KnowsEveryKind) {
  EXPECT_EQ(Parsed("auto"), (Source{Source::kAuto, ""}));
  EXPECT_EQ(Parsed("test"), (Source{Source::kTest, ""}));
  EXPECT_EQ(Parsed("test:ball"), (Source{Source::kTest, "ball"}));
  EXPECT_EQ(Parsed("HD Webcam C270"), (Source{Source::kCamera, "HD Webcam C270"}));
  EXPECT_EQ(Parsed("camera:auto"), (Source{Source::kCamera, "auto"}));
  EXPECT_EQ(Parsed("/dev/v4l/by-id/usb-x"), (Source{Source::kDevicePath, "/dev/v4l/by-id/usb-x"}));
  EXPECT_EQ(Parsed("rtsp://u:p@h/x"), (Source{Source::kAddress, "rtsp://u:p@h/x"}));
  EXPECT_EQ(Parsed("/films/a b.mkv"), (Source{Source::kAddress, "file:///films/a%20b.mkv"}));
  EXPECT_EQ(Parsed("~/a.mkv"), (Source{Source::kAddress, "file:///home/me/a.mkv"}));
  EXPECT_EQ(Parsed("pipeline:a ! b"), (Source{Source::kPipeline, "a ! b"}));
}

TEST(CameraSource, RefusesWhatNamesNothingAndSaysWhatDoes) {
  Source source;
  for (const auto& [text, wants] :
       std::map<std::string, std::string>{{"", "auto"},
                                          {"0", "stable path"},
                                          {"12", "numbers change"},
                                          {"pipeline:", "pipeline:videotestsrc"},
                                          {"pipeline:  ", "pipeline:videotestsrc"},
                                          {"camera:", "camera:"},
                                          {"./a.mkv", "whole path"},
                                          {"../a.mkv", "whole path"}}) {
    std::string wanted;
    EXPECT_FALSE(ParseSource(text, "/home/me", source, &wanted)) << text;
    EXPECT_THAT(wanted, HasSubstr(wants)) << text;
  }
}

TEST(CameraSource, WrittenAndReadIsTheSame) {
  for (const char* text : {"auto", "test", "test:ball", "camera:0", "/dev/video0", "http://h/x",
                           "file:///a.mkv", "pipeline:x ! y"})
    EXPECT_EQ(SourceText(Parsed(text)), text);
}

TEST(CameraSource, ShowsNoPasswords) {
  EXPECT_EQ(WithoutSecrets("rtsp://me:secret@host:554/a@b"), "rtsp://***@host:554/a@b");
  EXPECT_EQ(WithoutSecrets("http://host/a@b"), "http://host/a@b");
  EXPECT_EQ(WithoutSecrets("http://host?x@y"), "http://host?x@y");
  EXPECT_EQ(WithoutSecrets("rtsp://a:p@ss@host/"), "rtsp://***@host/");
  EXPECT_EQ(DisplayName(Parsed("rtsp://u:p@h/x")), "rtsp://***@h/x");
  EXPECT_EQ(DisplayName(Parsed("pipeline:rtspsrc location=rtsp://u:p@h")), "own pipeline");
}

TEST(CameraSource, KnowsLiveAddresses) {
  EXPECT_TRUE(IsLiveAddress("rtsp://h"));
  EXPECT_TRUE(IsLiveAddress("RTSP://h"));
  EXPECT_FALSE(IsLiveAddress("http://h"));
  EXPECT_TRUE(IsFileAddress("file:///x"));
  EXPECT_FALSE(IsFileAddress("http://h"));
}

// ---- Settings

struct Reading {
  Settings settings;
  std::vector<std::string> reports;
};

Reading Read(const std::string& file, const std::map<std::string, std::string>& variables = {}) {
  const test::TempFolder folder;
  const std::string path = (folder / "camera.conf").string();
  if (!file.empty()) test::WriteFile(path, file);
  Reading reading;
  reading.settings = ReadSettings(
      path,
      [&](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
      },
      [&](const std::string& line) {
        std::string plain = line;
        const std::size_t at = plain.find(path);
        if (at != std::string::npos) plain.replace(at, path.size(), "FILE");
        reading.reports.push_back(plain);
      });
  return reading;
}

TEST(CameraSettings, DefaultsWithoutAFile) {
  const Reading reading = Read("", {{"LUMIVANE_CAMERA_SIZE", ""}});
  EXPECT_EQ(reading.settings, Settings());
  EXPECT_THAT(reading.reports, IsEmpty());
  EXPECT_EQ(Settings().size, (Size{640, 480})) << "the filter's own raster";
}

TEST(CameraSettings, TakesEverySettingFromTheFile) {
  const Reading reading = Read(
      "# mine\n[camera]\nsource=test:ball\nsize=1280X720\nrate=59.94\nformat=ARGB\nfit=crop\n"
      "flip=both\nrotate=270\nmatrix=bt2020\nrange=full\ndeinterlace=no\nloop=no\n"
      "stale-after=0.5\nhold=0\ntimeout=2\n"
      "[controls]\nbrightness=9\n[controls usb-cam]\nexposure_auto=Manual Mode\n");
  EXPECT_THAT(reading.reports, IsEmpty());
  const Settings& settings = reading.settings;
  EXPECT_EQ(settings.source, (Source{Source::kTest, "ball"}));
  EXPECT_EQ(settings.size, (Size{1280, 720}));
  EXPECT_EQ(settings.rate, 59.94);
  EXPECT_EQ(settings.format, PixelFormat::kArgb);
  EXPECT_EQ(settings.fit, Fit::kCrop);
  EXPECT_EQ(settings.flip, Flip::kBoth);
  EXPECT_EQ(settings.rotate, 270);
  EXPECT_EQ(settings.matrix, Matrix::kBt2020);
  EXPECT_EQ(settings.range, Range::kFull);
  EXPECT_FALSE(settings.deinterlace);
  EXPECT_FALSE(settings.loop);
  EXPECT_EQ(settings.staleAfter, 0.5);
  EXPECT_EQ(settings.hold, 0);
  EXPECT_EQ(settings.timeout, 2);
  EXPECT_THAT(settings.controls,
              ElementsAre(ControlSetting{"", "brightness", "9"},
                          ControlSetting{"usb-cam", "exposure_auto", "Manual Mode"}));
  EXPECT_FALSE(Read("[camera]\nsize=auto\n").settings.size);
  EXPECT_EQ(Read("[camera]\nrate=max\n").settings.rate, 0);
}

TEST(CameraSettings, VariablesWin) {
  const Reading reading =
      Read("[camera]\nrate=rubbish\nhold=1\n",
           {{"LUMIVANE_CAMERA_RATE", "15"}, {"LUMIVANE_CAMERA_STALE_AFTER", "3"}});
  EXPECT_EQ(reading.settings.rate, 15);
  EXPECT_EQ(reading.settings.hold, 1);
  EXPECT_EQ(reading.settings.staleAfter, 3);
  EXPECT_THAT(reading.reports, IsEmpty()) << "what does not count is not complained about";
}

TEST(CameraSettings, NamesWhatItCannotUseAndGoesOn) {
  EXPECT_THAT(Read("[camera]\nsize=huge\nrate=15\n").reports,
              ElementsAre("FILE: size is \"huge\": want WIDTHxHEIGHT from 16x16 to 7680x4320, or "
                          "auto; using 640x480"));
  EXPECT_EQ(Read("[camera]\nsize=huge\nrate=15\n").settings.rate, 15);
  EXPECT_THAT(Read("", {{"LUMIVANE_CAMERA_FLIP", "sideways"}}).reports,
              ElementsAre("LUMIVANE_CAMERA_FLIP is \"sideways\": want none, horizontal, vertical "
                          "or both; using none"));
  EXPECT_THAT(Read("[camera]\nsouce=test\n").reports,
              ElementsAre("FILE: there is no setting \"souce\""));
  EXPECT_THAT(Read("not a key file").reports, ElementsAre(HasSubstr("FILE cannot be used: ")));
  EXPECT_THAT(Read(std::string("\xff\x00[camera", 9)).reports,
              ElementsAre(HasSubstr("FILE cannot be used: ")));
  for (const char* bad : {"640", "x480", "15x480", "640x15", "7681x480", "640x4321", "-640x480",
                          "640x480 x", "99999999999x480"})
    EXPECT_EQ(Read("", {{"LUMIVANE_CAMERA_SIZE", bad}}).reports.size(), 1U) << bad;
  for (const char* bad : {"0", "-5", "241", "fast", "nan", "inf", "30fps", "0.05"})
    EXPECT_EQ(Read("", {{"LUMIVANE_CAMERA_RATE", bad}}).reports.size(), 1U) << bad;
  for (const char* key : {"ROTATE", "MATRIX", "RANGE", "FIT", "FORMAT", "LOOP", "DEINTERLACE",
                          "STALE_AFTER", "HOLD", "TIMEOUT", "SOURCE"}) {
    const std::string name = std::string("LUMIVANE_CAMERA_") + key;
    const Reading reading = Read("", {{name, "7"}});
    if (std::string(key).find("STALE") == 0 || std::string(key) == "HOLD" ||
        std::string(key) == "TIMEOUT")
      continue;
    EXPECT_THAT(reading.reports, ElementsAre(HasSubstr(name + " is \"7\": want "))) << key;
    EXPECT_EQ(reading.settings, Settings()) << key;
  }
  for (const char* key : {"STALE_AFTER", "HOLD", "TIMEOUT"}) {
    for (const char* bad : {"-1", "nan", "3601", "soon"}) {
      EXPECT_EQ(Read("", {{std::string("LUMIVANE_CAMERA_") + key, bad}}).reports.size(), 1U) << bad;
    }
  }
}

TEST(CameraSettings, ReconcilesWhatContradictsItself) {
  Reading reading = Read("", {{"LUMIVANE_CAMERA_SIZE", "321x240"}});
  EXPECT_EQ(reading.settings.size, (Size{320, 240}));
  EXPECT_THAT(reading.reports, ElementsAre("LUMIVANE_CAMERA_SIZE is \"321x240\": 2vuy needs an "
                                           "even width; using 320x240"));
  reading = Read("", {{"LUMIVANE_CAMERA_SIZE", "321x240"}, {"LUMIVANE_CAMERA_FORMAT", "argb"}});
  EXPECT_EQ(reading.settings.size, (Size{321, 240}));
  EXPECT_THAT(reading.reports, IsEmpty());
  reading = Read("[camera]\nrate=0.2\n");
  EXPECT_EQ(reading.settings.timeout, 10);
  EXPECT_EQ(reading.settings.staleAfter, 10);
  EXPECT_THAT(reading.reports,
              ElementsAre("FILE: timeout is shorter than two frames at the rate of 0.2; using 10 s",
                          "FILE: stale-after is shorter than two frames at the rate of 0.2; using "
                          "10 s"));
}

TEST(CameraSettings, EveryValueIsWrittenAsItIsRead) {
  for (const char* key : kSettingKeys) {
    Settings settings;
    std::string wanted;
    const std::string text = SettingText(settings, key);
    ASSERT_TRUE(SetOne(settings, key, text, "", &wanted)) << key << " " << text;
    EXPECT_EQ(settings, Settings()) << key;
  }
  Settings settings;
  std::string wanted;
  EXPECT_FALSE(SetOne(settings, "colour", "red", "", &wanted));
  EXPECT_THAT(wanted, HasSubstr("docs/cameras.md"));
}

TEST(CameraSettings, LieInTheConfigurationFolder) {
  std::map<std::string, std::string> variables = {{"HOME", "/home/me"}};
  const auto path = [&] {
    return SettingsPath([&](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    });
  };
  EXPECT_EQ(path(), "/home/me/.config/lumivane/camera.conf");
  variables["XDG_CONFIG_HOME"] = "relative";
  EXPECT_EQ(path(), "/home/me/.config/lumivane/camera.conf");
  variables["XDG_CONFIG_HOME"] = "/conf";
  EXPECT_EQ(path(), "/conf/lumivane/camera.conf");
}

// ---- Changing the file

TEST(CameraSettingsFile, ChangesOnlyWhatItIsTold) {
  const test::TempFolder folder;
  const std::string path = (folder / "new" / "camera.conf").string();
  std::string error;
  ASSERT_TRUE(ChangeSettingsFile(path, {{"camera", "source", "test"}}, &error)) << error;
  const std::string mine = "# mine\n[camera]\n# why\nsource=auto\nsize=320x240\n\n[other]\nx=1\n";
  test::WriteFile(path, mine);
  ASSERT_TRUE(ChangeSettingsFile(path,
                                 {{"camera", "source", "pipeline:a ! b"},
                                  {"camera", "size", ""},
                                  {"controls cam", "gain", "3"}},
                                 &error))
      << error;
  const std::string after = test::ReadFile(path);
  EXPECT_THAT(after, HasSubstr("# mine\n"));
  EXPECT_THAT(after, HasSubstr("# why\nsource=pipeline:a ! b\n"));
  EXPECT_THAT(after, HasSubstr("[other]\nx=1\n"));
  EXPECT_THAT(after, HasSubstr("[controls cam]\ngain=3\n"));
  EXPECT_THAT(after, ::testing::Not(HasSubstr("size")));
}

TEST(CameraSettingsFile, KeepsAFileThatItDoesNotUnderstand) {
  const test::TempFolder folder;
  const std::string path = (folder / "camera.conf").string();
  test::WriteFile(path, "rubbish");
  std::string error;
  EXPECT_FALSE(ChangeSettingsFile(path, {{"camera", "source", "test"}}, &error));
  EXPECT_THAT(error, HasSubstr("mend it or move it away"));
  EXPECT_EQ(test::ReadFile(path), "rubbish");
  EXPECT_FALSE(ChangeSettingsFile("/proc/none/camera.conf", {{"camera", "a", "b"}}, &error));
  EXPECT_THAT(error, HasSubstr("cannot be made"));
}

TEST(CameraSettingsFile, ALinkStaysALink) {
  const test::TempFolder folder;
  test::WriteFile(folder / "kept", "[camera]\nrate=5\n");
  std::filesystem::create_symlink(folder / "kept", folder / "camera.conf");
  std::string error;
  ASSERT_TRUE(
      ChangeSettingsFile((folder / "camera.conf").string(), {{"camera", "rate", "7"}}, &error));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "camera.conf"));
  EXPECT_THAT(test::ReadFile(folder / "kept"), HasSubstr("rate=7"));
}

}  // namespace
