// A photo shown upright with Qt 6: the stored pixels from QImageReader, its
// EXIF orientation from transformation(), M from the library drawn by
// QPainter (the points reading) and written as PNG. With a frame of
// another shape, the picture is letterboxed.
//   qt_show IN OUT.png [WIDTHxHEIGHT]
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <orvane.h>

// C recipes, whose structs share their functions' names: C++ calls that
// shadowing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "letterbox.h"
#include "orientation_call.h"
#pragma GCC diagnostic pop
#include "qt_points.hpp"

namespace {

// M's nine numbers. QGuiApplication has set the user's locale, in which the
// library writes "1,000000,0,000000,...": the call is made in the C numeric
// locale, on this thread only, whose "." is what QByteArray::toDouble reads.
bool calculate(const struct orientation_call &call, const struct frame_fit &f, double m[9]) {
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  locale_t previous = uselocale(c);
  char *text = orvane_calculate(0, call.to_degrees, call.mirror_mode, false, f.fit,
                                f.picture_aspect, f.target_aspect);
  uselocale(previous);
  freelocale(c);
  const QByteArray numbers(text);
  std::free(text);
  const QList<QByteArray> rows = numbers.split(';');
  bool ok = rows.size() == 3;
  for (int i = 0; ok && i < 9; ++i) {
    const QList<QByteArray> entries = rows[i / 3].split(',');
    ok = entries.size() == 3;
    m[i] = ok ? entries[i % 3].toDouble(&ok) : 0;
  }
  if (!ok) {
    (void)std::fprintf(stderr, "qt_show: not nine numbers: '%s'\n", numbers.constData());
  }
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  const QGuiApplication application(argc, argv); // sets the user's locale
  // WIDTHxHEIGHT, each 1 to 65535; without it, the upright size below.
  const QList<QByteArray> size = QByteArray(argc == 4 ? argv[3] : "1x1").split('x');
  bool wide = false, tall = false;
  int width = size.size() == 2 ? size[0].toInt(&wide) : 0;
  int height = size.size() == 2 ? size[1].toInt(&tall) : 0;
  if ((argc != 3 && argc != 4) || !wide || !tall || width < 1 || height < 1 || width > 65535 ||
      height > 65535) {
    (void)std::fprintf(stderr, "usage: qt_show IN OUT.png [WIDTHxHEIGHT]\n");
    return 2;
  }
  // The stored pixels. transformation() gives the tag either way: with
  // setAutoTransform(true) the picture is turned already, and M would turn
  // it a second time.
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  reader.setAutoTransform(false);
  // Qt's Transformations (the flags Mirror 1, Flip 2, Rotate90 4) to EXIF.
  static const int exif[8] = {1, 2, 4, 3, 6, 7, 5, 8};
  const int value = exif[reader.transformation() & 7];
  const QImage picture = reader.read();
  if (picture.isNull()) {
    (void)std::fprintf(stderr, "qt_show: %s\n", qPrintable(reader.errorString()));
    return 1;
  }
  const struct orientation_call call = orientation_call(value, false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  const int w = picture.width(), h = picture.height();
  if (argc == 3) { // the upright size: EXIF 5 to 8 exchange width and height
    width = quarter ? h : w;
    height = quarter ? w : h;
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  if (!calculate(call, f, m)) {
    return 1;
  }
  // In the points reading the fit is the letterbox: M spans the whole frame.
  const QImage frame = qt_show(picture, m, f.width, f.height);
  return frame.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
