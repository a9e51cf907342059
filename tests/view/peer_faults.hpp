// The peers' known faults that the viewer's tests keep on record, so that
// they fail when a peer changes; the docs test checks that the pages name
// the same ones.
#pragma once

namespace orvane_test {

// Debian 12's GStreamer MP4 demuxer (qtdemux, 1.22) gives no
// image-orientation tag for a track matrix of this orientation.
inline constexpr int qtdemux_untagged_orientation = 7;

} // namespace orvane_test
