#!/usr/bin/env python3
"""Times the right click on X, as the user sees it: from the button press in the editor to the
first drawing in the menu's window, for a page in a folder of 1,000 and of 10,000 pages.

    bench/rightclick_x.py [-n CLICKS] [-p PAGES,...] [PROGRAM]

PROGRAM is build/marlune by default. Each folder size gets a fresh private X server (Xvfb,
1280x1024, no window manager) and a fresh program; the first click is reported apart from the
later ones (median and maximum). Needs the comparison harness of ../shared/bench (opentime.py,
xl.py; another place in MARLUNE_BENCH_HARNESS) and libXtst, libXdamage.
"""
import argparse
import ctypes
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HARNESS = os.environ.get("MARLUNE_BENCH_HARNESS") or next(
    (d for d in (os.path.join(REPO, up, "shared", "bench") for up in ("..", os.path.join("..", "..")))
     if os.path.exists(os.path.join(d, "opentime.py"))), "")
sys.path.insert(0, HARNESS)
import opentime  # noqa: E402
import xl  # noqa: E402

X = opentime._x
RIGHT = 3


def wait_window_event(watcher, want, timeout):
    """Reads root events until `want(type, window)` holds; returns the window or None."""
    deadline = time.monotonic() + timeout
    ev = opentime.XEvent()
    while time.monotonic() < deadline:
        if not X.XPending(watcher.dpy):
            select.select([watcher.fd], [], [], 0.05)
        while X.XPending(watcher.dpy):
            X.XNextEvent(watcher.dpy, ctypes.byref(ev))
            if want(ev.ev.type, ev.ev.w2):
                return ev.ev.w2
    return None


def first_damage(probe, watcher, main, timeout):
    """After the press: the time of the first drawing into a window other than the main one,
    watching every window that is created meanwhile. Returns (seconds, window) or (None, None)."""
    deadline = time.monotonic() + timeout
    ev = xl.XEvent()
    root_ev = opentime.XEvent()
    while time.monotonic() < deadline:
        while X.XPending(watcher.dpy):
            X.XNextEvent(watcher.dpy, ctypes.byref(root_ev))
            if root_ev.ev.type == opentime.CREATE:
                probe.watch(root_ev.ev.w2)
        if X.XPending(probe.dpy):
            t = time.monotonic()
            while X.XPending(probe.dpy):
                X.XNextEvent(probe.dpy, ctypes.byref(ev))
                if ev.type == probe.damage_event and ev.damage.drawable != main:
                    return t, ev.damage.drawable
            continue
        select.select([probe.fd, watcher.fd], [], [], 0.01)
    return None, None


def one_folder(program, pages, clicks, work):
    site = os.path.join(work, f"site{pages}")
    os.makedirs(site, exist_ok=True)
    for i in range(pages):
        with open(os.path.join(site, f"page{i:05d}.{'htm' if i % 2 else 'html'}"), "wb") as f:
            f.write(b"x\r\n")
    home = os.path.join(work, f"home{pages}")
    os.makedirs(home, exist_ok=True)
    log = open(os.path.join(work, f"log{pages}.txt"), "wb")
    server = opentime.Xvfb(log)
    proc = None
    try:
        env = dict(os.environ, DISPLAY=server.display, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
                   MARLUNE_HOME=home)
        watcher = opentime.WindowWatcher(server.display, "page00000")
        proc = subprocess.Popen([program, os.path.join(site, "page00000.html")], env=env,
                                stdout=log, stderr=log)
        deadline = time.monotonic() + 60
        while not watcher.pump(0.1):
            if time.monotonic() > deadline or proc.poll() is not None:
                raise RuntimeError("the window did not show")
        main = watcher.found
        probe = xl.Probe(server.display)
        probe.watch(main)
        time.sleep(1.0)
        x, y, w, h = probe.geometry(main)
        px, py = x + w // 3, y + h // 2
        probe.move(px, py)
        times = []
        for _ in range(clicks):
            probe.drain()
            X.XSync(watcher.dpy, 0)
            while X.XPending(watcher.dpy):
                X.XNextEvent(watcher.dpy, ctypes.byref(opentime.XEvent()))
            xl.XT.XTestFakeButtonEvent(probe.dpy, RIGHT, 1, 0)
            X.XFlush(probe.dpy)
            t0 = time.monotonic()
            t1, menu = first_damage(probe, watcher, main, 60)
            xl.XT.XTestFakeButtonEvent(probe.dpy, RIGHT, 0, 0)
            X.XFlush(probe.dpy)
            if t1 is None:
                raise RuntimeError("no menu was drawn")
            times.append((t1 - t0) * 1000)
            time.sleep(0.2)
            probe.press("Escape")
            wait_window_event(watcher, lambda t, win: t == opentime.UNMAP and win == menu, 5)
            time.sleep(0.3)
            if proc.poll() is not None:
                raise RuntimeError(f"the program ended ({proc.returncode})")
        later = times[1:] or [float("nan")]
        print(f"{pages:6d} pages: first right click {times[0]:.1f} ms, later median "
              f"{statistics.median(later):.1f} ms, max {max(later):.1f} ms ({len(later)} clicks)")
        probe.close()
        watcher.close()
    finally:
        if proc:
            opentime.stop_pid(proc, grace=30)
            if proc.returncode not in (0, -15):
                print(f"{pages:6d} pages: the program ended with status {proc.returncode}",
                      file=sys.stderr)
        server.stop()
        log.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-n", type=int, default=11, help="clicks per folder (default 11)")
    ap.add_argument("-p", default="1000,10000", help="folder sizes (default 1000,10000)")
    ap.add_argument("program", nargs="?", default=os.path.join(REPO, "build", "marlune"))
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="rightclick-x-") as work:
        for pages in (int(p) for p in a.p.split(",")):
            one_folder(os.path.abspath(a.program), pages, a.n, work)


if __name__ == "__main__":
    main()
