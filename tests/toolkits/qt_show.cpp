// Qt on the suite's tagged photos and videos, as a program that the Qt tests
// run (QT_QPA_PLATFORM=offscreen):
//   orvane-qt-show load LOADER IN.jpg OUT.png
//     writes what LOADER hands over: image-load (QImage::load), reader
//     (QImageReader as it comes), reader-stored and reader-turned
//     (setAutoTransform false and true), qml and qml-stored and qml-turned
//     (QML Image as it comes, autoTransform false and true, grabbed from a
//     window drawn by Qt Quick's software renderer).
//   orvane-qt-show paint IN.jpg OUT.png TO_DEGREES MIRROR_MODE
//     the stored pixels (QImageReader, setAutoTransform false) drawn by
//     QPainter on a QImage through the guide's Qt recipe, with M from the
//     library for that call; the frame is the picture's size, exchanged
//     after a quarter turn.
//   orvane-qt-show gl IN.jpg OUT.png TO_DEGREES MIRROR_MODE
//     the same drawn with OpenGL through Qt (QOpenGLContext on a
//     QOffscreenSurface): the GL recipe's shaders, M set as Qt's QMatrix3x3.
//   orvane-qt-show draw IN.png OUT.png TEXT
//     IN drawn by the Qt recipe with M read from TEXT, the library's text
//     (as the libav recipe gives it for a frame, points reading).
//   orvane-qt-show video [--stored] IN.mp4 OUT_DIR
//     plays IN with QMediaPlayer into a QVideoSink; for each frame prints
//     "frame N stored WxH shown WxH rotation R mirrored M format-mirrored F"
//     (the frame's size, the size of its toImage(), what it says of its
//     turn, and its QVideoFrameFormat's isMirrored()) and
//     writes OUT_DIR/N.png, its toImage() (with --stored, the frame's
//     rotation and mirror set to none first: its stored pixels); then "backend FILE", the file of
//     the Qt Multimedia plugin that played it.
// Exits 0, or 2 with a message when it cannot do what it is asked.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMatrix3x3>
#include <QMediaPlayer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <memory>
#include <string>

#include "orvane.h"

#include "qt_points.hpp"

// The guide's C recipes, in a C file of their own (qt_c_recipes.c): the GL
// recipe's two shaders and read_matrix.
extern "C" const char *const orvane_lookup_vertex_shader;
extern "C" const char *const orvane_lookup_fragment_shader;
extern "C" int orvane_read_matrix(const char *text, double m[9]);

namespace {

[[noreturn]] void fail(const std::string &what) {
  (void)std::fprintf(stderr, "orvane-qt-show: %s\n", what.c_str());
  std::exit(2);
}

void save(const QImage &picture, const char *path) {
  if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGB888).save(path, "PNG")) {
    fail(std::string("cannot write ") + path);
  }
}

// What QML's Image shows of the photo at its own size, drawn by Qt Quick's
// software renderer into a window of that size.
QImage qml_image(const QString &path, const char *auto_transform) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  std::string qml = "import QtQuick\nImage { ";
  if (auto_transform != nullptr) {
    qml += std::string("autoTransform: ") + auto_transform;
  }
  qml += " }\n";
  component.setData(QByteArray::fromStdString(qml), QUrl());
  std::unique_ptr<QObject> object(component.create());
  auto *image = qobject_cast<QQuickItem *>(object.get());
  if (image == nullptr) {
    fail("QML Image: " + component.errorString().toStdString());
  }
  image->setProperty("source", QUrl::fromLocalFile(path));
  if (image->property("status").toInt() != 1) { // Image.Ready: local files load at once
    fail("QML Image did not load the photo");
  }
  QQuickWindow window;
  window.setColor(Qt::black);
  image->setParentItem(window.contentItem());
  const int width = static_cast<int>(image->implicitWidth());
  const int height = static_cast<int>(image->implicitHeight());
  image->setSize(QSizeF(width, height));
  window.resize(width, height);
  window.show();
  QImage grabbed = window.grabWindow();
  object.reset();
  return grabbed;
}

