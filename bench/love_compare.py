#!/usr/bin/env python3
"""Side by side with LÖVE 11.4 on the same machine, each row at llvmpipe's default thread count and
with one thread.

The engine's side is bench/peer_scene (and bench/peer_startup for start-up), LÖVE's bench/love/main.lua.
Both draw the same work headless at 1024 x 768 and time it alike: warm-up frames and a glFinish before
the clocks start, frames presented without a wait (rows marked "waiting" call glFinish after every
frame on both sides), and a glFinish after the last frame before the clocks stop. Each repeat runs both
sides back to back, the first side taking turns, so that each ratio compares runs of the same moment
on a busy machine. Every row prints the ratio's minimum, median and maximum over the repeats in wall
time and in processor time of all the process's threads (above 1 means the engine does more in the
same time, except for start-up, where it is the engine's time over LÖVE's and below 1 is better),
both sides' median rates, processor milliseconds per frame of all threads and of the drawing thread
alone, peak resident memory, and the highest load average seen during the row. Where both sides
draw the same picture (empty frames, sprites, the demo level), their last frames are read back and compared. The demo
level's frame (its study, HUD and cursor, goal: at least 0.8) is drawn by the engine from the demo's
descriptions, which writes what it draws for LÖVE to draw the same pictures at the same places.

Usage: bench/love_compare.py [--build build/release] [--repeats 5] [--threads default,1] [--rows ...]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOVE_GAME = os.path.join(ROOT, "bench", "love")

# Row name, scene, frames per run, extra arguments of both sides. Frame counts keep a run near a
# second on llvmpipe.
ROWS = [
    ("empty frame", "empty", 3000, []),
    ("1,000 sprites, a draw each", "sprites:1000", 150, []),
    ("10,000 sprites, a draw each", "sprites:10000", 25, []),
    ("50,000 sprites, a draw each", "sprites:50000", 6, []),
    ("10,000 sprites, batched", "batch:10000", 30, []),
    ("50,000 sprites, batched", "batch:50000", 8, []),
    ("text laid out once (glyphs/s)", "text", 100, []),
    ("rich text laid out (glyphs/s)", "richtext", 400, []),
    ("rich text laid out, waiting (glyphs/s)", "richtext", 200, ["--wait"]),
    ("1,000 particles (particles/s)", "particles:1000", 1500, []),
    ("10,000 particles (particles/s)", "particles:10000", 300, []),
    ("100,000 particles (particles/s)", "particles:100000", 25, []),
    ("10,000 particles, waiting (particles/s)", "particles:10000", 200, ["--wait"]),
    ("10,000 visual objects", "objects:10000", 40, []),
    ("100,000 visual objects", "objects:100000", 5, []),
    ("demo level frame (screen, HUD, cursor)", "level", 300, []),
    ("start-up to the first frame (time)", "startup", 1, []),
]
# Rows whose two pictures must be the same.
SAME_PICTURE = {"empty", "sprites:1000", "sprites:10000", "sprites:50000", "batch:10000", "batch:50000",
                "level"}


def find_love():
    love = shutil.which("love")
    if love:
        return love
    if shutil.which("apt-get") and (os.geteuid() == 0 or shutil.which("sudo")):
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        print("installing LÖVE (the Debian package love) ...", flush=True)
        install = sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "love"]
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                     env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if subprocess.run(install, **quiet).returncode != 0:
            subprocess.run(sudo + ["apt-get", "update", "-qq"], **quiet)
            subprocess.run(install, **quiet)
    return shutil.which("love")


def environment(threads, scratch):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "LP_NUM_THREADS"):
        env.pop(name, None)
    env.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null",
               KV_USER_DIR=os.path.join(scratch, "user"), KV_COMMON_DIR=os.path.join(scratch, "common"),
               KV_DESKTOP_DIR=os.path.join(scratch, "desktop"), KV_RUNTIME_DIR=scratch,
               XDG_DATA_HOME=os.path.join(scratch, "data"))
    if threads != "default":
        env["LP_NUM_THREADS"] = threads
    return env


def run(command, env, cwd=None, timeout=600):
    """Runs a side to its exit: its standard output, wall seconds, processor seconds of all its threads
    (user and system) and peak resident memory in MiB."""
    start = time.monotonic()
    child = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
    watchdog = threading.Timer(timeout, child.kill)
    watchdog.start()
    try:
        output = child.stdout.read()
        # Reaped here rather than by Popen, to read the child's own usage.
        _, status, usage = os.wait4(child.pid, 0)
    finally:
        watchdog.cancel()
        child.stdout.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    if child.returncode != 0:
        raise RuntimeError("%s failed (exit code %d)" % (" ".join(command), child.returncode))
    return output, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def run_scene(command, env):
    """Items (frames, glyphs or particles) per second in wall time and in processor time, processor
    and drawing-thread milliseconds per frame, and peak MiB."""
    output, _, _, peak = run(command, env)
    result = None
    for line in output.splitlines():
        if line.startswith("frames="):
            result = {key: float(value) for key, value in (part.split("=") for part in line.split())}
    if result is None:
        raise RuntimeError("%s printed no rates" % " ".join(command))
    work = result["frames"] * result["items"]
    frames = result["frames"]
    return (work / result["seconds"], work / max(result["cpu"], 1e-9), 1000.0 * result["cpu"] / frames,
            1000.0 * result["main"] / frames, peak)


def run_startup(command, env, cwd):
    """Wall and processor seconds from start to exit, processor milliseconds, and peak MiB."""
    _, wall, cpu, peak = run(command, env, cwd)
    return wall, cpu, 1000.0 * cpu, float("nan"), peak


def compare_pictures(first, second, width=1024, height=768):
    """Pixels whose colour differs (alpha left out) and the largest channel difference."""
    with open(first, "rb") as a, open(second, "rb") as b:
        x, y = a.read(), b.read()
    if len(x) != width * height * 4 or len(y) != len(x):
        return None, None
    if x == y:
        return 0, 0
    differing, largest = 0, 0
    for at in range(0, len(x), 4):
        if x[at:at + 3] != y[at:at + 3]:
            differing += 1
            largest = max(largest, *(abs(x[at + c] - y[at + c]) for c in range(3)))
    return differing, largest


def amount(value, unit):
    """A rate or time with a k or M for thousands and millions."""
    for scale, prefix in ((1e6, "M"), (1e3, "k")):
        if abs(value) >= scale * 10:
            return "%.1f%s%s" % (value / scale, prefix, unit)
    return "%.4g%s" % (value, unit)


def summary(values):
    return "%5.2f %5.2f %5.2f" % (min(values), statistics.median(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--threads", default="default,1", help="llvmpipe thread settings, comma-separated")
    parser.add_argument("--rows", default="", help="run only rows whose scene contains one of these words")
    args = parser.parse_args()

    scene_program = os.path.abspath(os.path.join(args.build, "bench", "peer_scene"))
    startup_program = os.path.abspath(os.path.join(args.build, "bench", "peer_startup"))
    for program in (scene_program, startup_program):
        if not os.access(program, os.X_OK):
            print("love_compare: %s is not built; skipped" % program)
            return 0
    love = find_love()
    if not love:
        print("love_compare: LÖVE is not installed and cannot be (apt-get install love); skipped")
        return 0
    version = subprocess.run([love, "--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             check=False).stdout.strip()
    print("LÖVE: %s; %d repeats, sides alternating; ratios engine / LÖVE, min median max; niceness %d" %
          (version, args.repeats, os.nice(0)))

    wanted = [word for word in args.rows.split(",") if word]
    rows = [row for row in ROWS if not wanted or any(word in row[1] for word in wanted)]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kv-love-") as scratch:
        for threads in args.threads.split(","):
            env = environment(threads, scratch)
            print("\nllvmpipe threads: %s" % threads)
            print("  %-40s %-17s %-17s %-21s %-13s %-13s %-11s %s" %
                  ("", "wall time", "processor time", "  engine      LÖVE", "cpu ms/frame", "main ms/frame",
                   "peak MiB", "load"))
            for label, scene, frames, extra in rows:
                if scene == "level":
                    # The engine writes what it draws; LÖVE draws the same from that list.
                    extra = ["--list=" + os.path.join(scratch, "level.txt")]
                    try:
                        run_scene([scene_program, scene, "1"] + extra, env)
                    except RuntimeError as error:
                        print("  %-40s failed: %s" % (label, error))
                        failures += 1
                        continue
                if scene == "startup":
                    sides = (lambda: run_startup([startup_program], env, scratch),
                             lambda: run_startup([love, LOVE_GAME, "startup"], env, scratch))
                else:
                    sides = (lambda: run_scene([scene_program, scene, str(frames)] + extra, env),
                             lambda: run_scene([love, LOVE_GAME, scene, str(frames)] + extra, env))
                ours, theirs = [], []
                load = os.getloadavg()[0]
                try:
                    for repeat in range(args.repeats):
                        # The first side takes turns, so that neither always runs on a warmer machine.
                        if repeat % 2 == 0:
                            ours.append(sides[0]())
                            theirs.append(sides[1]())
                        else:
                            theirs.append(sides[1]())
                            ours.append(sides[0]())
                except (RuntimeError, subprocess.TimeoutExpired) as error:
                    print("  %-40s failed: %s" % (label, error))
                    failures += 1
                    continue
                load = max(load, os.getloadavg()[0])
                ratios = [mine[0] / peer[0] for mine, peer in zip(ours, theirs)]
                cpu_ratios = [mine[1] / peer[1] for mine, peer in zip(ours, theirs)]
                median = lambda side, k: statistics.median(run[k] for run in side)
                unit = "s" if scene == "startup" else "/s"
                print("  %-40s %s %s %10s %10s %6.2f %6.2f %6.2f %6.2f %5.0f %5.0f  %.1f" %
                      (label, summary(ratios), summary(cpu_ratios), amount(median(ours, 0), unit),
                       amount(median(theirs, 0), unit), median(ours, 2), median(theirs, 2), median(ours, 3),
                       median(theirs, 3), median(ours, 4), median(theirs, 4), load), flush=True)
                if scene in SAME_PICTURE and threads == args.threads.split(",")[0]:
                    mine_path = os.path.join(scratch, "engine.rgba")
                    peer_path = os.path.join(scratch, "love.rgba")
                    run_scene([scene_program, scene, "1", "--capture=" + mine_path] + extra, env)
                    run_scene([love, LOVE_GAME, scene, "1", "--capture=" + peer_path] + extra, env)
                    differing, largest = compare_pictures(mine_path, peer_path)
                    if differing == 0:
                        print("  %-40s the same picture on both sides" % "")
                    else:
                        print("  %-40s PICTURES DIFFER: %s pixels, by up to %s" % ("", differing, largest))
                        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
