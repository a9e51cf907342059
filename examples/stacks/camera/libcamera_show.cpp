/*
 * One frame of a libcamera camera shown upright: its Rotation read, the
 * configuration's transform asked for as Identity and read back after
 * validate(), one frame captured through a FrameBufferAllocator, shown by
 * the inverse of that transform, drawn by cairo and written as PNG. With a
 * frame of another shape, the picture is letterboxed.
 *   libcamera_show CAMERA OUT.png [WIDTHxHEIGHT]     (CAMERA: an id, or "first")
 *   libcamera_show --frame RAW FORMAT WxH --rotation R --transform NAME OUT.png [WIDTHxHEIGHT]
 * The second takes the frame, the Rotation and the transform validate()
 * gave back from the command line, for a machine without the camera.
 */
/* The guide's C recipes name a struct and its function alike, which C++
 * takes for a constructor hidden. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "camera_frame.h" /* first: it asks for POSIX's locale functions */
#pragma GCC diagnostic pop

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <libcamera/libcamera.h>
#include <mutex>
#include <sys/mman.h>

using libcamera::Transform;

/* The orientation of frames that the Transform t shows upright: the
 * guide's vocabulary table, column "libcamera Transform". */
static int transform_orientation(Transform t) {
  static const Transform shows[] = {
      Transform::Identity,  Transform::HFlip, Transform::Rot180,          Transform::VFlip,
      Transform::Transpose, Transform::Rot90, Transform::Rot180Transpose, Transform::Rot270};
  for (int value = 1; value <= 8; ++value) {
    if (shows[value - 1] == t) {
      return value;
    }
  }
  return 1;
}

/* The frames handed over are the upright picture with 'handed' (the
 * transform read back after validate()) applied: its inverse shows them. */
static int show_camera_frame(const struct frame &f, int rotation, Transform handed,
                             const char *size, const char *out) {
  bool whole_turns = false;
  libcamera::transformFromRotation(rotation, &whole_turns);
  const int orientation = transform_orientation(-handed);
  (void)fprintf(stderr, "Rotation %d%s, transform %s: orientation %d\n", rotation,
                whole_turns ? "" : " (no Transform: not a multiple of 90)",
                libcamera::transformToString(handed), orientation);
  return show_upright(&f, orientation, size, out);
}

static std::mutex lock;
static std::condition_variable completed;
static libcamera::Request *done = nullptr;

/* The camera's thread hands the finished request over to main's. */
static void request_completed(libcamera::Request *request) {
  const std::lock_guard<std::mutex> held(lock);
  done = request;
  completed.notify_one();
}

/* One frame from the camera 'id' (or the first), shown upright into 'out'. */
static int capture(const char *id, const char *out, const char *size) {
  libcamera::CameraManager manager;
  if (manager.start() != 0 || manager.cameras().empty()) {
    (void)fprintf(stderr, "libcamera_show: no camera\n");
    return 1;
  }
  std::shared_ptr<libcamera::Camera> camera =
      strcmp(id, "first") == 0 ? manager.cameras().front() : manager.get(id);
  if (!camera || camera->acquire() != 0) {
    (void)fprintf(stderr, "libcamera_show: camera %s cannot be had\n", id);
    return 1;
  }
  const int rotation = camera->properties().get(libcamera::properties::Rotation).value_or(0);
  std::unique_ptr<libcamera::CameraConfiguration> config =
      camera->generateConfiguration({libcamera::StreamRole::Viewfinder});
  libcamera::StreamConfiguration &stream = config->at(0);
  stream.pixelFormat = libcamera::formats::XRGB8888;
  /* Identity: the pipeline fixes up the Rotation itself, and what is asked
   * for here comes on top. validate() may change it: it is read back. */
  config->transform = Transform::Identity;
  const libcamera::PixelFormat formats[] = {libcamera::formats::BGR888,
                                            libcamera::formats::XRGB8888, libcamera::formats::YUYV};
  const bool valid = config->validate() != libcamera::CameraConfiguration::Invalid;
  enum frame_format format = FRAME_UNKNOWN;
  for (int i = 0; i < 3; ++i) {
    format = stream.pixelFormat == formats[i] ? static_cast<enum frame_format>(i) : format;
  }
  libcamera::FrameBufferAllocator allocator(camera);
  if (!valid || format == FRAME_UNKNOWN || camera->configure(config.get()) != 0 ||
      allocator.allocate(stream.stream()) < 1) {
    (void)fprintf(stderr, "libcamera_show: no configuration in XRGB8888, BGR888 or YUYV\n");
    return 1;
  }
  libcamera::FrameBuffer *buffer = allocator.buffers(stream.stream()).front().get();
  std::unique_ptr<libcamera::Request> request = camera->createRequest();
  camera->requestCompleted.connect(request_completed);
  std::unique_lock<std::mutex> held(lock);
  if (!request || request->addBuffer(stream.stream(), buffer) != 0 || camera->start() != 0 ||
      camera->queueRequest(request.get()) != 0 ||
      !completed.wait_for(held, std::chrono::seconds(10), [] { return done != nullptr; }) ||
      done->status() != libcamera::Request::RequestComplete) {
    (void)fprintf(stderr, "libcamera_show: no frame\n");
    return 1;
  }
  held.unlock();
  const libcamera::FrameBuffer::Plane &plane = buffer->planes().front();
  void *mapped =
      mmap(nullptr, plane.offset + plane.length, PROT_READ, MAP_SHARED, plane.fd.get(), 0);
  if (mapped == MAP_FAILED) {
    perror("libcamera_show: mapping the frame");
    return 1;
  }
  const struct frame f = {static_cast<const uint8_t *>(mapped) + plane.offset,
                          static_cast<int>(stream.size.width), static_cast<int>(stream.size.height),
                          static_cast<int>(stream.stride), format};
  const int shown = show_camera_frame(f, rotation, config->transform, size, out);
  munmap(mapped, plane.offset + plane.length);
  camera->stop();
  camera->release();
  return shown;
}

int main(int argc, char **argv) {
  if (argc >= 10 && argc <= 11 && strcmp(argv[1], "--frame") == 0 &&
      strcmp(argv[5], "--rotation") == 0 && strcmp(argv[7], "--transform") == 0) {
    struct frame f;
    uint8_t *bytes = nullptr;
    long rotation = 0;
    int named = -1;
    for (int i = 0; i < 8; ++i) {
      named =
          strcmp(argv[8], libcamera::transformToString(static_cast<Transform>(i))) == 0 ? i : named;
    }
    const bool read = read_frame(argv[2], argv[3], argv[4], &f, &bytes);
    if (named < 0 || !read || !whole_number(argv[6], &rotation)) {
      (void)fprintf(stderr,
                    "libcamera_show: no transform %s, or not a whole %s frame of %s in %s\n",
                    argv[8], argv[3], argv[4], argv[2]);
      free(bytes);
      return 2;
    }
    const int shown =
        show_camera_frame(f, static_cast<int>(rotation % 360), static_cast<Transform>(named),
                          argc == 11 ? argv[10] : nullptr, argv[9]);
    free(bytes);
    return shown;
  }
  if (argc != 3 && argc != 4) {
    (void)fprintf(stderr, "usage: libcamera_show CAMERA OUT.png [WIDTHxHEIGHT]\n"
                          "       libcamera_show --frame RAW FORMAT WxH --rotation R --transform "
                          "NAME OUT.png [WIDTHxHEIGHT]\n");
    return 2;
  }
  return capture(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
}
