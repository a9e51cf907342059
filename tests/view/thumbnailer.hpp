// A thumbnailer as a file manager finds and runs it: its .thumbnailer file,
// a desktop entry with a [Thumbnailer Entry] group, whose Exec line is split
// into words as desktop entries quote them, with the field codes %i (the
// input's path), %u (its URI), %o (the PNG to write), %s (the size) and %%
// put in. The words are run as they are, with no shell between, so that
// nothing in a file's name can change the command.
#ifndef ORVANE_TESTS_VIEW_THUMBNAILER_HPP
#define ORVANE_TESTS_VIEW_THUMBNAILER_HPP

#include <string>
#include <vector>

#include "photo.hpp"

namespace orvane_view_test {

struct thumbnailer_entry {
  std::string try_exec;
  std::string exec;
  std::vector<std::string> mime_types;
};

// The entry of a .thumbnailer file's text; throws if it has no
// [Thumbnailer Entry] group or no Exec key in it.
thumbnailer_entry parse_thumbnailer(const std::string &text);
thumbnailer_entry read_thumbnailer(const std::string &path);

// 'path', which must be absolute, as a file URI: every byte but the
// unreserved ones and '/' percent-encoded.
std::string file_uri(const std::string &path);

// The Exec line's words with the field codes put in: a code's value is
// part of the word it stands in, never split. Throws on an unbalanced
// quote, a quote inside a word, or a field code a thumbnailer cannot have.
std::vector<std::string> thumbnail_command(const std::string &exec, const std::string &input,
                                           const std::string &output, int size);

// Whether TryExec (or, without one, Exec's program) is there, as a file
// manager checks before it offers the thumbnailer: a path, or a name found
// on PATH.
bool thumbnailer_present(const thumbnailer_entry &entry);

// Runs the words as run_program does; the viewer's name, orvane-view, stands
// for the command the tests start the viewer with (run_viewer).
run_result run_thumbnailer(const std::vector<std::string> &words, const std::string &errors_path);

} // namespace orvane_view_test

#endif
