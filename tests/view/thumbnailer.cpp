/*
 * Turns the text of a .thumbnailer file into an entry, and the entry's Exec line into the words of
 * a command to run. Two layers of escapes come off in a fixed order: parse_thumbnailer undoes
 * those of string values, then thumbnail_command undoes the Exec quoting and puts in the field
 * codes. The words then go to run_thumbnailer, while thumbnailer_present needs just the first of
 * them. Malformed text is reported by throwing std::runtime_error, and no state is kept between
 * calls.
 */
#include "thumbnailer.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace orvane_view_test {

namespace {

// Text of blanks alone gives "", since substr must not be asked to start at npos.
std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// A string value's escapes: \s, \n, \t, \r and \\; in a list, \; too.
std::string unescaped(const std::string &value, bool list, std::vector<std::string> *items) {
  // In a list, out holds just the item being read, so the return value is of use only for a plain
  // string; items may be null only then.
  std::string out;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (c == '\\' && at + 1 < value.size()) {
      const char next = value[++at];
      switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case ';':
        out += list ? ";" : "\\;";
        break;
      default:
        throw std::runtime_error(std::string("unknown escape \\") + next + " in " + value);
      }
    } else if (list && c == ';') {
      items->push_back(out);
      out.clear();
    } else {
      out += c;
    }
  }
  // The final ';' is optional: "a;b" and "a;b;" both give two items, but "a;;b" gives three, the
  // middle one empty.
  if (list && !out.empty()) {
    items->push_back(out);
  }
  return out;
}

// The characters an Exec argument must be quoted to hold.
bool reserved(char c) {
  return std::string(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos;
}

} // namespace

thumbnailer_entry parse_thumbnailer(const std::string &text) {
  thumbnailer_entry entry;
  bool in_group = false, seen_group = false, seen_exec = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') {
      continue;
    }
    if (content[0] == '[') {
      // Any other header ends the group, so keys of the same name in other groups are ignored.
      in_group = content == "[Thumbnailer Entry]";
      seen_group = seen_group || in_group;
      continue;
    }
    const auto equals = content.find('=');
    if (!in_group || equals == std::string::npos) {
      continue;
    }
    const std::string key = trimmed(content.substr(0, equals));
    // Trimming comes before unescaping, so a blank written as \s at either end survives.
    const std::string value = trimmed(content.substr(equals + 1));
    if (key == "TryExec") {
      entry.try_exec = unescaped(value, false, nullptr);
    } else if (key == "Exec") {
      entry.exec = unescaped(value, false, nullptr);
      seen_exec = true;
    } else if (key == "MimeType") {
      entry.mime_types.clear();
      (void)unescaped(value, true, &entry.mime_types);
    }
  }
  if (!seen_group || !seen_exec) {
    throw std::runtime_error(seen_group ? "no Exec in [Thumbnailer Entry]"
                                        : "no [Thumbnailer Entry] group");
  }
  return entry;
}

thumbnailer_entry read_thumbnailer(const std::string &path) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::stringstream text;
  // An empty file sets text's failbit here, but str() still gives "", which the parser rejects for
  // want of the group.
  text << in.rdbuf();
  return parse_thumbnailer(text.str());
}

std::string file_uri(const std::string &path) {
  if (path.empty() || path[0] != '/') {
    throw std::runtime_error("not an absolute path: " + path);
  }
  std::string uri = "file://";
  for (const char c : path) {
    // Where char is signed, a byte such as 0xC3 would be negative and print as FFFFFFC3. With the
    // cast, a UTF-8 "é" becomes %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || std::string("-._~/").find(c) != std::string::npos) {
      uri += c;
    } else {
      char code[4];
      (void)std::snprintf(code, sizeof code, "%%%02X", byte);
      uri += code;
    }
  }
  return uri;
}

std::vector<std::string> thumbnail_command(const std::string &exec, const std::string &input,
                                           const std::string &output, int size) {
  // For example, view -s %s "a b" %i with size 128 and input /x y.png gives five words: view, -s,
  // 128, a b and /x y.png.
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < exec.size()) {
    if (exec[at] == ' ' || exec[at] == '\t') {
      ++at;
      continue;
    }
    std::string word;
    if (exec[at] == '"') {
      // Quoted whole; inside, \ escapes " ` $ and \ alone, and no field code.
      for (++at;; ++at) {
        if (at >= exec.size()) {
          throw std::runtime_error("unbalanced quote in: " + exec);
        }
        const char c = exec[at];
        if (c == '"') {
          break;
        }
        // A literal backslash takes four in the file: unescaped leaves two, and this leaves one.
        // Before other characters a backslash stands for itself.
        if (c == '\\' && at + 1 < exec.size() &&
            std::string("\"`$\\").find(exec[at + 1]) != std::string::npos) {
          word += exec[++at];
        } else if (c == '%') {
          throw std::runtime_error("a field code inside a quoted argument: " + exec);
        } else {
          word += c;
        }
      }
      ++at;
      if (at < exec.size() && exec[at] != ' ' && exec[at] != '\t') {
        throw std::runtime_error("a quoted argument is not a whole word: " + exec);
      }
      words.push_back(word);
      continue;
    }
    // The blank and reserved checks see only exec's own characters; values put in are appended
    // unchecked, so a blank in a path stays inside its word.
    for (; at < exec.size() && exec[at] != ' ' && exec[at] != '\t'; ++at) {
      const char c = exec[at];
      if (c == '%') {
        // A '%' at the very end yields '\0', which no case accepts, so it throws.
        const char code = at + 1 < exec.size() ? exec[++at] : '\0';
        switch (code) {
        case 'i':
          word += input;
          break;
        case 'u':
          word += file_uri(input);
          break;
        case 'o':
          word += output;
          break;
        case 's':
          word += std::to_string(size);
          break;
        case '%':
          word += '%';
          break;
        default:
          throw std::runtime_error(std::string("no field code %") + code + " for a thumbnailer");
        }
      } else if (reserved(c)) {
        throw std::runtime_error(std::string("'") + c + "' outside quotes in: " + exec);
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
  if (words.empty()) {
    throw std::runtime_error("an empty Exec");
  }
  return words;
}

bool thumbnailer_present(const thumbnailer_entry &entry) {
  std::string program = entry.try_exec;
  if (program.empty()) {
    program = thumbnail_command(entry.exec, "/", "/", 1).at(0);
  }
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0;
  }
  const char *path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    folder += "/";
    folder += program;
    // The length test skips empty PATH elements: for "view", an empty folder gives "/view", 5
    // characters, which is not more than 4 + 1.
    if (folder.size() > program.size() + 1 && access(folder.c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

run_result run_thumbnailer(const std::vector<std::string> &words, const std::string &errors_path) {
  if (words.at(0) == "orvane-view") {
    return run_viewer({words.begin() + 1, words.end()}, errors_path);
  }
  return run_program(words, errors_path);
}

} // namespace orvane_view_test
