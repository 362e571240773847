// Cameras on the network: servers in this process, which go away and come back.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/components/gstreamer/Component.h"
#include "tests/support/ProcessState.h"

namespace {

using ::testing::HasSubstr;
using Pairs = std::map<std::string, std::string>;

// However the encoder understood the range of what it was given.
bool IsRed(const Component& camera) {
  const std::array<int, 4> pixel = camera.At(80, 60);
  return pixel[0] < 115 && pixel[2] > 215;
}

class RtspServer {
 public:
  /// `port` 0: one that is free.
  explicit RtspServer(int port) {
    StartGStreamer();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, "127.0.0.1");
    gst_rtsp_server_set_service(server_, std::to_string(port).c_str());
    GstRTSPMountPoints* const mounts = gst_rtsp_server_get_mount_points(server_);
    GstRTSPMediaFactory* const factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(
        factory,
        "( videotestsrc is-live=true pattern=red ! video/x-raw,format=I420,width=160,height=120,"
        "framerate=25/1 ! jpegenc ! rtpjpegpay name=pay0 )");
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_mount_points_add_factory(mounts, "/live", factory);
    g_object_unref(mounts);
    source_ = gst_rtsp_server_create_source(server_, nullptr, nullptr);
    if (source_ == nullptr) return;
    g_source_attach(source_, context_);
    port_ = gst_rtsp_server_get_bound_port(server_);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }
  ~RtspServer() {
    if (source_ != nullptr) {
      gst_rtsp_server_client_filter(
          server_, [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
          nullptr);
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    g_object_unref(server_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    gst_rtsp_thread_pool_cleanup();
  }
  int port() const { return port_; }
  std::string address() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/live"; }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GstRTSPServer* server_;
  GSource* source_ = nullptr;
  int port_ = 0;
  std::thread thread_;
};

TEST(GstCameraStream, ShowsAnRtspCameraAndFindsItAgain) {
  auto server = std::make_unique<RtspServer>(0);
  ASSERT_GT(server->port(), 0);
  const int port = server->port();
  Component camera(Pairs{{"SOURCE", server->address()},
                         {"SIZE", "160x120"},
                         {"STALE_AFTER", "0.5"},
                         {"HOLD", "0.5"},
                         {"TIMEOUT", "2"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_TRUE(IsRed(camera));
  EXPECT_EQ(camera.Status().state, LUMIVANE_CAMERA_STATE_LIVE);

  server.reset();
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_NONE)) << camera.Status().message;
  EXPECT_FALSE(camera.Ask());
  EXPECT_THAT(camera.Status().message, HasSubstr("source rtsp://127.0.0.1:"));

  server = std::make_unique<RtspServer>(port);
  ASSERT_EQ(server->port(), port) << "the port has been taken by another program";
  EXPECT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_LIVE)) << camera.Status().message;
}

/// Pictures one after the other over HTTP, as many network cameras send them.
class HttpCamera {
 public:
  HttpCamera(int port, std::string jpeg) : jpeg_(std::move(jpeg)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0)
      return;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpCamera() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  /// Keeps the connection but sends nothing.
  void Stall(bool on) { stalled_ = on; }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd waiting = {listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      char request[2048];
      bool open = recv(client, request, sizeof(request), 0) > 0 &&
                  Send(client,
                       "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                       "boundary=frame\r\n\r\n");
      while (open && !stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (stalled_) continue;
        open = Send(client, "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                std::to_string(jpeg_.size()) + "\r\n\r\n" + jpeg_ + "\r\n");
      }
      close(client);
    }
  }
  bool Send(int client, const std::string& bytes) {
    return send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  std::string jpeg_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stalled_{false};
  std::thread thread_;
};

TEST(GstCameraStream, IsUnloadedWhileItConnects) {
  // With a new connection GLib loads and unloads libraries: one of these pauses meets it there.
  HttpCamera server(0, std::string(3000, 'x'));
  Component camera(Pairs{{"SOURCE", "http://127.0.0.1:" + std::to_string(server.port()) + "/"},
                         {"SIZE", "160x120"}});
  for (int i = 0; i < 40; ++i) {
    camera.Ask();
    std::this_thread::sleep_for(std::chrono::milliseconds(i));
    camera.Unload();
    ASSERT_EQ(test::CountMappings("LumivaneXXX.component"), 0) << i;
    ASSERT_NO_FATAL_FAILURE(camera.Load());
  }
}

TEST(GstCameraStream, ShowsAnHttpCameraAndOutlivesItsSilenceAndItsEnd) {
  const test::TempFolder folder;
  const std::string picture = (folder / "red.jpg").string();
  RunPipeline(
      "videotestsrc num-buffers=1 pattern=red ! video/x-raw,format=I420,width=160,height=120 ! "
      "jpegenc ! filesink location=" +
      picture);
  const std::string jpeg = test::ReadFile(picture);
  auto server = std::make_unique<HttpCamera>(0, jpeg);
  ASSERT_GT(server->port(), 0);
  const int port = server->port();
  Component camera(
      Pairs{{"SOURCE", "http://user:secret@127.0.0.1:" + std::to_string(port) + "/stream"},
            {"SIZE", "160x120"},
            {"STALE_AFTER", "0.4"},
            {"HOLD", "0.4"},
            {"TIMEOUT", "2"}});
  ASSERT_TRUE(camera.UntilFrame()) << camera.Status().message;
  EXPECT_TRUE(IsRed(camera));
  EXPECT_THAT(camera.Status().source, ::testing::StartsWith("http://***@127.0.0.1:"));

  server->Stall(true);
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_STALE)) << camera.Status().message;
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_NONE)) << camera.Status().message;
  ASSERT_TRUE(camera.UntilMessage("no frame for 2 s")) << camera.Status().message;
  server->Stall(false);
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_LIVE)) << camera.Status().message;

  server.reset();
  ASSERT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_NONE)) << camera.Status().message;
  server = std::make_unique<HttpCamera>(port, jpeg);
  ASSERT_EQ(server->port(), port) << "the port has been taken by another program";
  EXPECT_TRUE(camera.UntilState(LUMIVANE_CAMERA_STATE_LIVE)) << camera.Status().message;
  EXPECT_THAT(camera.Status().message, ::testing::Not(HasSubstr("secret")));
}

TEST(GstCameraStream, RubbishFromAServerIsSaid) {
  HttpCamera server(0, std::string(3000, 'x'));
  Component camera(Pairs{{"SOURCE", "http://127.0.0.1:" + std::to_string(server.port()) + "/"},
                         {"TIMEOUT", "2"}});
  ASSERT_TRUE(camera.UntilMessage("source http://127.0.0.1")) << camera.Status().message;
  EXPECT_FALSE(camera.Ask());
}

}  // namespace
