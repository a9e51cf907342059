#!/usr/bin/python3
"""Thumbnails made by a file manager's own thumbnailing code, on this
machine's /usr with a staged tree laid over it, and which program made each.

usage (inside a private mount namespace, as root):
  unshare --mount --propagation private consumer.py --stage STAGE --work WORK
      --consumer gnome|tumbler --entry-in system|user|local|local-unset [--tumbler-rc RC]
      [--setup-script SCRIPT] INPUT...

STAGE is an installed tree (STAGE/usr/bin/orvane-view, its entry in
STAGE/usr/share/thumbnailers, the library's runtime), such as
`DESTDIR=STAGE cmake --install BUILD --prefix /usr` or a package's files.
The entry is left where it was staged (system), or moved into the private
user's ~/.local/share/thumbnailers (user), or into
/usr/local/share/thumbnailers with /usr/local/share ahead of /usr/share in
XDG_DATA_DIRS (local), or with XDG_DATA_DIRS unset, whose default puts it
ahead too (local-unset). gnome drives gnome-desktop's thumbnail factory as
Nautilus does (bubblewrap and all); tumbler starts tumblerd on a private
session bus and asks it over D-Bus, with RC as the user's tumbler.rc.
SCRIPT, if given, runs first as the private user would run it, in that
session, with /usr laid over already.
Writes WORK/results.txt, a line per input: the input, the thumbnail's path
(or -), and the programs started for it (or -), tab-separated.
Everything it changes is inside WORK or inside the mount namespace."""

import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

MARKER = "/orvane-consumer-marker/"


def fail(message):
    print("consumer.py: " + message, file=sys.stderr)
    sys.exit(2)


def private_namespace():
    """Refuses to mount anything in the caller's mount namespace (unshare
    execs this script, so the parent is the caller)."""
    return os.readlink("/proc/self/ns/mnt") != os.readlink("/proc/%d/ns/mnt" % os.getppid())


