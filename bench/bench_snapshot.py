"""Snapshot benchmark of tovra_runtime: save_snapshot against Python writing the same files.

One subprocess per catalogue size holds the engine (fed by add_record_payload with the
seeded catalogue of bench_records.py) and the peers' Python data, and times in turns:

    tovra          save_snapshot(full, index): both payload texts, zstd level 3, two files
                   (each through a temporary file, flushed to disk and renamed)
    json+zstd      json.dumps of the same two payloads + zstandard level 3 + the two files
    orjson+zstd    orjson.dumps of the same two payloads + zstandard level 3 + the two files
    floor          zstandard level-3 compression alone of the two payload texts, in memory

The peers' texts are checked to equal, byte for byte, what the engine wrote. Peak memory
is the growth of the process's peak RSS (VmHWM, reset before each operation) over its RSS
before it; the engine's own RSS is the growth over feeding it.

    PYTHONPATH=build/bench/src python3 bench/bench_snapshot.py                      # 200,000
    flock /tmp/tovra-bench.lock env PYTHONPATH=build/bench/src \\
        python3 bench/bench_snapshot.py --records 200000 2000000 --markdown out.md  # ~12 GB

Needs zstandard==0.25.0 and orjson==3.13.0 (the bench extra). A benchmark, never a test.
"""

import argparse
import gc
import json
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from bench_records import flatten_payload, generate, machine

HEADER = struct.Struct("<8sIQIQ96x")


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_bytes():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM")


def reset_peak():
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # the peak RSS starts again from the current RSS


def peak_growth(action):
    """Bytes by which action raised the process's peak RSS over its RSS before it."""
    gc.collect()
    reset_peak()
    before = rss_bytes()
    action()
    return peak_bytes() - before


def write_snapshot(path, magic, text, compressor):
    frame = compressor.compress(text)
    with open(path, "wb") as out:
        out.write(HEADER.pack(magic, 202603, len(frame), 1, len(text)))
        out.write(frame)


def index_docs(payloads):
    """The index payload as Python data: fields in the engine's order (first pushed)."""
    docs = []
    for record in payloads:
        fields = {field: "|".join(dict.fromkeys(texts)) for field, texts in flatten_payload(record).items()}
        docs.append({"code": record["code"], "name": record["name"], "pinyin": record["pinyin"], "fields": fields})
    return docs


def best_times(calls, rounds):
    """Best wall time of each callable over rounds in which every callable runs once in turn."""
    best = dict.fromkeys(calls, float("inf"))
    for _ in range(rounds):
        for label, call in calls.items():
            gc.collect()
            start = time.perf_counter()
            call()
            best[label] = min(best[label], time.perf_counter() - start)
    return best