QImage loaded(const std::string &loader, const QString &path) {
  if (loader == "image-load") {
    QImage picture;
    if (!picture.load(path)) {
      fail("QImage::load failed");
    }
    return picture;
  }
  if (loader == "reader" || loader == "reader-stored" || loader == "reader-turned") {
    QImageReader reader(path);
    if (loader != "reader") {
      reader.setAutoTransform(loader == "reader-turned");
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
      fail("QImageReader: " + reader.errorString().toStdString());
    }
    return picture;
  }
  if (loader == "qml") {
    return qml_image(path, nullptr);
  }
  if (loader == "qml-stored" || loader == "qml-turned") {
    return qml_image(path, loader == "qml-turned" ? "true" : "false");
  }
  fail("no loader '" + loader + "'");
}

// The stored pixels and M for the call.
QImage stored_pixels(const char *path) {
  QImageReader reader(QString::fromLocal8Bit(path));
  reader.setAutoTransform(false);
  QImage picture = reader.read();
  if (picture.isNull()) {
    fail("QImageReader: " + reader.errorString().toStdString());
  }
  return picture;
}

// A whole number, as the tests give them.
int number(const char *word) {
  char *end = nullptr;
  const long n = std::strtol(word, &end, 10);
  if (end == word || *end != '\0' || n < -100000 || n > 100000) {
    fail(std::string("not a number: ") + word);
  }
  return static_cast<int>(n);
}

void matrix_for(const char *to_degrees, const char *mirror_mode, double m[9]) {
  char *text = orvane_calculate(0, number(to_degrees), static_cast<uint8_t>(number(mirror_mode)),
                                false, false, 1, 1);
  if (text == nullptr || orvane_read_matrix(text, m) != 0) {
    fail("no matrix from the library");
  }
  std::free(text);
}

// M turns a quarter exactly when m00 is 0: the frame is then the picture's
// size exchanged.
QSize frame_for(const QImage &picture, const double m[9]) {
  return m[0] == 0 ? QSize(picture.height(), picture.width()) : picture.size();
}

int paint(const char *in, const char *out, const char *to_degrees, const char *mirror_mode) {
  const QImage picture = stored_pixels(in);
  double m[9];
  matrix_for(to_degrees, mirror_mode, m);
  const QSize frame = frame_for(picture, m);
  save(qt_show(picture, m, frame.width(), frame.height()), out);
  return 0;
}

int gl(const char *in, const char *out, const char *to_degrees, const char *mirror_mode) {
  const QImage picture = stored_pixels(in).convertToFormat(QImage::Format_RGBA8888);
  double m[9];
  matrix_for(to_degrees, mirror_mode, m);
  const QSize frame = frame_for(picture, m);
  QOpenGLContext context;
  if (!context.create()) {
    fail("no OpenGL context");
  }
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) {
    fail("cannot make the OpenGL context current");
  }
  QOpenGLFunctions *functions = context.functions();
  QOpenGLFramebufferObject target(frame);
  target.bind();
  QOpenGLShaderProgram program;
  if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, orvane_lookup_vertex_shader) ||
      !program.addShaderFromSourceCode(QOpenGLShader::Fragment, orvane_lookup_fragment_shader) ||
      !program.link() || !program.bind()) {
    fail("shaders: " + program.log().toStdString());
  }
  // Top row first: t = 0 is the picture's row 0, as the GL recipe wants.
  QOpenGLTexture texture(picture, QOpenGLTexture::DontGenerateMipMaps);
  texture.setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
  texture.setWrapMode(QOpenGLTexture::ClampToEdge);
  texture.bind(0);
  program.setUniformValue("picture", 0);
  // QMatrix3x3 takes its numbers row by row, as the text gives them, and
  // hands GL its columns.
  float rows[9];
  for (int i = 0; i < 9; ++i) {
    rows[i] = static_cast<float>(m[i]);
  }
  program.setUniformValue("lookup", QMatrix3x3(rows));
  // The quad: clip x, y and texcoord, t = 0 at the top of the output.
  static const float quad[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
  program.enableAttributeArray("position");
  program.enableAttributeArray("texcoord");
  program.setAttributeArray("position", GL_FLOAT, quad, 2, 4 * sizeof(float));
  program.setAttributeArray("texcoord", GL_FLOAT, quad + 2, 2, 4 * sizeof(float));
  functions->glViewport(0, 0, frame.width(), frame.height());
  functions->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // toImage gives the framebuffer top row first.
  save(target.toImage(), out);
  (void)std::printf("%s\n", reinterpret_cast<const char *>(functions->glGetString(GL_RENDERER)));
  return 0;
}

