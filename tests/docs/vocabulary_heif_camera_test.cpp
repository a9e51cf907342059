// The guide's photo and camera vocabularies: the vocabulary table's HEIF,
// libcamera and V4L2 columns and the V4L2 section's table of rotations and
// flips, each against its definition encoded as a transform, against
// libcamera's own functions (composition, inverse, transformFromRotation),
// and against linux/v4l2-controls.h and the kernel's documentation text.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <libcamera/transform.h>
#include <linux/v4l2-controls.h>

#include "support/exif.hpp"
#include "vocabulary_table.hpp"

namespace {

using namespace orvane_vocabulary;
using libcamera::Transform;

// libcamera's Transform by its documented definition: bit 0 a horizontal
// flip (x to -x), bit 1 a vertical flip, bit 2 a transposition about the
// main diagonal, the flips first and the transpose last.
map2 transform_map(Transform t) {
  const int bits = static_cast<int>(t);
  map2 m = identity;
  if ((bits & 1) != 0) {
    m = times(mirror_left_right, m);
  }
  if ((bits & 2) != 0) {
    m = times(mirror_top_bottom, m);
  }
  if ((bits & 4) != 0) {
    m = times(map2{0, 1, 1, 0}, m);
  }
  return m;
}

const std::map<std::string, Transform> transform_names{
    {"Identity", Transform::Identity},   {"HFlip", Transform::HFlip},
    {"VFlip", Transform::VFlip},         {"Rot180", Transform::Rot180},
    {"Transpose", Transform::Transpose}, {"Rot270", Transform::Rot270},
    {"Rot90", Transform::Rot90},         {"Rot180Transpose", Transform::Rot180Transpose}};

// A V4L2 cell: "R", or "R, HFLIP" and so on: the sensor rotation and the
// flips set. What shows the frames upright: the flips undone, then the
// turn counter-clockwise by R.
map2 v4l2_map(int rotation, bool hflip, bool vflip) {
  return times(counter_clockwise(rotation),
               times(vflip ? mirror_top_bottom : identity, hflip ? mirror_left_right : identity));
}

Transform flips_transform(bool hflip, bool vflip) {
  return (hflip ? Transform::HFlip : Transform::Identity) |
         (vflip ? Transform::VFlip : Transform::Identity);
}

// The kernel's documentation as Debian's linux-doc-6.1 installs it (the
// reStructuredText sources of its HTML pages), white space collapsed.
std::string kernel_document(const std::string &name) {
  std::ifstream in(fs::path(ORVANE_LINUX_DOC) / "userspace-api" / "media" / "v4l" /
                   (name + ".rst.txt"));
  std::string text, word;
  while (in >> word) {
    text += (text.empty() ? "" : " ") + word;
  }
  return text;
}

// irot: anti-clockwise quarter turns; imir 0: top and bottom exchanged,
// 1: left and right; each after the ones before it. "none" is no property.
map2 heif_map(const std::string &spelling) {
  map2 m = identity;
  if (spelling == "none") {
    return m;
  }
  for (const std::string &property : split(spelling, ',')) {
    std::istringstream words(property);
    std::string type;
    int number = -1;
    words >> type >> number;
    if (type == "irot" && number >= 0 && number <= 3) {
      m = times(counter_clockwise(90 * number), m);
    } else if (type == "imir" && (number == 0 || number == 1)) {
      m = times(number == 0 ? mirror_top_bottom : mirror_left_right, m);
    } else {
      ADD_FAILURE() << "not an irot or imir: " << property;
      return {0, 0, 0, 0};
    }
  }
  return m;
}

// Each cell gives every spelling with at most one irot (a turn, 1 to 3)
// and at most one imir, in either order, and nothing else.
TEST(VocabularyTable, HeifColumnIsIrotAndImirInAssociationOrder) {
  std::map<int, std::set<std::string>> every;
  std::vector<std::string> lists{"none"};
  for (int turn = 1; turn <= 3; ++turn) {
    lists.push_back("irot " + std::to_string(turn));
  }
  for (int mirror = 0; mirror <= 1; ++mirror) {
    const std::string imir = "imir " + std::to_string(mirror);
    lists.push_back(imir);
    for (int turn = 1; turn <= 3; ++turn) {
      const std::string irot = "irot " + std::to_string(turn);
      lists.push_back(std::string(irot).append(", ").append(imir));
      lists.push_back(std::string(imir).append(", ").append(irot));
    }
  }
  for (const std::string &list : lists) {
    every[orientation_showing(heif_map(list))].insert(list);
  }
  ASSERT_EQ(every.count(0), 0U) << "a list of properties that is none of the eight";

  const table t = vocabulary_table();
  ASSERT_EQ(t.rows.size(), 8U);
  ASSERT_TRUE(t.column.count("HEIF irot, imir")) << "no HEIF column";
  for (const auto &row : t.rows) {
    const int value = std::stoi(t.at(row, "EXIF"));
    const std::string cell = t.at(row, "HEIF irot, imir");
    std::set<std::string> given;
    for (const std::string &spelling : spellings(cell)) {
      EXPECT_EQ(heif_map(spelling), shows(value)) << "orientation " << value << ": " << spelling;
      given.insert(spelling);
    }
    EXPECT_EQ(given, every[value]) << "orientation " << value << ": " << cell;
  }
}

TEST(VocabularyTable, LibcameraColumnAgreesWithLibcamerasFunctions) {
  // The documented definition against libcamera's own functions first:
  // composition applies the right operand first, - inverts, and
  // transformFromRotation turns clockwise.
  for (const auto &[name1, t1] : transform_names) {
    EXPECT_EQ(transform_map(-t1), inverse(transform_map(t1))) << "-" << name1;
    for (const auto &[name0, t0] : transform_names) {
      EXPECT_EQ(transform_map(t1 * t0), times(transform_map(t1), transform_map(t0)))
          << name1 << " * " << name0;
    }
  }
  for (int degrees = -270; degrees <= 360; degrees += 90) {
    bool ok = false;
    EXPECT_EQ(transform_map(libcamera::transformFromRotation(degrees, &ok)), clockwise(degrees))
        << degrees;
    EXPECT_TRUE(ok) << degrees;
  }

  const table t = vocabulary_table();
  const table exif = exif_table();
  ASSERT_EQ(t.rows.size(), 8U);
  ASSERT_EQ(exif.rows.size(), 8U);
  ASSERT_TRUE(t.column.count("libcamera Transform")) << "no libcamera column";
  for (const auto &row : t.rows) {
    const int value = std::stoi(t.at(row, "EXIF"));
    const std::string where = "orientation " + std::to_string(value) + ": ";
    const auto [name, number] = named_number(t.at(row, "libcamera Transform"));
    ASSERT_TRUE(transform_names.count(name)) << where << name;
    const Transform transform = transform_names.at(name);
    EXPECT_EQ(static_cast<int>(transform), number) << where << name;
    // Applied to the frames, it shows them upright; its inverse is what
    // made them from the upright picture.
    EXPECT_EQ(transform_map(transform), shows(value)) << where << name;
    EXPECT_EQ(transform_map(-transform), inverse(shows(value))) << where << name;
    // The guide's word: the call --mirror N (points, y down) is
    // transformFromRotation(N) * HFlip, and N is transformFromRotation(N).
    std::istringstream words(exif_call(exif, value, "points, y down"));
    bool mirror = false;
    int degrees = 0;
    for (std::string word; words >> word;) {
      if (word == "--mirror") {
        mirror = true;
      } else {
        degrees = std::stoi(word);
      }
    }
    EXPECT_EQ(libcamera::transformFromRotation(degrees) *
                  (mirror ? Transform::HFlip : Transform::Identity),
              transform)
        << where << name;
  }
}

TEST(VocabularyTable, V4l2ColumnIsTheSensorRotationAndFlips) {
  const std::string control = kernel_document("control"),
                    camera = kernel_document("ext-ctrls-camera");
  ASSERT_NE(control.find("``V4L2_CID_HFLIP`` ``(boolean)`` Mirror the picture horizontally."),
            std::string::npos)
      << "the kernel's definition of V4L2_CID_HFLIP changed or is not installed";
  ASSERT_NE(control.find("``V4L2_CID_VFLIP`` ``(boolean)`` Mirror the picture vertically."),
            std::string::npos);
  ASSERT_NE(camera.find("This read-only control describes the rotation correction in degrees in "
                        "the counter-clockwise direction to be applied to the captured images "
                        "once captured to memory to compensate for the camera sensor mounting "
                        "rotation."),
            std::string::npos)
      << "the kernel's definition of V4L2_CID_CAMERA_SENSOR_ROTATION changed";

  const table t = vocabulary_table();
  ASSERT_EQ(t.rows.size(), 8U);
  ASSERT_TRUE(t.column.count("V4L2 rotation, flips")) << "no V4L2 column";
  for (const auto &row : t.rows) {
    const int value = std::stoi(t.at(row, "EXIF"));
    const auto words = split(t.at(row, "V4L2 rotation, flips"), ',');
    const int rotation = std::stoi(words.at(0));
    bool hflip = false, vflip = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      hflip = hflip || words[i] == "HFLIP";
      vflip = vflip || words[i] == "VFLIP";
      EXPECT_TRUE(words[i] == "HFLIP" || words[i] == "VFLIP") << words[i];
    }
    EXPECT_EQ(v4l2_map(rotation, hflip, vflip), shows(value)) << "orientation " << value;
  }
}