def worker(count, seed, folder, rounds):
    import orjson
    import zstandard
    from tovra_runtime import MetadataCore

    payloads, _ = generate(count, seed)
    gc.collect()
    base = rss_bytes()
    core = MetadataCore()
    for record in payloads:
        core.add_record_payload(record)
    gc.collect()
    engine_rss = rss_bytes() - base

    full_data = {record["code"]: record for record in sorted(payloads, key=lambda r: r["code"].encode())}
    index_data = index_docs(payloads)
    paths = {name: os.path.join(folder, name) for name in ("full", "index")}
    core.save_snapshot(paths["full"], paths["index"])
    decompress = zstandard.ZstdDecompressor().decompressobj
    texts = {name: decompress().decompress(open(path, "rb").read()[HEADER.size:]) for name, path in paths.items()}
    sizes = {name: os.path.getsize(path) for name, path in paths.items()}

    compressor = zstandard.ZstdCompressor(level=3)

    def with_json():
        write_snapshot(paths["full"] + ".json", b"METADATA",
                       json.dumps(full_data, ensure_ascii=False, separators=(",", ":"), sort_keys=True).encode(),
                       compressor)
        write_snapshot(paths["index"] + ".json", b"KRETIDX1",
                       json.dumps(index_data, ensure_ascii=False, separators=(",", ":")).encode(), compressor)

    def with_orjson():
        write_snapshot(paths["full"] + ".orjson", b"METADATA", orjson.dumps(full_data, option=orjson.OPT_SORT_KEYS),
                       compressor)
        write_snapshot(paths["index"] + ".orjson", b"KRETIDX1", orjson.dumps(index_data), compressor)

    def floor():
        compressor.compress(texts["full"])
        compressor.compress(texts["index"])

    # The peers write the same payloads, byte for byte.
    with_json()
    with_orjson()
    for suffix in (".json", ".orjson"):
        for name, path in paths.items():
            peer = decompress().decompress(open(path + suffix, "rb").read()[HEADER.size:])
            assert peer == texts[name], f"{suffix} {name} differs from the engine's text"

    calls = {"tovra": lambda: core.save_snapshot(paths["full"], paths["index"]), "json": with_json,
             "orjson": with_orjson, "floor": floor}
    if os.path.isdir("/dev/shm"):
        # The same save where flushing to stable storage costs nothing: the rest of its cost.
        memory = tempfile.mkdtemp(prefix="tovra-bench-snapshot-", dir="/dev/shm")
        calls["tovra_tmpfs"] = lambda: core.save_snapshot(os.path.join(memory, "full"), os.path.join(memory, "index"))
    times = best_times(calls, rounds)
    peaks = {label: peak_growth(call) for label, call in calls.items()}
    if "tovra_tmpfs" in calls:
        shutil.rmtree(memory)
    json.dump({"count": count, "times": times, "peaks": peaks, "engine_rss": engine_rss, "sizes": sizes,
               "text_sizes": {name: len(text) for name, text in texts.items()},
               "process_peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}, sys.stdout)


def run(count, seed, rounds, cpu):
    folder = tempfile.mkdtemp(prefix="tovra-bench-snapshot-")
    try:
        command = [sys.executable, __file__, "--worker", "--records", str(count), "--seed", str(seed),
                   "--rounds", str(rounds), "--dir", folder]
        if cpu is not None:
            command = ["taskset", "-c", str(cpu), *command]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"worker failed:\n{done.stderr}")
        return json.loads(done.stdout)
    finally:
        shutil.rmtree(folder)


def report(result):
    count, t, peaks = result["count"], result["times"], result["peaks"]
    mb = 2**20
    lines = [f"### {count:,} records\n",
             f"Texts: full payload {result['text_sizes']['full'] / mb:,.1f} MB, index "
             f"{result['text_sizes']['index'] / mb:,.1f} MB; files {result['sizes']['full'] / mb:,.1f} MB and "
             f"{result['sizes']['index'] / mb:,.1f} MB. Engine RSS {result['engine_rss'] / mb:,.0f} MB.\n",
             "| operation | best s | MB/s of text | peak memory MB | against tovra |", "| --- | --- | --- | --- | --- |"]
    text_mb = sum(result["text_sizes"].values()) / mb
    names = {"tovra": "tovra save_snapshot", "tovra_tmpfs": "tovra save_snapshot into tmpfs (flush free)",
             "json": "(a) json.dumps + zstandard", "orjson": "(b) orjson + zstandard",
             "floor": "(c) zstandard level 3 alone"}
    for label in [name for name in names if name in t]:
        ratio = {"tovra": "", "tovra_tmpfs": f"{t['tovra_tmpfs'] / t['floor']:.2f}× the floor's time",
                 "floor": f"tovra takes {t['tovra'] / t['floor']:.2f}× its time"}.get(
                     label, f"tovra is {t[label] / t['tovra']:.2f}× faster")
        lines.append(f"| {names[label]} | {t[label]:.3f} | {text_mb / t[label]:,.0f} | {peaks[label] / mb:,.0f} | "
                     f"{ratio} |")
    lines += ["", "| target | figure | met |", "| --- | --- | --- |"]
    checks = [("≥ 8× (a)", t["json"] / t["tovra"], t["json"] / t["tovra"] >= 8),
              ("faster than (b)", t["orjson"] / t["tovra"], t["orjson"] > t["tovra"]),
              ("within 1.5× of (c)", t["tovra"] / t["floor"], t["tovra"] <= 1.5 * t["floor"])]
    if "tovra_tmpfs" in t:
        checks.append(("within 1.5× of (c), saved into tmpfs", t["tovra_tmpfs"] / t["floor"],
                       t["tovra_tmpfs"] <= 1.5 * t["floor"]))
    for label, value, ok in checks:
        lines.append(f"| {label} | {value:.2f} | {'yes' if ok else '**no**'} |")
    lines.append(f"\nPeak memory of the save: {peaks['tovra'] / mb:,.0f} MB beside the engine's "
                 f"{result['engine_rss'] / mb:,.0f} MB ({peaks['tovra'] / result['engine_rss']:.2f}×). Peak RSS of "
                 f"the whole benchmark process: {result['process_peak'] / mb:,.0f} MB.\n")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--records", type=int, nargs="+", default=[200_000])
    parser.add_argument("--seed", type=int, default=20260320)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", type=int, help="pin the worker to this CPU")
    parser.add_argument("--markdown", help="also write the tables to this file")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--dir", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        worker(args.records[0], args.seed, args.dir, args.rounds)
        return
    sections = []
    for count in args.records:
        print(f"running {count:,} records ...", file=sys.stderr, flush=True)
        sections.append(report(run(count, args.seed, args.rounds, args.cpu)))
    text = f"Machine: {machine()}\n\n" + "\n".join(sections)
    print(text)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(text + "\n")


if __name__ == "__main__":
    main()
