#!/usr/bin/python3
"""Whole-process benchmark of the program against peer tools on the same input files.

Each pair runs ours and the peer as whole processes, alternated (A B A B ...), one warm-up pair and
then RUNS counted pairs, and prints

    ratio <work> <peer> <median ours/peer> (min <x>) ours <s> <MiB> peer <s> <MiB>

with the median and the smallest of the pair-by-pair ratios of wall time, and the medians of wall
time and peak resident memory of each side. The outputs of the warm-up pair are checked equivalent
before anything is counted; a difference stops the run.

    run_bench.py --build DIR [--work DIR] [--runs N] [--only WORK,...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_check
import bench_inputs

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
CONVERT = "/usr/bin/convert"
# The 10 x 10 cut's slice size, as convert -crop takes it.
TEN_BY_TEN = "%dx%d" % (bench_inputs.WIDTH // 10, bench_inputs.HEIGHT // 10)
# vips turns chroma subsampling off from Q 90 on unless told; libjpeg's default, ours, is 4:2:0.
VIPS_JPEG = "Q=90,subsample-mode=on"
PILLOW = [PYTHON, os.path.join(HERE, "peers", "pillow_slicer.py")]


class Side:
    """One whole process: its command (a list, or a function giving one when it is run) and the
    folder it writes into, emptied before each run."""

    def __init__(self, argv, out=None):
        self.argv, self.out = argv, out

    def command(self):
        return self.argv() if callable(self.argv) else self.argv


class Pair:
    def __init__(self, work, peer, ours, theirs, check):
        self.work, self.peer, self.ours, self.theirs, self.check = work, peer, ours, theirs, check


class Run:
    def __init__(self, seconds, mib, stdout):
        self.seconds, self.mib, self.stdout = seconds, mib, stdout
        # The driver's own time of the generation, when it ran one.
        words = stdout.split()
        self.generate = float(words[1]) if words[:1] == ["generate"] else None


def run_process(side, env):
    """Runs the side under bench_measure (from env["BENCH_MEASURE"]): wall time and peak memory of
    that process alone."""
    if side.out:
        shutil.rmtree(side.out, ignore_errors=True)
        os.makedirs(side.out)
    argv = side.command()
    with tempfile.NamedTemporaryFile("r") as result, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        subprocess.run([env["BENCH_MEASURE"], result.name] + argv, stdout=out, stderr=err, env=env, check=True)
        seconds, kib, status = result.read().split()
        out.seek(0)
        err.seek(0)
        if status != "0":
            sys.exit("failed (%s): %s\n%s" % (status, " ".join(argv), err.read().decode(errors="replace")))
        return Run(float(seconds), int(kib) / 1024.0, out.read().decode(errors="replace"))


class Bench:
    def __init__(self, build, work, runs):
        self.bin = os.path.join(build, "bench")
        self.driver = os.path.join(self.bin, "slice_driver")
        self.work, self.runs = work, runs
        self.inputs = bench_inputs.Inputs(work)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", BENCH_MEASURE=os.path.join(self.bin, "bench_measure"))
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self._sources = {}

    def out(self, *names):
        return os.path.join(self.work, "out", *names)

    def source(self, path):
        if path not in self._sources:
            self._sources[path] = self.inputs.source(path)
        return self._sources[path]

    def ours(self, picture, grid, fmt, out, *extra):
        return Side([self.driver, "generate", picture, "--grid", grid, "--format", fmt, "--out", out] + list(extra),
                    out)

    def pair(self, pair):
        first_ours = run_process(pair.ours, self.env)
        first_peer = run_process(pair.theirs, self.env)
        note = pair.check(first_ours, first_peer) if pair.check else None
        ours, theirs = [], []
        for _ in range(self.runs):
            ours.append(run_process(pair.ours, self.env))
            theirs.append(run_process(pair.theirs, self.env))
        ratios = [a.seconds / b.seconds for a, b in zip(ours, theirs)]
        median = statistics.median
        inner = [r.generate for r in ours if r.generate is not None]
        if inner:
            note = "ours in GenerateImages %.3f s; %s" % (median(inner), note)
        print("ratio %s %s %.2f (min %.2f) ours %.3f %.0f peer %.3f %.0f%s" %
              (pair.work, pair.peer, median(ratios), min(ratios), median(r.seconds for r in ours),
               median(r.mib for r in ours), median(r.seconds for r in theirs), median(r.mib for r in theirs),
               "   [%s]" % note if note else ""), flush=True)

    # ---- checks of the warm-up outputs

    def slice_paths(self, folder, ext, count):
        return [os.path.join(folder, "P_%d.%s" % (n, ext)) for n in range(count)]

    def exact(self, picture, cols, rows, ext, *folders):
        source = self.source(picture)
        boxes = bench_check.even_boxes(source.width, source.height, cols, rows)
        for folder in folders:
            bench_check.pixels_exact(source, boxes, self.slice_paths(folder, ext, len(boxes)))
        return "%d slices pixel-exact" % len(boxes)

    def jpeg(self, picture, cols, rows, ours, theirs):
        source = self.source(picture)
        boxes = bench_check.even_boxes(source.width, source.height, cols, rows)
        same, to_ours, to_peer = bench_check.jpeg_equivalent(source, boxes, self.slice_paths(ours, "jpg", len(boxes)),
                                                               theirs(len(boxes)))
        return "same tables and sampling, %d/%d byte-identical, PSNR to source >= %.1f dB ours, %.1f dB peer" % (
            same, len(boxes), to_ours, to_peer)

    def page_only(self, cells):
        """The page of the walk names every cell once, and no image file was written."""
        with open(self.out("walk", "P.html"), "rb") as page:
            text = page.read()
        last = b'src="images/P_%d"' % (cells - 1)
        if text.count(b"<img ") != cells or last not in text or os.listdir(self.out("walk", "images")):
            raise bench_check.CheckFailed("the page of %d cells is not the page alone" % cells)

    def opened(self, first_ours, first_peer):
        a, b = first_ours.stdout.split()[1], first_peer.stdout.split()[1]
        if a != b:
            raise bench_check.CheckFailed("ours opened %s, the peer %s" % (a, b))
        return "both %s" % a

    # ---- the works

    def bmp_slices(self):
        i, o, p = self.inputs, self.out("bmp", "ours"), self.out("bmp", "peer")
        ours = self.ours(i.bmp, "10x10", "bmp", o)

        def sizes():
            return [str(os.path.getsize(f)) for f in self.slice_paths(o, "bmp", 100)]

        def same_sizes(a, b):
            if sizes() != [str(os.path.getsize(f)) for f in self.slice_paths(p, "bmp", 100)]:
                raise bench_check.CheckFailed("raw write made other sizes")
            return "same byte counts"

        work = "bmp-slices"
        return [
            Pair(work, "pillow", ours, Side(PILLOW + ["slice", i.bmp, "10", "10", p, "P", "bmp"], p),
                 lambda a, b: self.exact(i.bmp, 10, 10, "bmp", o, p)),
            Pair(work, "raw-write", ours, Side(lambda: [os.path.join(self.bin, "peer_raw_write"), p, "P", "bmp"] + sizes(),
                                               p), same_sizes),
            Pair(work, "convert", ours, Side([CONVERT, i.bmp, "-crop", TEN_BY_TEN, "+repage", p + "/P_%d.bmp"], p),
                 lambda a, b: self.exact(i.bmp, 10, 10, "bmp", o, p)),
        ]

    def jpeg_slices(self):
        i, o, p = self.inputs, self.out("jpeg", "ours"), self.out("jpeg", "peer")
        ours = self.ours(i.lmd, "10x10", "jpeg", o, "--quality", "90")
        paths = lambda n: self.slice_paths(p, "jpg", n)
        crops = [os.path.join(self.bin, "peer_vips_crops"), i.vips, "10", "10", p, "P", VIPS_JPEG]
        check = lambda a, b: self.jpeg(i.bmp, 10, 10, o, paths)
        work = "lmd-jpeg-slices"
        return [
            Pair(work, "pillow", ours, Side(PILLOW + ["slice", i.bmp, "10", "10", p, "P", "jpeg", "90"], p), check),
            Pair(work, "vips-crop", ours, Side(crops, p), check),
            Pair(work, "convert", ours,
                 Side([CONVERT, i.bmp, "-crop", TEN_BY_TEN, "+repage", "-quality", "90", "-sampling-factor", "2x2",
                       p + "/P_%d.jpg"], p), check),
        ]

    def jpeg_tiles(self):
        """15 x 10 slices of the 6000 x 4000 picture are the 400-pixel tiles."""
        i, o, p = self.inputs, self.out("tiles", "ours"), self.out("tiles", "peer")
        ours = self.ours(i.bmp, "15x10", "jpeg", o, "--quality", "90")
        dz = [
            "vips", "dzsave", i.vips, os.path.join(p, "tiles"), "--tile-size", "400", "--overlap", "0", "--depth",
            "one", "--suffix", ".jpg[%s]" % VIPS_JPEG
        ]

        def tiles(count):
            levels = [d for d in os.listdir(os.path.join(p, "tiles_files")) if d[0].isdigit()]
            level = os.path.join(p, "tiles_files", max(levels, key=int))
            return [os.path.join(level, "%d_%d.jpg" % (n % 15, n // 15)) for n in range(count)]

        return [Pair("jpeg-tiles-400", "vips-dzsave", ours, Side(dz, p), lambda a, b: self.jpeg(i.bmp, 15, 10, o, tiles))]

    def gif_slices(self):
        i, o, p = self.inputs, self.out("gif", "ours"), self.out("gif", "peer")
        slicer = [os.path.join(self.bin, "peer_gif_slicer"), i.gif, "10", "10", p, "P"]
        return [
            Pair("gif256-slices", "giflib", self.ours(i.gif, "10x10", "gif", o), Side(slicer, p),
                 lambda a, b: self.exact(i.gif, 10, 10, "gif", o, p))
        ]

    def opens(self):
        i = self.inputs
        return [
            Pair("open-jpeg", "libjpeg", Side([self.driver, "open", i.jpg]),
                 Side([os.path.join(self.bin, "peer_jpeg_decode"), i.jpg]), self.opened),
            Pair("open-bmp-72MB", "pillow", Side([self.driver, "open", i.bmp]), Side(PILLOW + ["open", i.bmp]),
                 self.opened),
        ]

    def walk(self):
        """Ours alone: the page of grids of n x n cells, no image files."""
        for n in (250, 500, 1000):
            side = self.ours(self.inputs.bmp, "%dx%d" % (n, n), "none", self.out("walk"), "--html")
            runs = [run_process(side, self.env) for _ in range(self.runs)]
            self.page_only(n * n)
            inner = [r.generate for r in runs]
            cells = n * n
            print("time walk-%dx%d ours %.3f %.0f generate %.3f (%.2f us a cell)" %
                  (n, n, statistics.median(r.seconds for r in runs), statistics.median(r.mib for r in runs),
                   statistics.median(inner), statistics.median(inner) / cells * 1e6), flush=True)


WORKS = ["bmp", "jpeg", "tiles", "gif", "open", "walk"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the release build folder (holds bench/slice_driver)")
    parser.add_argument("--work", help="folder for inputs and outputs (default BUILD/bench-work)")
    parser.add_argument("--runs", type=int, default=5, help="counted runs of each side (default 5)")
    parser.add_argument("--only", default=",".join(WORKS), help="works to run, of: " + ",".join(WORKS))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = Bench(build, os.path.abspath(args.work or os.path.join(build, "bench-work")), max(1, args.runs))
    if not os.access(bench.driver, os.X_OK):
        sys.exit("no driver at " + bench.driver + " (build with -DGRIDLOOM_BENCH=ON)")
    bench.inputs.make(bench.driver, bench.env)
    print("# %s, %d cores, load %.1f, %d counted runs per side, build %s" %
          (time.strftime("%Y-%m-%d %H:%M"), os.cpu_count(), os.getloadavg()[0], bench.runs, build), flush=True)
    chosen = args.only.split(",")
    makers = {
        "bmp": bench.bmp_slices, "jpeg": bench.jpeg_slices, "tiles": bench.jpeg_tiles, "gif": bench.gif_slices,
        "open": bench.opens
    }
    try:
        for name in chosen:
            if name == "walk":
                bench.walk()
            elif name in makers:
                for pair in makers[name]():
                    bench.pair(pair)
            else:
                sys.exit("unknown work " + name)
    except bench_check.CheckFailed as failure:
        sys.exit("NOT EQUIVALENT: %s" % failure)
    print("# done, load %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