// The camera section's tables: the controls' numbers against the header,
// their quoted definitions against the kernel's text, and every rotation
// with every pair of flips against the definition, and against libcamera:
// transformFromRotation(-rotation) * flips is the vocabulary table's
// Transform for that orientation.
TEST(CameraSection, SensorRotationAndFlipsGiveTheOrientation) {
  const table controls = guide_table("| control | id | definition |");
  ASSERT_EQ(controls.rows.size(), 3U) << "no table of V4L2 controls";
  const std::map<std::string, long> ids{
      {"V4L2_CID_HFLIP", V4L2_CID_HFLIP},
      {"V4L2_CID_VFLIP", V4L2_CID_VFLIP},
      {"V4L2_CID_CAMERA_SENSOR_ROTATION", V4L2_CID_CAMERA_SENSOR_ROTATION}};
  const std::string documents = kernel_document("control") + kernel_document("ext-ctrls-camera");
  for (const auto &row : controls.rows) {
    const std::string name = controls.at(row, "control");
    ASSERT_TRUE(ids.count(name)) << name;
    EXPECT_EQ(std::stol(controls.at(row, "id"), nullptr, 16), ids.at(name)) << name;
    std::string quoted = controls.at(row, "definition");
    ASSERT_GE(quoted.size(), 2U);
    quoted = quoted.substr(1, quoted.size() - 2); // the quotation marks
    EXPECT_NE(documents.find(quoted), std::string::npos) << name << ": " << quoted;
  }

  const table flips = guide_table("| sensor rotation |");
  ASSERT_EQ(flips.rows.size(), 4U) << "no table of rotations and flips";
  const table vocabulary = vocabulary_table();
  std::map<int, Transform> transform_of;
  for (const auto &row : vocabulary.rows) {
    transform_of[std::stoi(vocabulary.at(row, "EXIF"))] =
        transform_names.at(named_number(vocabulary.at(row, "libcamera Transform")).first);
  }
  ASSERT_EQ(transform_of.size(), 8U);
  const std::pair<const char *, std::pair<bool, bool>> columns[] = {
      {"no flip", {false, false}},
      {"HFLIP", {true, false}},
      {"VFLIP", {false, true}},
      {"HFLIP and VFLIP", {true, true}}};
  for (const auto &row : flips.rows) {
    const int rotation = std::stoi(flips.at(row, "sensor rotation"));
    for (const auto &[column, flip] : columns) {
      const int value = std::stoi(flips.at(row, column));
      const std::string where = "rotation " + std::to_string(rotation) + ", " + column + ": ";
      EXPECT_EQ(orientation_showing(v4l2_map(rotation, flip.first, flip.second)), value) << where;
      ASSERT_TRUE(transform_of.count(value)) << where << value;
      EXPECT_EQ(libcamera::transformFromRotation(-rotation) *
                    flips_transform(flip.first, flip.second),
                transform_of.at(value))
          << where;
    }
  }
}

