#!/usr/bin/python3
"""Thumbnails as Nautilus has them made: gnome-desktop's thumbnail factory,
normal size, can_thumbnail, generate_thumbnail and save_thumbnail for each
input. Before each input it touches MARKER + its index (an access call), so
that a trace can tell which programs ran for which input.

usage: gnome_client.py LISTING MARKER INPUT...
Writes LISTING, a line per input: index, input, saved thumbnail or -."""

import os
import sys

import gi

gi.require_version("GnomeDesktop", "4.0")
from gi.repository import Gio, GLib, GnomeDesktop  # noqa: E402


def main():
    listing, marker, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    with open(listing, "w", encoding="utf-8") as out:
        for index, path in enumerate(inputs):
            os.access(marker + str(index), os.F_OK)
            gfile = Gio.File.new_for_path(path)
            info = gfile.query_info("standard::content-type,time::modified", 0, None)
            mime = info.get_content_type()
            mtime = info.get_attribute_uint64("time::modified")
            uri = gfile.get_uri()
            saved = "-"
            if factory.can_thumbnail(uri, mime, mtime):
                try:
                    pixbuf = factory.generate_thumbnail(uri, mime, None)
                    factory.save_thumbnail(pixbuf, uri, mtime, None)
                    saved = factory.lookup(uri, mtime) or "-"
                except GLib.Error as error:
                    print("%s: %s" % (path, error.message), file=sys.stderr)
                    factory.create_failed_thumbnail(uri, mtime, None)
            out.write("%d\t%s\t%s\n" % (index, path, saved))


main()
