#!/bin/sh
# The guide's libav recipe in a C++ program, as a Qt player uses it: FFmpeg's
# headers declare no C linkage for C++, so the guide has the recipe included
# inside extern "C". The program, written to OUT_DIR, prints the text
# frame_matrix gives for a frame and a stream with no matrix (orientation 1)
# and exits 0 if that is the identity. (Written here, not kept as a .cpp of
# the tree: clang-tidy would read the C recipe as C++ and ask for nullptr.)
# usage: libav_in_cpp.sh recipe|control OUT_DIR LIBRARY_DIR COMPILER ARGS...
#   recipe:  built with the recipe inside extern "C", it must link and print
#            the identity;
#   control: built with the recipe included bare, it must fail to link on
#            FFmpeg's functions.
set -u
mode=$1 out=$2 library_dir=$3 compiler=$4
shift 4
# One source per mode: the two tests may run at once.
source=$out/libav_in_cpp_$mode.cpp
cat >"$source" <<'PROGRAM'
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ORVANE_NO_EXTERN_C
#include "libav_orientation.h"
#else
extern "C" {
#include "libav_orientation.h"
}
#endif

int main() {
  AVFrame *frame = av_frame_alloc();
  if (frame == nullptr) {
    return 2;
  }
  frame->key_frame = 1;
  AVCodecParameters *parameters = avcodec_parameters_alloc();
  if (parameters == nullptr) {
    av_frame_free(&frame);
    return 2;
  }
  parameters->codec_id = AV_CODEC_ID_H264;
  AVStream stream{}; // no side data: no track matrix
  stream.codecpar = parameters;
  int32_t held[9] = {0};
  char why[160] = "";
  char *text = frame_matrix(&stream, frame, held, false, why, sizeof why);
  av_frame_free(&frame);
  avcodec_parameters_free(&parameters);
  if (text == nullptr) {
    (void)std::fprintf(stderr, "libav_in_cpp: %s\n", why);
    return 1;
  }
  (void)std::printf("%s\n", text);
  const bool identity = std::strcmp(text, "1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;"
                                          "0.000000,0.000000,1.000000") == 0;
  std::free(text);
  return identity ? 0 : 1;
}
PROGRAM
case $mode in
recipe)
  "$compiler" "$source" "$@" -o "$out/libav_in_cpp" || exit 1
  LD_LIBRARY_PATH=$library_dir "$out/libav_in_cpp"
  ;;
control)
  if LC_ALL=C "$compiler" -DORVANE_NO_EXTERN_C "$source" "$@" -o "$out/libav_in_cpp_bare" 2>"$out/libav_in_cpp_bare.log"; then
    echo "libav_in_cpp.sh: the recipe linked in C++ without extern \"C\""
    exit 1
  fi
  if ! grep -q "undefined reference to .av_frame_get_side_data(" "$out/libav_in_cpp_bare.log"; then
    echo "libav_in_cpp.sh: the bare build failed, but not on FFmpeg's C functions:"
    cat "$out/libav_in_cpp_bare.log"
    exit 1
  fi
  echo "libav_in_cpp.sh: included bare, the recipe does not link: as expected"
  ;;
*)
  echo "usage: libav_in_cpp.sh recipe|control OUT_DIR LIBRARY_DIR COMPILER ARGS..."
  exit 2
  ;;
esac