def layer_usr(stage, work, entry_in):
    """The staged /usr, the entry where the case puts it; returns the layer
    and the private home."""
    layer = os.path.join(work, "layer")
    home = os.path.join(work, "home")
    shutil.rmtree(layer, ignore_errors=True)
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(os.path.join(stage, "usr"), os.path.join(layer, "usr"), symlinks=True)
    entry = os.path.join(layer, "usr/share/thumbnailers/orvane-view.thumbnailer")
    if not os.path.isfile(entry):
        fail("the stage has no usr/share/thumbnailers/orvane-view.thumbnailer")
    to = {
        "system": None,
        "user": os.path.join(home, ".local/share/thumbnailers"),
        "local": os.path.join(layer, "usr/local/share/thumbnailers"),
        "local-unset": os.path.join(layer, "usr/local/share/thumbnailers"),
    }[entry_in]
    if to is not None:
        os.makedirs(to, exist_ok=True)
        shutil.move(entry, os.path.join(to, "orvane-view.thumbnailer"))
    for sub in (".cache", ".config", ".local/share", "runtime"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    return os.path.join(layer, "usr"), home


def environment(home, entry_in):
    """A new user's session: nothing of the caller's own but the locale."""
    data_dirs = "/usr/local/share:/usr/share" if entry_in == "local" else "/usr/share"
    settings = {
        "PATH": "/usr/local/bin:/usr/bin:/bin",
        "HOME": home,
        "USER": "root",
        "LC_ALL": "C.UTF-8",
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_DATA_DIRS": data_dirs,
        "XDG_CONFIG_DIRS": "/etc/xdg",
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
    }
    if entry_in == "local-unset":
        del settings["XDG_DATA_DIRS"]
    return settings


# GLib's folders where XDG_DATA_DIRS is unset, as the XDG base directory
# rules give them.
DEFAULT_DATA_DIRS = "/usr/local/share/:/usr/share/"


def programs_by_marker(trace):
    """From an strace log of execve and access calls: for each marker that
    the GNOME client touched, the programs started after it."""
    found = {}
    current = None
    for line in open(trace, encoding="utf-8", errors="replace"):
        mark = re.search(r'access2?\([^"]*"' + re.escape(MARKER) + r'(\d+)"', line)
        if mark:
            current = int(mark.group(1))
            found.setdefault(current, [])
            continue
        run = re.search(r'execve\("([^"]+)".* = 0$', line.strip())
        if run and current is not None:
            name = os.path.basename(run.group(1))
            if name != "bwrap":
                found[current].append(name)
    return found


def programs_by_input(trace, inputs):
    """The programs tumblerd started with each input's path in their words."""
    found = {path: [] for path in inputs}
    for line in open(trace, encoding="utf-8", errors="replace"):
        run = re.search(r'execve\("([^"]+)", \[(.*)\], .* = 0$', line.strip())
        if not run:
            continue
        for path in inputs:
            if '"' + path + '"' in run.group(2) or '"file://' in run.group(2) and \
                    path in run.group(2):
                found[path].append(os.path.basename(run.group(1)))
    return found


def run_gnome(args, env, work):
    trace = os.path.join(work, "gnome-trace.txt")
    client = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_client.py")
    listing = os.path.join(work, "gnome-thumbnails.txt")
    subprocess.run(
        ["strace", "-f", "-qq", "-s", "4096", "-o", trace, "-e",
         "trace=execve,access,faccessat,faccessat2", "/usr/bin/python3", client, listing,
         MARKER] + args.inputs, env=env, check=True, timeout=300)
    programs = programs_by_marker(trace)
    made = {}
    for line in open(listing, encoding="utf-8"):
        index, path, thumbnail = line.rstrip("\n").split("\t")
        made[path] = (thumbnail, programs.get(int(index), []))
    return made


def wait_for(condition, what, seconds=30):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            fail("no " + what + " after %d seconds" % seconds)
        time.sleep(0.05)


def run_tumbler(args, env, work):
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    if args.tumbler_rc:
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "tumbler"), exist_ok=True)
        shutil.copy(args.tumbler_rc, os.path.join(env["XDG_CONFIG_HOME"], "tumbler/tumbler.rc"))
    # An abstract socket: nothing on the file system to leave behind, and no
    # limit of a socket path's length.
    address = "unix:abstract=orvane-consumer-%d-%s" % (os.getpid(), os.urandom(6).hex())
    env = dict(env, DBUS_SESSION_BUS_ADDRESS=address)
    daemons = []
    trace = os.path.join(work, "tumbler-trace.txt")
    try:
        daemons.append(subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
            env=env))

        def connected():
            try:
                return Gio.DBusConnection.new_for_address_sync(
                    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            except GLib.Error:
                return None

        wait_for(connected, "session bus")
        bus = connected()
        tumblerd = sorted(glob.glob("/usr/lib/*/tumbler-1/tumblerd"))
        if not tumblerd:
            fail("no tumblerd in /usr/lib/*/tumbler-1")
        daemons.append(subprocess.Popen(
            ["strace", "-f", "-qq", "-s", "4096", "-o", trace, "-e", "trace=execve",
             tumblerd[0]], env=env))
        name = "org.freedesktop.thumbnails.Thumbnailer1"
        path = "/org/freedesktop/thumbnails/Thumbnailer1"

        def owned():
            reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner",
                                  GLib.Variant("(s)", (name,)), None, 0, -1, None)
            return reply.unpack()[0]

        wait_for(owned, "tumblerd on the bus")
        loop = GLib.MainLoop()
        state = {"ready": set(), "errors": {}, "finished": set()}

        def signal(_bus, _sender, _path, _interface, member, parameters):
            values = parameters.unpack()
            if member == "Ready":
                state["ready"].update(values[1])
            elif member == "Error":
                for uri in values[1]:
                    state["errors"][uri] = values[3]
            elif member == "Finished":
                state["finished"].add(values[0])
                loop.quit()

        bus.signal_subscribe(name, name, None, path, None, 0, signal)
        uris = {}
        for input_path in args.inputs:
            gfile = Gio.File.new_for_path(input_path)
            mime = gfile.query_info("standard::content-type", 0, None).get_content_type()
            uris[input_path] = gfile.get_uri()
            reply = bus.call_sync(name, path, name, "Queue",
                                  GLib.Variant("(asasssu)", ([uris[input_path]], [mime],
                                                             "normal", "default", 0)),
                                  None, 0, -1, None)
            handle = reply.unpack()[0]
            timer = GLib.timeout_add_seconds(120, loop.quit)
            while handle not in state["finished"]:
                loop.run()
                if handle not in state["finished"]:
                    fail("tumblerd did not finish " + input_path)
            GLib.source_remove(timer)
    finally:
        # tumblerd leaves once its bus is gone; strace then ends with it.
        for process in daemons:
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    programs = programs_by_input(trace, args.inputs)
    made = {}
    for input_path, uri in uris.items():
        thumbnail = os.path.join(env["XDG_CACHE_HOME"], "thumbnails/normal",
                                 hashlib.md5(uri.encode()).hexdigest() + ".png")
        ok = uri in state["ready"] and os.path.isfile(thumbnail)
        made[input_path] = (thumbnail if ok else "-", programs[input_path])
    return made


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stage", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--consumer", choices=["gnome", "tumbler"], required=True)
    parser.add_argument("--entry-in", choices=["system", "user", "local", "local-unset"], required=True)
    parser.add_argument("--tumbler-rc")
    parser.add_argument("--setup-script")
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    if os.geteuid() != 0 or not private_namespace():
        fail("run me as root inside `unshare --mount --propagation private`")
    os.makedirs(args.work, exist_ok=True)
    usr, home = layer_usr(args.stage, args.work, args.entry_in)
    # Read-only: the staged files over the machine's /usr, for this
    # namespace alone.
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    "lowerdir=" + usr + ":/usr", "/usr"], check=True)
    env = environment(home, args.entry_in)
    if args.setup_script:
        subprocess.run(["/bin/sh", args.setup_script], env=env, check=True, timeout=60,
                       cwd=home)
    # The folders the factory reads the entries from, in the order it reads
    # them, each in the order its entries are read: what decides a tie.
    with open(os.path.join(args.work, "entries.txt"), "w", encoding="utf-8") as out:
        data_dirs = env.get("XDG_DATA_DIRS", DEFAULT_DATA_DIRS)
        for folder in [env["XDG_DATA_HOME"]] + [d for d in data_dirs.split(":") if d]:
            listed = os.path.join(folder, "thumbnailers")
            if os.path.isdir(listed):
                for name in os.listdir(listed):
                    if name.endswith(".thumbnailer"):
                        out.write(os.path.join(listed, name) + "\n")
    run = run_gnome if args.consumer == "gnome" else run_tumbler
    made = run(args, env, args.work)
    with open(os.path.join(args.work, "results.txt"), "w", encoding="utf-8") as out:
        for input_path in args.inputs:
            thumbnail, programs = made.get(input_path, ("-", []))
            out.write("%s\t%s\t%s\n" % (input_path, thumbnail, ",".join(programs) or "-"))


if __name__ == "__main__":
    main()
