/*
 * One frame of a V4L2 camera shown upright: the sensor's rotation and the
 * flips read from the driver, one frame captured by mmap streaming as YUYV
 * or RGB24, drawn by cairo and written as PNG. With a frame of another
 * shape, the picture is letterboxed.
 *   v4l2_show DEVICE OUT.png [WIDTHxHEIGHT]
 *   v4l2_show --frame RAW FORMAT WxH --rotation R --hflip 0|1 --vflip 0|1 OUT.png [WIDTHxHEIGHT]
 * The second takes the frame and the controls from the command line, for a
 * machine without the camera.
 */
#include "camera_frame.h" /* first: it asks for POSIX's locale functions */

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

/* The orientation of the frames from the sensor's rotation (counter-
 * clockwise, brought into 0..359; one in no row taken as 0) and the
 * flips, as the guide's V4L2 table gives it. */
static int camera_orientation(int rotation, bool hflip, bool vflip) {
  static const int table[4][4] = {{1, 2, 4, 3}, {8, 5, 7, 6}, {3, 4, 2, 1}, {6, 7, 5, 8}};
  int turn = rotation % 360;
  turn = turn < 0 ? turn + 360 : turn;
  return table[turn % 90 == 0 ? turn / 90 : 0][(hflip ? 1 : 0) + (vflip ? 2 : 0)];
}

/* A control's value; 'otherwise' if the driver has no such control. */
static int control(int fd, uint32_t id, int otherwise) {
  struct v4l2_control c = {.id = id, .value = 0};
  return ioctl(fd, VIDIOC_G_CTRL, &c) == 0 ? c.value : otherwise;
}

/* One frame from the camera at 'device', shown upright into 'out'. */
static int capture(const char *device, const char *out, const char *size) {
  const int fd = open(device, O_RDWR);
  if (fd < 0) {
    perror(device);
    return 1;
  }
  /* The flips read back, not assumed clear: the driver or an earlier
   * program may have set them. */
  const int orientation =
      camera_orientation(control(fd, V4L2_CID_CAMERA_SENSOR_ROTATION, 0),
                         control(fd, V4L2_CID_HFLIP, 0) != 0, control(fd, V4L2_CID_VFLIP, 0) != 0);
  struct v4l2_format format = {.type = V4L2_BUF_TYPE_VIDEO_CAPTURE};
  const uint32_t wanted[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_RGB24};
  bool set = false;
  for (size_t i = 0; i < 2 && !set; ++i) {
    ioctl(fd, VIDIOC_G_FMT, &format);
    format.fmt.pix.pixelformat = wanted[i];
    set = ioctl(fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == wanted[i];
  }
  struct v4l2_requestbuffers request = {
      .count = 1, .type = V4L2_BUF_TYPE_VIDEO_CAPTURE, .memory = V4L2_MEMORY_MMAP};
  struct v4l2_buffer buffer = {
      .index = 0, .type = V4L2_BUF_TYPE_VIDEO_CAPTURE, .memory = V4L2_MEMORY_MMAP};
  void *pixels = MAP_FAILED;
  if (!set || ioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 1 ||
      ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0 ||
      (pixels = mmap(NULL, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                     buffer.m.offset)) == MAP_FAILED ||
      ioctl(fd, VIDIOC_QBUF, &buffer) != 0 || ioctl(fd, VIDIOC_STREAMON, &buffer.type) != 0 ||
      ioctl(fd, VIDIOC_DQBUF, &buffer) != 0) {
    perror(set ? "capturing a frame" : "neither YUYV nor RGB24");
    return 1;
  }
  const struct frame f = {(const uint8_t *)pixels, (int)format.fmt.pix.width,
                          (int)format.fmt.pix.height, (int)format.fmt.pix.bytesperline,
                          format.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? FRAME_YUYV
                                                                          : FRAME_RGB24};
  const int shown = show_upright(&f, orientation, size, out);
  ioctl(fd, VIDIOC_STREAMOFF, &buffer.type);
  munmap(pixels, buffer.length);
  close(fd);
  return shown;
}

int main(int argc, char **argv) {
  if (argc >= 12 && strcmp(argv[1], "--frame") == 0 && strcmp(argv[5], "--rotation") == 0 &&
      strcmp(argv[7], "--hflip") == 0 && strcmp(argv[9], "--vflip") == 0 && argc <= 13) {
    struct frame f;
    uint8_t *bytes = NULL;
    long rotation = 0, hflip = 0, vflip = 0;
    const bool read = read_frame(argv[2], argv[3], argv[4], &f, &bytes);
    if (!read || !whole_number(argv[6], &rotation) || !whole_number(argv[8], &hflip) ||
        !whole_number(argv[10], &vflip)) {
      (void)fprintf(stderr, "v4l2_show: not a whole %s frame of %s in %s, or not numbers\n",
                    argv[3], argv[4], argv[2]);
      free(bytes);
      return 2;
    }
    const int orientation = camera_orientation((int)(rotation % 360), hflip != 0, vflip != 0);
    const int shown = show_upright(&f, orientation, argc == 13 ? argv[12] : NULL, argv[11]);
    free(bytes);
    return shown;
  }
  if (argc != 3 && argc != 4) {
    (void)fprintf(stderr, "usage: v4l2_show DEVICE OUT.png [WIDTHxHEIGHT]\n"
                          "       v4l2_show --frame RAW FORMAT WxH --rotation R --hflip 0|1 "
                          "--vflip 0|1 OUT.png [WIDTHxHEIGHT]\n");
    return 2;
  }
  return capture(argv[1], argv[2], argc == 4 ? argv[3] : NULL);
}
