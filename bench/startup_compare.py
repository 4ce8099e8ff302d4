#!/usr/bin/env python3
"""Start-up to the first frame of the main menu against the start-up to the first frame.

When the program opened straight on the engine's demo menu, its start-up to that menu was its start-up
to the first frame (bench/startup_bench's StartupToFirstFrame). The game now shows its branding and
preload screen first, fading from one to the next, and the main menu after them. Those screens hold
for times the content sets (xml/logo.xml, the fades of scripts/mainloop.lua), which are no start-up
work, so the main menu is reached through the playthrough runner (build/<build>/playthrough) on virtual
time: every frame is drawn and every load done, but no frame waits for the clock. Each repeat runs
the sides back to back, the first side taking turns:

  first frame          kelvane --frames=1 (process start to exit)
  first frame, runner  the playthrough runner to the first frame (bench/startup/first_frame.steps)
  main menu            the playthrough runner to the first main-menu frame (main_menu.steps)
  main menu, real time the same on the real clock, the branding's holds included (for reference)

Prints each side's wall and processor seconds (min, median, max) and the ratios of the main menu over
the first frame through the same runner and over kelvane's own (goal: within 1.5), with the highest
load average seen.

Usage: bench/startup_compare.py [--build build/release] [--repeats 5] [--threads default]
"""

import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from love_compare import ROOT, environment, run  # noqa: E402


def summary(values, scale=1.0):
    return "%7.3f %7.3f %7.3f" % (min(values) * scale, statistics.median(values) * scale, max(values) * scale)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--threads", default="default", help="llvmpipe's thread count (LP_NUM_THREADS)")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "kelvane"))
    runner = os.path.abspath(os.path.join(args.build, "playthrough"))
    for path in (program, runner):
        if not os.access(path, os.X_OK):
            print("startup_compare: %s is not built; skipped" % path)
            return 0
    steps = os.path.join(ROOT, "bench", "startup")
    with tempfile.TemporaryDirectory(prefix="kv-startup-") as scratch:
        env = environment(args.threads, scratch)
        out = os.path.join(scratch, "out")

        def through_runner(step_file, *extra):
            return lambda: run([runner, "--out=" + out, *extra, ROOT, os.path.join(steps, step_file)], env, ROOT)

        sides = [
            ("first frame", lambda: run([program, "--frames=1"], env, ROOT)),
            ("first frame, runner", through_runner("first_frame.steps")),
            ("main menu", through_runner("main_menu.steps")),
            ("main menu, real time", through_runner("main_menu.steps", "--real-time")),
        ]
        results = {name: [] for name, _ in sides}
        load = os.getloadavg()[0]
        for repeat in range(args.repeats):
            order = sides if repeat % 2 == 0 else list(reversed(sides))
            for name, side in order:
                _, wall, cpu, peak = side()
                results[name].append((wall, cpu, peak))
            load = max(load, os.getloadavg()[0])
    print("start-up, %d repeats, sides alternating; llvmpipe threads %s; seconds min median max; niceness %d; "
          "highest load %.1f" % (args.repeats, args.threads, os.nice(0), load))
    print("  %-22s %-23s %-23s %s" % ("", "wall", "processor", "peak MiB"))
    for name, _ in sides:
        runs = results[name]
        print("  %-22s %s %s %6.0f" % (name, summary([r[0] for r in runs]), summary([r[1] for r in runs]),
                                        statistics.median(r[2] for r in runs)))
    for base in ("first frame, runner", "first frame"):
        walls = [m[0] / b[0] for m, b in zip(results["main menu"], results[base])]
        cpus = [m[1] / b[1] for m, b in zip(results["main menu"], results[base])]
        print("  main menu / %-21s wall %s  processor %s (goal: within 1.5)" % (base, summary(walls), summary(cpus)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
