// The component from outside: frames, states, trouble, unloading.
#include "tests/components/gstreamer/Component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "tests/support/ProcessState.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Bytes = std::array<int, 4>;
using Pairs = std::map<std::string, std::string>;

// Solid colours as videotestsrc makes them, in 2vuy.
constexpr Bytes kRed601 = {90, 81, 240, 81};
constexpr Bytes kBlack = {128, 16, 128, 16};

testing::AssertionResult Near(const Bytes& a, const Bytes& b, int by = 2) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > by)
      return testing::AssertionFailure()
             << testing::PrintToString(a) << " is not " << testing::PrintToString(b);
  }
  return testing::AssertionSuccess();
}

// ---- Frames

TEST(GstCamera, FillsTheRecordWithTightRowsBelowFourGiB) {
  Component camera({{"SOURCE", "test:red"}, {"SIZE", "322x242"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_EQ(camera.record.structSize, 24U);
  EXPECT_EQ(camera.record.frameWidth, 322);
  EXPECT_EQ(camera.record.frameHeight, 242);
  EXPECT_EQ(camera.record.rowBytes, 644U);
  EXPECT_EQ(camera.record.dataSize, 644U * 242U);
  EXPECT_EQ(camera.record.pixelFormat, LUMIVANE_CAMERA_FORMAT_2VUY);
  EXPECT_LE(std::uint64_t{camera.record.frameBufferPtr} + camera.record.dataSize,
            LUMIVANE_CAMERA_ADDRESS_LIMIT);
  EXPECT_TRUE(Near(camera.At(0, 0), kRed601));
  EXPECT_TRUE(Near(camera.At(321, 241), kRed601));
  const LumivaneCameraStatus status = camera.Status();
  EXPECT_EQ(status.state, LUMIVANE_CAMERA_STATE_LIVE);
  EXPECT_EQ(status.frameWidth, 322);
  EXPECT_STREQ(status.source, "test picture red");
}

TEST(GstCamera, GivesArgbOnRequest) {
  Component camera({{"SOURCE", "test:red"}, {"SIZE", "321x240"}, {"FORMAT", "argb"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_EQ(camera.record.pixelFormat, LUMIVANE_CAMERA_FORMAT_ARGB);
  EXPECT_EQ(camera.record.rowBytes, 1284U);
  EXPECT_TRUE(Near(camera.At(320, 239), {255, 255, 0, 0}));
}

TEST(GstCamera, HighPicturesHaveTheColoursOfHighDefinition) {
  Component camera({{"SOURCE", "test:red"}, {"SIZE", "1280x720"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_TRUE(Near(camera.At(0, 0), {102, 63, 240, 63})) << "Rec. 709 above 576 rows";
}

TEST(GstCamera, CountsAndTimesFrames) {
  Component camera({{"SOURCE", "test"}, {"RATE", "50"}, {"SIZE", "160x120"}});
  EXPECT_EQ(camera.Status().state, LUMIVANE_CAMERA_STATE_NONE);
  ASSERT_TRUE(camera.UntilFrame());
  ASSERT_TRUE(camera.Until([&] { return camera.Status().received > 20; }));
  const LumivaneCameraStatus status = camera.Status();
  EXPECT_GT(status.sequence, 0U);
  EXPECT_LE(status.sequence, status.received);
  EXPECT_EQ(status.opened, 1U);
  EXPECT_EQ(status.nominalRate, 50);
  EXPECT_GT(status.rate, 1);
  EXPECT_LT(status.age, UINT64_C(10000000000));
  EXPECT_STREQ(status.message, "");
  // Frames that nobody asks for are skipped, and only those.
  ASSERT_TRUE(camera.Ask());
  const LumivaneCameraStatus before = camera.Status();
  while (camera.Status().received < before.received + 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(camera.Status().skipped, before.skipped + 4);
  EXPECT_EQ(camera.Status().sequence, before.sequence) << "the status takes no frame";
}

TEST(GstCamera, AFrameThatWasHandedOutStaysStill) {
  Component camera({{"SOURCE", "test:snow"}, {"RATE", "60"}, {"SIZE", "160x120"}});
  ASSERT_TRUE(camera.UntilFrame());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(camera.Ask());
    const std::vector<std::uint8_t> before(camera.Pixels(),
                                           camera.Pixels() + camera.record.dataSize);
    const std::uint64_t received = camera.Status().received;
    while (camera.Status().received < received + 4)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(std::memcmp(before.data(), camera.Pixels(), before.size()), 0);
  }
}

TEST(GstCamera, TurnsThenFlips) {
  // Left half red, right half black.
  const std::string halves =
      "pipeline:videotestsrc is-live=true pattern=red ! video/x-raw,width=32,height=32 ! videobox "
      "right=-32 border-alpha=1 fill=black ! video/x-raw,width=64,height=32";
  struct Case {
    const char* rotate;
    const char* flip;
    int x, y;  // a place that is red then, in quarters
  };
  for (const Case& one :
       {Case{"0", "none", 1, 1}, Case{"0", "horizontal", 3, 1}, Case{"0", "vertical", 1, 3},
        Case{"180", "none", 3, 1}, Case{"180", "horizontal", 1, 1}, Case{"90", "none", 1, 1},
        Case{"270", "none", 1, 3}, Case{"90", "vertical", 1, 3}, Case{"270", "both", 1, 1}}) {
    const bool quarter = std::strcmp(one.rotate, "90") == 0 || std::strcmp(one.rotate, "270") == 0;
    Component camera({{"SOURCE", halves},
                      {"SIZE", quarter ? "32x64" : "64x32"},
                      {"ROTATE", one.rotate},
                      {"FLIP", one.flip}});
    ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
    const int width = camera.record.frameWidth;
    const int height = camera.record.frameHeight;
    const int x = one.x * width / 4;
    const int y = one.y * height / 4;
    EXPECT_TRUE(Near(camera.At(x, y), kRed601, 4)) << one.rotate << " " << one.flip;
    const int otherX = quarter ? x : width - x;
    const int otherY = quarter ? height - y : y;
    EXPECT_TRUE(Near(camera.At(otherX, otherY), kBlack, 4)) << one.rotate << " " << one.flip;
  }
}

TEST(GstCamera, FitsAnotherShape) {
  const std::string wide =
      "pipeline:videotestsrc is-live=true pattern=red ! video/x-raw,width=320,height=80";
  Component letterbox({{"SOURCE", wide}, {"SIZE", "160x120"}});
  ASSERT_TRUE(letterbox.UntilFrame()) << letterbox.Status().message;
  EXPECT_TRUE(Near(letterbox.At(80, 2), kBlack));
  EXPECT_TRUE(Near(letterbox.At(80, 60), kRed601));
  letterbox.Unload();
  for (const char* fit : {"crop", "stretch"}) {
    Component camera({{"SOURCE", wide}, {"SIZE", "160x120"}, {"FIT", fit}});
    ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
    EXPECT_TRUE(Near(camera.At(80, 2), kRed601)) << fit;
    EXPECT_TRUE(Near(camera.At(2, 60), kRed601)) << fit;
  }
}

TEST(GstCamera, BelievesTheSettingsAboutASourcesColours) {
  // The same bytes, Y'CbCr (63, 102, 240): red by Rec. 709, darker by Rec. 601.
  const std::string red709 =
      "pipeline:videotestsrc is-live=true pattern=red ! "
      "video/x-raw,format=UYVY,width=64,height=64,colorimetry=bt709";
  const auto colour = [&](const std::map<std::string, std::string>& more) {
    std::map<std::string, std::string> settings = {{"SOURCE", red709}, {"SIZE", "64x64"}};
    settings.insert(more.begin(), more.end());
    Component camera(settings);
    EXPECT_TRUE(camera.UntilFrame()) << camera.Status().message;
    return camera.shown ? camera.At(32, 32) : Bytes{};
  };
  EXPECT_TRUE(Near(colour({}), kRed601, 3)) << "as the source says";
  EXPECT_TRUE(Near(colour({{"MATRIX", "bt601"}}), {102, 63, 240, 63}, 3)) << "taken for Rec. 601";
}

TEST(GstCamera, BringsTheFullRangeIntoTheVideoRange) {
  // A quarter grey: 71 in the video range. Taken for the full range it is 16 + 71 * 219 / 255.
  const std::string grey =
      "pipeline:videotestsrc is-live=true pattern=solid-color foreground-color=0xff404040 ! "
      "video/x-raw,format=UYVY,width=64,height=64,colorimetry=bt601";
  Component as(Pairs{{"SOURCE", grey}, {"SIZE", "64x64"}});
  ASSERT_TRUE(as.UntilFrame()) << as.Status().message;
  EXPECT_TRUE(Near(as.At(32, 32), {128, 71, 128, 71}));
  as.Unload();
  Component full(Pairs{{"SOURCE", grey}, {"SIZE", "64x64"}, {"RANGE", "full"}});
  ASSERT_TRUE(full.UntilFrame()) << full.Status().message;
  EXPECT_TRUE(Near(full.At(32, 32), {128, 77, 128, 77}));
  full.Unload();
  // Pictures of the JPEG kind have the full range by themselves: white is 235, not 255.
  Component jpeg(Pairs{{"SOURCE",
                        "pipeline:videotestsrc is-live=true pattern=white ! "
                        "video/x-raw,format=I420,width=64,height=64,colorimetry=bt601 ! jpegenc"},
                       {"SIZE", "64x64"}});
  ASSERT_TRUE(jpeg.UntilFrame()) << jpeg.Status().message;
  EXPECT_LE(jpeg.At(32, 32)[1], 236);
}

TEST(GstCamera, ASizeThatChangesInMidStreamIsScaledToTheFirst) {
  const std::string changing =
      "pipeline:concat name=c videotestsrc pattern=red num-buffers=8 is-live=true ! "
      "video/x-raw,width=64,height=48,framerate=30/1 ! c. videotestsrc pattern=green "
      "is-live=true ! video/x-raw,width=128,height=96,framerate=30/1 ! c. c.";
  for (const char* size : {"auto", "100x80"}) {
    Component camera({{"SOURCE", changing}, {"SIZE", size}, {"FIT", "stretch"}});
    ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
    const int width = camera.record.frameWidth;
    const int height = camera.record.frameHeight;
    EXPECT_EQ(width, std::string(size) == "auto" ? 64 : 100);
    EXPECT_TRUE(Near(camera.At(width / 2, height / 2), kRed601, 3));
    const auto isGreen = [&] { return camera.shown && camera.At(width / 2, height / 2)[2] < 60; };
    ASSERT_TRUE(camera.Until(isGreen)) << camera.Status().message;
    EXPECT_EQ(camera.record.frameWidth, width);
    EXPECT_EQ(camera.record.frameHeight, height);
    EXPECT_EQ(camera.Status().opened, 1U);
  }
}

// ---- Trouble

TEST(GstCamera, AStalledSourceGoesStaleThenNoneAndIsOpenedAnew) {
  // Ten frames, then silence without an end.
  Component stalls({{"SOURCE",
                     "pipeline:concat name=c videotestsrc is-live=true num-buffers=10 ! "
                     "video/x-raw,format=I420,framerate=30/1,width=64,height=48 ! c. appsrc "
                     "is-live=true format=time ! c. c."},
                    {"SIZE", "64x48"},
                    {"STALE_AFTER", "0.3"},
                    {"HOLD", "0.4"},
                    {"TIMEOUT", "1.5"}});
  ASSERT_TRUE(stalls.UntilState(LUMIVANE_CAMERA_STATE_LIVE)) << stalls.Status().message;
  ASSERT_TRUE(stalls.UntilState(LUMIVANE_CAMERA_STATE_STALE)) << stalls.Status().message;
  EXPECT_TRUE(stalls.Ask()) << "the last frame still shows";
  ASSERT_TRUE(stalls.UntilState(LUMIVANE_CAMERA_STATE_NONE)) << stalls.Status().message;
  EXPECT_FALSE(stalls.Ask());
  ASSERT_TRUE(stalls.UntilState(LUMIVANE_CAMERA_STATE_LIVE)) << stalls.Status().message;
  EXPECT_TRUE(stalls.Until([&] { return stalls.Status().opened >= 2; }));
}

TEST(GstCamera, AStreamThatEndsComesBack) {
  Component camera({{"SOURCE", "pipeline:videotestsrc is-live=true num-buffers=5"},
                    {"SIZE", "64x48"},
                    {"STALE_AFTER", "0.2"},
                    {"HOLD", "0.2"}});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(camera.UntilMessage("the stream has ended"));
  EXPECT_NE(camera.Status().state, LUMIVANE_CAMERA_STATE_LIVE);
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_NONE));
  ASSERT_TRUE(camera.Until([&] { return camera.Status().opened >= 3; }));
  camera.Unload();
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string line = "LumivaneXXX.component: source own pipeline: the stream has ended\n";
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "once for each cause: " << log;
}

TEST(GstCamera, ASourceThatFailsIsTriedAgain) {
  Component camera({{"SOURCE", "pipeline:videotestsrc is-live=true ! identity error-after=4"},
                    {"SIZE", "64x48"}});
  ASSERT_TRUE(camera.Until([&] { return camera.Status().opened >= 2; })) << camera.Status().message;
}

TEST(GstCamera, SaysWhatIsWrongAndNamesTheSetting) {
  const test::TempFolder folder;
  test::WriteFile(folder / "rubbish.mkv", std::string(5000, '\x1a') + "rubbish");
  test::WriteFile(folder / "empty.mkv", "");
  const std::map<std::string, std::string> cases = {
      {"test:nothing-such",
       "source test picture nothing-such: there is no such picture: want test"},
      {"pipeline:nosuchelement ! identity", "source own pipeline: no element \"nosuchelement\""},
      {"pipeline:videotestsrc ! fakesink", "source own pipeline: "},
      {"pipeline:audiotestsrc is-live=true", "source own pipeline: "},
      {"nosuch://x", "no GStreamer plug-in opens nosuch:// addresses"},
      {"/no/such/film.mkv", "source file:///no/such/film.mkv: Resource not found"},
      {(folder / "rubbish.mkv").string(), "rubbish.mkv: "},
      {(folder / "empty.mkv").string(), "empty.mkv: "},
      {"http://127.0.0.1:1/x", "source http://127.0.0.1:1/x: "},
      {"rtsp://user:secret@127.0.0.1:1/x", "source rtsp://***@127.0.0.1:1/x: "},
      {"No Such Camera", "source is \"No Such Camera\": no such camera is connected"},
      {"/dev/v4l/by-id/none", "no such camera is connected"}};
  for (const auto& [source, message] : cases) {
    Component camera(Pairs{{"SOURCE", source}});
    EXPECT_TRUE(camera.UntilMessage(message)) << source << ": " << camera.Status().message;
    EXPECT_FALSE(camera.Ask());
    EXPECT_EQ(camera.Status().state, LUMIVANE_CAMERA_STATE_NONE);
    EXPECT_THAT(camera.Status().message, ::testing::Not(HasSubstr("secret")));
  }
}

TEST(GstCamera, GoesOnWithTheDefaultOfASettingThatIsWrong) {
  testing::internal::CaptureStderr();
  Component camera({{"SOURCE", "test"}, {"SIZE", "gigantic"}, {"FLIP", "inside-out"}});
  ASSERT_TRUE(camera.UntilFrame());
  EXPECT_EQ(camera.record.frameWidth, 640);
  EXPECT_EQ(camera.record.frameHeight, 480);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("LumivaneXXX.component: LUMIVANE_CAMERA_SIZE is \"gigantic\": want "));
  EXPECT_THAT(log,
              HasSubstr("LumivaneXXX.component: LUMIVANE_CAMERA_FLIP is \"inside-out\": want"));
}

TEST(GstCamera, FollowsItsSettingsFile) {
  const test::TempFolder folder;
  const test::ScopedVariable config("XDG_CONFIG_HOME", folder.path().string());
  const fs::path file = folder / "lumivane" / "camera.conf";
  test::WriteFile(file, "[camera]\nsource=test:red\nsize=64x48\n");
  Component camera(Pairs{});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_TRUE(Near(camera.At(32, 24), kRed601));
  test::WriteFile(file, "[camera]\nsource=test:black\nsize=128x96\n");
  ASSERT_TRUE(camera.Until([&] { return camera.shown && camera.At(32, 24)[1] < 20; }));
  EXPECT_EQ(camera.record.frameWidth, 64) << "the first size holds for whoever is using it";
}

TEST(GstCamera, NoCameraIsNoFaultAndNoNoise) {
  testing::internal::CaptureStderr();
  Component camera(Pairs{{"SOURCE", "auto"}});
  // This machine may have a camera: then there is nothing to see here.
  camera.Until([&] {
    return camera.shown || std::string(camera.Status().message) == "no camera is connected";
  });
  const bool none = !camera.shown;
  camera.Unload();
  const std::string log = testing::internal::GetCapturedStderr();
  if (none) {
    EXPECT_THAT(log, IsEmpty());
  }
}

// ---- Files

class GstCameraFile : public ::testing::Test {
 protected:
  std::string Film(const std::string& name, const std::string& pipeline) {
    const std::string path = (folder_ / name).string();
    RunPipeline(pipeline + " ! filesink location=" + path);
    return path;
  }
  test::TempFolder folder_;
};

TEST_F(GstCameraFile, PlaysInItsTimeAndBeginsAgain) {
  const std::string film =
      Film("a.mkv",
           "videotestsrc num-buffers=10 pattern=ball ! video/x-raw,width=64,height=48,"
           "framerate=20/1 ! jpegenc ! matroskamux");
  Component camera({{"SOURCE", film}, {"SIZE", "64x48"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(camera.Until([&] { return camera.Status().received >= 24; }))
      << camera.Status().message;
  const std::chrono::duration<double> passed = std::chrono::steady_clock::now() - start;
  EXPECT_GT(passed.count(), 0.6) << "twenty-four frames at twenty a second, at their own pace";
  EXPECT_EQ(camera.Status().opened, 1U);
  EXPECT_NE(camera.Status().state, LUMIVANE_CAMERA_STATE_NONE);
}

TEST_F(GstCameraFile, EndsForGoodWhenItIsNotToLoop) {
  const std::string film = Film("a.mkv",
                                "videotestsrc num-buffers=6 ! video/x-raw,width=64,height=48,"
                                "framerate=20/1 ! jpegenc ! matroskamux");
  Component camera({{"SOURCE", film},
                    {"SIZE", "64x48"},
                    {"LOOP", "no"},
                    {"STALE_AFTER", "0.2"},
                    {"HOLD", "0.3"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_NONE));
  EXPECT_THAT(camera.Status().message,
              HasSubstr("it has come to its end (the setting loop is no)"));
  EXPECT_EQ(camera.Status().received, 6U);
  EXPECT_EQ(camera.Status().opened, 1U);
}

TEST_F(GstCameraFile, FramesWithoutTimesComeAtTheSetRate) {
  const std::string film = Film("a.mjpeg",
                                "videotestsrc num-buffers=12 ! video/x-raw,width=64,height=48 ! "
                                "jpegenc");
  Component camera({{"SOURCE", film}, {"SIZE", "64x48"}, {"RATE", "20"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  const std::uint64_t first = camera.Status().received;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(camera.Until([&] { return camera.Status().received >= first + 20; }))
      << camera.Status().message;
  const std::chrono::duration<double> passed = std::chrono::steady_clock::now() - start;
  EXPECT_GT(passed.count(), 0.5) << "not as fast as it can be read";
}

TEST_F(GstCameraFile, AStillPictureStays) {
  const std::string picture = Film("a.png",
                                   "videotestsrc num-buffers=1 pattern=red ! "
                                   "video/x-raw,width=64,height=48 ! pngenc");
  Component camera({{"SOURCE", picture},
                    {"SIZE", "auto"},
                    {"STALE_AFTER", "0.1"},
                    {"HOLD", "0.1"},
                    {"TIMEOUT", "0.3"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_EQ(camera.record.frameWidth, 64);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(camera.Status().state, LUMIVANE_CAMERA_STATE_LIVE);
  EXPECT_TRUE(camera.Ask());
  EXPECT_TRUE(Near(camera.At(32, 24), kRed601, 4));
  EXPECT_EQ(camera.Status().opened, 1U);
}

TEST_F(GstCameraFile, IsPickedUpWhenItAppears) {
  const std::string later = (folder_ / "later.png").string();
  Component camera({{"SOURCE", later}, {"SIZE", "64x48"}});
  ASSERT_TRUE(camera.UntilMessage("Resource not found"));
  fs::rename(Film("a.png", "videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48 ! pngenc"),
             later);
  EXPECT_TRUE(camera.UntilFrame()) << camera.Status().message;
}

// ---- Loading and unloading

TEST(GstCameraModule, RefusesAnotherRecord) {
  Component camera(Pairs{{"SOURCE", "test"}});
  void* const handle = dlopen(GSTCAMERA_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const auto entry = reinterpret_cast<int32_t (*)(tagSHARED_CAMERA_BUFFER*)>(
      dlsym(handle, LUMIVANE_CAMERA_FUNCTION2));
  tagSHARED_CAMERA_BUFFER record = {};
  for (const std::uint32_t size : {0U, 20U, 28U}) {
    record.structSize = size;
    EXPECT_EQ(entry(&record), 0);
  }
  EXPECT_EQ(entry(nullptr), 0);
  for (const char* name :
       {LUMIVANE_CAMERA_FUNCTION, LUMIVANE_CAMERA_FUNCTION0, LUMIVANE_CAMERA_FUNCTION1})
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  dlclose(handle);
}

TEST(GstCameraModule, LeavesNothingBehindAfterManyLoads) {
  Component camera({{"SOURCE", "test"}, {"SIZE", "160x120"}});
  ASSERT_TRUE(camera.UntilFrame());
  camera.Unload();
  const std::uint64_t low = test::LowMappedBytes();
  for (int i = 0; i < 10; ++i) {
    ASSERT_NO_FATAL_FAILURE(camera.Load());
    if (i % 2 == 0) {
      ASSERT_TRUE(camera.UntilFrame()) << i;
    } else {
      camera.Ask();  // unloaded while it is being opened
    }
    camera.Unload();
    ASSERT_EQ(test::CountMappings("LumivaneXXX.component"), 0) << "load " << i;
    ASSERT_EQ(test::LowMappedBytes(), low) << "load " << i;
  }
}

TEST(GstCamera, SaysThatItIsBeingOpenedForTheFirstTimeOnly) {
  for (const char* source : {"test", "/no/such/device"}) {
    Component camera({{"SOURCE", source}, {"SIZE", "160x120"}});
    EXPECT_EQ(camera.Status().flags, 0U) << "nobody has asked";
    EXPECT_FALSE(camera.Ask());
    EXPECT_EQ(camera.Status().flags, LUMIVANE_CAMERA_STATUS_OPENING) << source;
    EXPECT_TRUE(camera.Until([&] { return camera.Status().flags == 0; }));
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(camera.Status().flags, 0U) << source << ": later tries are not the first";
    }
  }
}

TEST(GstCameraModule, StaysWhereItIsWhileItsThreadRuns) {
  Component camera({{"SOURCE", "test"}, {"SIZE", "160x120"}});
  ASSERT_TRUE(camera.UntilFrame());
  void* const handle = dlopen(GSTCAMERA_MODULE, RTLD_NOW | RTLD_NOLOAD);
  dlclose(handle);
  dlclose(handle);  // the camera's own: without a word before it this ends nothing
  EXPECT_GT(test::CountMappings("LumivaneXXX.component"), 0);
  EXPECT_TRUE(camera.UntilFrame());
  ASSERT_NE(dlopen(GSTCAMERA_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(GstCameraModule, GoesOnWhenItIsNotUnloadedAfterAll) {
  Component camera({{"SOURCE", "test"}, {"SIZE", "160x120"}});
  ASSERT_TRUE(camera.UntilFrame());
  const int threads = test::CountThreads();
  for (int i = 0; i < 3; ++i) {
    camera.WillUnload();
    camera.WillUnload();
    EXPECT_LT(test::CountThreads(), threads);
    EXPECT_EQ(camera.Status().state, LUMIVANE_CAMERA_STATE_NONE);
    ASSERT_TRUE(camera.UntilFrame());
  }
}

TEST(GstCameraModule, NeverBlocksTheCaller) {
  // Nobody answers at this address of the documentation's own network.
  for (const char* source : {"test", "http://192.0.2.1/x", "auto"}) {
    Component camera({{"SOURCE", source}, {"SIZE", "1280x720"}});
    std::vector<double> calls;
    for (int i = 0; i < 200; ++i) {
      const auto start = std::chrono::steady_clock::now();
      camera.Ask();
      calls.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(calls.begin(), calls.end());
    // Nine in ten: what is left is the machine's, which has other things to do.
    EXPECT_LT(calls[180], 0.05) << source;
  }
}

TEST(GstCameraModule, AForkedCopyHasNoCameraAndEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's own locks do not survive a fork beside running threads";
#endif
  Component camera({{"SOURCE", "test"}, {"SIZE", "64x48"}});
  ASSERT_TRUE(camera.UntilFrame());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);  // a copy that waits for a thread it does not have ends by this
    if (camera.Ask()) _exit(2);
    camera.Unload();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(camera.UntilFrame());
}

}  // namespace