// A rotation in no row of the V4L2 table: the guide brings it into 0 to
// 359 and takes one that is then no quarter turn as 0, shown as stored.
// libcamera's transformFromRotation, which the guide points to, does both:
// the four turns wherever they are counted from, and Identity with success
// false for the rest. The kernel's control is an integer, so any number
// can come.
TEST(CameraSection, RotationInNoRowIsShownAsStored) {
  ASSERT_NE(
      kernel_document("ext-ctrls-camera").find("``V4L2_CID_CAMERA_SENSOR_ROTATION (integer)``"),
      std::string::npos)
      << "the kernel no longer calls the rotation an integer control";
  std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "docs" / "orientations.md");
  std::string guide, word;
  while (in >> word) {
    guide += (guide.empty() ? "" : " ") + word;
  }
  EXPECT_NE(guide.find("one that is then not 0, 90, 180 or 270 (45) is in no row of the table. "
                       "Take it as 0"),
            std::string::npos)
      << "the V4L2 section no longer says what to do with a rotation in no row";
  EXPECT_NE(guide.find("`Identity` with `success` false"), std::string::npos)
      << "the libcamera section no longer says what a Rotation of no quarter turn gives";
  for (int rotation = -720; rotation <= 720; rotation += 15) {
    const int within = ((rotation % 360) + 360) % 360;
    const bool in_a_row = within % 90 == 0;
    bool ok = !in_a_row;
    const Transform t = libcamera::transformFromRotation(-rotation, &ok);
    EXPECT_EQ(ok, in_a_row) << rotation;
    // Counter-clockwise by 'within', or as stored.
    EXPECT_EQ(transform_map(t), v4l2_map(in_a_row ? within : 0, false, false)) << rotation;
  }
}

} // namespace