// Which of Qt Multimedia's backends is loaded: its plugin's file name.
void print_backend() {
  (void)dl_iterate_phdr(
      [](dl_phdr_info *info, std::size_t, void *) {
        const char *name = std::strrchr(info->dlpi_name, '/');
        if (name != nullptr && std::strstr(name, "mediaplugin.so") != nullptr) {
          (void)std::printf("backend %s\n", name + 1);
        }
        return 0;
      },
      nullptr);
}

int draw(const char *in, const char *out, const char *text) {
  const QImage picture = stored_pixels(in);
  double m[9];
  if (orvane_read_matrix(text, m) != 0) {
    fail(std::string("not the library's text: ") + text);
  }
  const QSize frame = frame_for(picture, m);
  save(qt_show(picture, m, frame.width(), frame.height()), out);
  return 0;
}

int video(const char *in, const QString &dir, bool stored) {
  QMediaPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  int frames = 0;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](QVideoFrame frame) {
    if (!frame.isValid()) {
      return;
    }
    const int angle = static_cast<int>(frame.rotationAngle());
    const bool mirrored = frame.mirrored();
    if (stored) {
      frame.setRotationAngle(QVideoFrame::Rotation0);
      frame.setMirrored(false);
    }
    // In 6.4 toImage hands over the frame turned by its own rotation and
    // mirror: what a program that shows it gets.
    const QImage shown = frame.toImage();
    (void)std::printf("frame %d stored %dx%d shown %dx%d rotation %d mirrored %d"
                      " format-mirrored %d\n",
                      frames, frame.width(), frame.height(), shown.width(), shown.height(), angle,
                      mirrored ? 1 : 0, frame.surfaceFormat().isMirrored() ? 1 : 0);
    save(shown, (dir + QString("/%1.png").arg(frames)).toLocal8Bit().constData());
    ++frames;
  });
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) {
      QCoreApplication::quit();
    }
  });
  QObject::connect(
      &player, &QMediaPlayer::errorOccurred, [](QMediaPlayer::Error, const QString &why) {
        (void)std::fprintf(stderr, "orvane-qt-show: %s\n", why.toLocal8Bit().constData());
        QCoreApplication::exit(2);
      });
  // A few frames at 5 a second: the whole video well within this.
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] {
    (void)std::fprintf(stderr, "orvane-qt-show: the video did not end\n");
    QCoreApplication::exit(2);
  });
  limit.start(20000);
  player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(in)));
  player.play();
  const int status = QCoreApplication::exec();
  print_backend();
  if (status == 0 && frames == 0) {
    fail("no frame reached the sink");
  }
  return status;
}

} // namespace

int main(int argc, char **argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "load" || command == "video") {
    // Qt Quick draws with its software renderer: no GPU, no GL needed.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  QGuiApplication application(argc, argv);
  if (command == "load" && argc == 5) {
    save(loaded(argv[2], QString::fromLocal8Bit(argv[3])), argv[4]);
    return 0;
  }
  if (command == "paint" && argc == 6) {
    return paint(argv[2], argv[3], argv[4], argv[5]);
  }
  if (command == "gl" && argc == 6) {
    return gl(argv[2], argv[3], argv[4], argv[5]);
  }
  if (command == "draw" && argc == 5) {
    return draw(argv[2], argv[3], argv[4]);
  }
  if (command == "video" && argc == 4) {
    return video(argv[2], QString::fromLocal8Bit(argv[3]), false);
  }
  if (command == "video" && argc == 5 && std::string(argv[2]) == "--stored") {
    return video(argv[3], QString::fromLocal8Bit(argv[4]), true);
  }
  (void)std::fprintf(stderr, "usage: orvane-qt-show load LOADER IN OUT | paint IN OUT TO MIRROR |"
                             " gl IN OUT TO MIRROR | draw IN OUT TEXT | video [--stored] IN DIR\n");
  return 2;
}
