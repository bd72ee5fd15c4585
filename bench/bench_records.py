"""Records benchmark of tovra_runtime: ingest, filter, get and memory against Python peers.

Ingest and memory: every engine runs in a subprocess of its own over the same seeded,
generated catalogue of stock-like records, so each peak memory figure belongs to one engine
alone. Queries and get: one more subprocess holds every queried engine and times them in
turns, so a change in the machine's load touches all of them alike. The parent checks that
all engines give the same filter results, prints one table with the figures and the ratios,
and optionally writes them as Markdown. --large (not run yet) should need roughly 15 GB:
the query process holds all five queried engines and the generated records.

    PYTHONPATH=build/bench/src python3 bench/bench_records.py               # 200,000 records
    PYTHONPATH=build/bench/src python3 bench/bench_records.py --large       # 1,000,000 records
    PYTHONPATH=build/bench/src python3 bench/bench_records.py --markdown out.md

Peers: a dict-of-sets index, a dict of pyroaring BitMaps, SQLite in memory and DuckDB (each
with the same "|" and "." index rules), and for add_record_payload a Python baseline that
flattens the dicts itself and feeds pyahocorasick. Needs pyroaring==1.2.0, duckdb==2.0.1,
pyahocorasick==2.3.1. A benchmark, never a test: nothing here gates CI.
"""

import argparse
import gc
import json
import os
import platform
import random
import resource
import subprocess
import sys
import tempfile
import time
import zlib

MARKETS = [("SH", 25), ("SZ", 40), ("BJ", 10), ("HK", 25)]
ASSET_TYPES = [("stock", 70), ("fund", 15), ("bond", 10), ("index", 5)]
REGIONS = [("CN", 75), ("HK", 20), ("US", 5)]
INDUSTRIES = {
    "金融": ["银行", "保险", "证券", "信托"],
    "科技": ["半导体", "软件", "通信", "硬件"],
    "消费": ["白酒", "家电", "食品", "零售"],
    "医药": ["化药", "中药", "器械"],
    "能源": ["煤炭", "石油", "电力"],
    "汽车": ["整车", "零部件"],
    "地产": ["开发", "物业"],
    "材料": ["钢铁", "化工", "有色"],
    "工业": ["机械", "军工", "建筑"],
    "公用": ["水务", "燃气"],
}
LEVEL1_WEIGHTS = [14, 12, 12, 9, 8, 7, 6, 11, 13, 8]
TAGS = ["蓝筹", "成长", "红利", "次新", "周期", "价值", "白马", "龙头"]
RARE_TAG = "重组预期"  # on about 0.2% of the records
SYLLABLES = ["zhong", "guo", "ping", "an", "yin", "hang", "mao", "tai", "ke", "ji", "xin", "hua",
             "dian", "zi", "neng", "yuan", "qi", "che", "yi", "yao", "pu", "fa", "jiao", "tong"]
HANZI = "中国平安银行茅台科技新华电子能源汽车医药浦发交通招商建设工商农业民生光大兴业"

# The query mix: name -> (filters, what it exercises).
QUERIES = [
    ("common", {"industry.level1": "科技"}, "one field, a common value (~12%)"),
    ("rare", {"tags": RARE_TAG}, "one field, a rare value (~0.2%)"),
    ("alternatives", {"industry.level1": ["医药", "能源", "汽车"]}, "one field, a list of 3 values"),
    ("intersection", {"market": "SZ", "asset_type": "fund"}, "two fields intersected"),
    ("exclusion", {"industry.level1": "金融", "market__not": ["SH", "SZ"]}, "a __not exclusion"),
    ("dotted_prefix", {"industry.level2": "金融"}, "values 金融.x found under 金融"),
    ("large", {"market": "SH"}, "a large result (~25%)"),
]


def weighted(rng, pairs):
    return rng.choices([v for v, _ in pairs], weights=[w for _, w in pairs])[0]


def generate(count, seed):
    """(payload dicts, pre-flattened fields dicts) of count records, from seed."""
    rng = random.Random(seed)
    level1s = list(INDUSTRIES)
    payloads, fields = [], []
    for i in range(count):
        market = weighted(rng, MARKETS)
        code = f"{600000 + i:06d}.{market}" if i < 400000 else f"{i:07d}.{market}"
        syllables = [rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4))]
        name = "".join(rng.choice(HANZI) for _ in range(rng.randint(2, 4))) + str(i)
        pinyin = "".join(s[0] for s in syllables) + f"{i}|" + "".join(syllables) + str(i)
        asset_type, region = weighted(rng, ASSET_TYPES), weighted(rng, REGIONS)
        level1 = rng.choices(level1s, weights=LEVEL1_WEIGHTS)[0]
        level2 = f"{level1}.{rng.choice(INDUSTRIES[level1])}"
        tags = rng.sample(TAGS, rng.randint(1, 3))
        if rng.random() < 0.002:
            tags.append(RARE_TAG)
        pe = round(rng.uniform(3, 80), 2)
        st = rng.random() < 0.05
        shares = rng.randint(10**7, 10**10)
        payloads.append({
            "code": code, "name": name, "pinyin": pinyin, "market": market, "asset_type": asset_type,
            "region": region, "categories": {"industry": {"level1": level1, "level2": level2}},
            "attributes": {"tags": tags, "pe": pe, "st": st, "shares": shares},
        })
        fields.append({"market": market, "asset_type": asset_type, "region": region,
                       "industry.level1": level1, "industry.level2": level2,
                       "tags": tags, "pe": pe, "st": st, "shares": shares})
    return payloads, fields


# ---------------------------------------------------------------------------------------
# Index rules shared by the Python peers: "|" splits alternatives, "." gives each prefix.

def python_value_text(value):
    """The index text of a field value from a fields dict (Python's own str rules)."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else repr(value)
    return str(value).strip()


def json_value_text(value):
    """The index text of a scalar flattened from a payload (a JSON float keeps ".0")."""
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, str):
        return value.strip()
    return repr(value) if isinstance(value, float) else str(value)


def index_keys(value):
    keys = []
    for part in value.split("|"):
        part = part.strip()
        if not part:
            continue
        if "." not in part:
            keys.append(part)
            continue
        prefix = None
        for number, piece in enumerate(part.split(".")):
            piece = piece.strip()
            if piece:
                prefix = piece if number == 0 else (prefix or "") + "." + piece
                keys.append(prefix)
    return keys


def flatten_payload(record):
    """field -> list of value texts, the way add_record_payload flattens a dict."""
    out = {}

    def push(field, text):
        if text:
            out.setdefault(field, []).append(text)

    def walk(field, value):
        if value is None:
            return
        if isinstance(value, list):
            for element in value:
                walk(field, element)
        elif isinstance(value, dict):
            for key in sorted(value):
                walk(f"{field}.{key}" if field else key, value[key])
        else:
            push(field, json_value_text(value))

    for top in ("market", "asset_type", "region"):
        if isinstance(record.get(top), str):
            push(top, record[top])
    for nested in ("categories", "attributes"):
        member = record.get(nested)
        if isinstance(member, dict):
            for key in sorted(member):
                walk(key, member[key])
    return out


def payload_text(payload):
    return json.dumps(payload, ensure_ascii=False, separators=(",", ":"), sort_keys=True)


class DictSets:
    """field -> key -> set of doc ids; payloads as JSON text."""

    def __init__(self, make_set=set):
        self.make_set = make_set
        self.index = {}
        self.codes = []
        self.payloads = []
        self.code_to_doc = {}

    def add(self, code, name, fields, payload):
        doc = len(self.codes)
        self.codes.append(code)
        self.payloads.append(payload_text(payload))
        self.code_to_doc[code] = doc
        self._index("code", code, doc)
        self._index("name", name, doc)
        for field, value in fields.items():
            if isinstance(value, list):
                for item in value:
                    self._index(field, python_value_text(item), doc)
            else:
                self._index(field, python_value_text(value), doc)

    def add_flat(self, code, name, flat, payload_json):
        doc = len(self.codes)
        self.codes.append(code)
        self.payloads.append(payload_json)
        self.code_to_doc[code] = doc
        self._index("code", code, doc)
        self._index("name", name, doc)
        for field, texts in flat.items():
            for text in dict.fromkeys(texts):
                self._index(field, text, doc)

    def _index(self, field, value, doc):
        keys = self.index.get(field)
        if keys is None:
            keys = self.index[field] = {}
        for key in index_keys(value):
            ids = keys.get(key)
            if ids is None:
                ids = keys[key] = self.make_set()
            ids.add(doc)

    def finish(self):
        pass

    def filter(self, filters):
        selected = None
        excluded = []
        for key, values in filters.items():
            negated = key.endswith("__not")
            field = key.removesuffix("__not") if negated else key
            if not isinstance(values, (list, tuple, set)):
                values = [values]
            keys = self.index.get(field, {})
            found = [ids for ids in (keys.get(python_value_text(v)) for v in values) if ids is not None]
            union = found[0] if len(found) == 1 else self.make_set().union(*found)
            if negated:
                excluded.append(union)
            else:
                selected = union if selected is None else selected & union
        if selected is None:
            selected = self.make_set(range(len(self.codes)))
        for union in excluded:
            selected = selected - union
        return self.result(selected)

    def result(self, ids):
        codes = self.codes
        return [codes[i] for i in sorted(ids)]

    def get(self, code):
        doc = self.code_to_doc.get(code)
        return None if doc is None else json.loads(self.payloads[doc])

    def get_many(self, codes):
        out = []
        for code in codes:
            doc = self.code_to_doc.get(code)
            if doc is not None:
                out.append(json.loads(self.payloads[doc]))
        return out


class RoaringSets(DictSets):
    """The same index with pyroaring BitMaps (already sorted: no sort at the end)."""

    def __init__(self):
        import pyroaring
        super().__init__(pyroaring.BitMap)

    def finish(self):
        for keys in self.index.values():
            for ids in keys.values():
                ids.run_optimize()

    def result(self, ids):
        codes = self.codes
        return [codes[i] for i in ids]


class SqlIndex:
    """kv(field, key, doc) with an index on all three; filter as IN / INTERSECT / EXCEPT."""

    def __init__(self, kind):
        self.kind = kind
        self.rows = []
        self.docs = []

    def add(self, code, name, fields, payload):
        doc = len(self.docs)
        self.docs.append((doc, code, payload_text(payload)))
        rows = self.rows
        for field, value in (("code", code), ("name", name)):
            for key in index_keys(value):
                rows.append((field, key, doc))
        for field, value in fields.items():
            for item in (value if isinstance(value, list) else [value]):
                for key in dict.fromkeys(index_keys(python_value_text(item))):
                    rows.append((field, key, doc))

    def finish(self):
        if self.kind == "sqlite":
            import sqlite3
            self.db = sqlite3.connect(":memory:")
            self.db.execute("CREATE TABLE kv (field TEXT, key TEXT, doc INTEGER, PRIMARY KEY (field, key, doc))"
                            " WITHOUT ROWID")
            self.db.execute("CREATE TABLE docs (doc INTEGER PRIMARY KEY, code TEXT, payload TEXT)")
            self.db.executemany("INSERT OR IGNORE INTO kv VALUES (?, ?, ?)", self.rows)
            self.db.executemany("INSERT INTO docs VALUES (?, ?, ?)", self.docs)
            self.db.commit()
        else:
            import duckdb
            self.db = duckdb.connect(":memory:")
            with tempfile.TemporaryDirectory() as folder:
                for table, rows, columns in (("kv", self.rows, "field VARCHAR, key VARCHAR, doc INTEGER"),
                                             ("docs", self.docs, "doc INTEGER, code VARCHAR, payload VARCHAR")):
                    path = os.path.join(folder, table + ".jsonl")
                    with open(path, "w", encoding="utf-8") as out:
                        names = [c.split()[0] for c in columns.split(", ")]
                        for row in rows:
                            out.write(json.dumps(dict(zip(names, row)), ensure_ascii=False))
                            out.write("\n")
                    self.db.execute(f"CREATE TABLE {table} ({columns})")
                    self.db.execute(f"INSERT INTO {table} SELECT * FROM read_json('{path}', format='newline_delimited',"
                                    f" columns={{{', '.join(repr(n) + ': ' + repr(t) for n, t in (c.split() for c in columns.split(', ')))}}})")
            self.db.execute("CREATE INDEX kv_lookup ON kv (field, key)")
        self.rows = self.docs = None

    def filter(self, filters):
        plain, negated, params = [], [], []
        for key, values in filters.items():
            is_not = key.endswith("__not")
            field = key.removesuffix("__not") if is_not else key
            if not isinstance(values, (list, tuple, set)):
                values = [values]
            texts = [python_value_text(v) for v in values]
            select = f"SELECT doc FROM kv WHERE field = ? AND key IN ({', '.join('?' * len(texts))})"
            (negated if is_not else plain).append((select, [field, *texts]))
        parts = plain or [("SELECT doc FROM docs", [])]
        sql = " INTERSECT ".join(p[0] for p in parts)
        params = [x for p in parts for x in p[1]]
        for select, values in negated:
            sql += " EXCEPT " + select
            params += values
        sql = f"SELECT code FROM docs WHERE doc IN ({sql}) ORDER BY doc"
        return [row[0] for row in self.db.execute(sql, params).fetchall()]


# ---------------------------------------------------------------------------------------
# Measurement helpers.

def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def timed(action):
    gc.collect()
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def result_digest(codes):
    return zlib.crc32("\n".join(codes).encode())


def rates(calls, min_time=0.3, rounds=7):
    """Calls per second of each callable in calls (label -> callable), best of several
    rounds in which every callable runs one batch in turn, so a change in the machine's
    load during the run touches all of them alike. The cyclic collector is off while they
    run (as in timeit)."""
    was_enabled = gc.isenabled()
    gc.collect()
    gc.disable()
    try:
        sizes = {}
        for label, call in calls.items():
            call()
            n = 1
            while True:
                start = time.perf_counter()
                for _ in range(n):
                    call()
                if time.perf_counter() - start >= min_time / rounds:
                    break
                n *= 2
            sizes[label] = n
        best = dict.fromkeys(calls, float("inf"))
        for _ in range(rounds):
            for label, call in calls.items():
                n = sizes[label]
                start = time.perf_counter()
                for _ in range(n):
                    call()
                best[label] = min(best[label], (time.perf_counter() - start) / n)
        return {label: 1 / seconds for label, seconds in best.items()}
    finally:
        if was_enabled:
            gc.enable()


def result_sizes(engine, out):
    out["filter"] = {}
    for name, filters, _ in QUERIES:
        codes = engine.filter(filters)
        out["filter"][name] = {"size": len(codes), "digest": result_digest(codes)}


def sample_codes(payloads, count, seed):
    rng = random.Random(seed + 1)
    return [payloads[rng.randrange(len(payloads))]["code"] for _ in range(count)]


QUERY_ENGINES = ["tovra_record", "dictsets", "pyroaring", "sqlite", "duckdb"]


def query_worker(count, seed):
    """Every queried engine in one process, timed in turns on the same data."""
    from tovra_runtime import MetadataCore
    payloads, fields = generate(count, seed)
    core = MetadataCore()
    engines = {"tovra_record": core, "dictsets": DictSets(), "pyroaring": RoaringSets(),
               "sqlite": SqlIndex("sqlite"), "duckdb": SqlIndex("duckdb")}
    for record, flat in zip(payloads, fields):
        core.add_record(record["code"], record["name"], record["pinyin"], flat, record)
        for kind in QUERY_ENGINES[1:]:
            engines[kind].add(record["code"], record["name"], flat, record)
    for kind in QUERY_ENGINES[1:]:
        engines[kind].finish()
    out = {kind: {"filter": {}} for kind in QUERY_ENGINES}
    for name, filters, _ in QUERIES:
        want = core.filter(filters)
        for kind, engine in engines.items():
            assert engine.filter(filters) == want, (kind, name)
        got = rates({kind: (lambda e=engine: e.filter(filters)) for kind, engine in engines.items()})
        for kind in QUERY_ENGINES:
            out[kind]["filter"][name] = {"qps": got[kind], "size": len(want)}

    codes = sample_codes(payloads, 2000, seed)
    batches = [codes[i:i + 100] for i in range(0, len(codes), 100)]
    # The reference: json.loads of the stored JSON text of the same payloads.
    by_code = {p["code"]: payload_text(p) for p in payloads}
    texts = [by_code[c] for c in codes]
    loads = json.loads
    assert core.get(codes[0]) == loads(texts[0]) and core.get_many(batches[0]) == [loads(by_code[c]) for c in batches[0]]
    d = engines["dictsets"]
    got = rates({"get": lambda: [core.get(c) for c in codes],
                 "get_many": lambda: [core.get_many(b) for b in batches],
                 "json_loads": lambda: [loads(t) for t in texts],
                 "dict_get": lambda: [d.get(c) for c in codes],
                 "dict_get_many": lambda: [d.get_many(b) for b in batches]})
    out["tovra_record"].update({k: got[k] * len(codes) for k in ("get", "get_many", "json_loads")})
    out["dictsets"].update({"get": got["dict_get"] * len(codes), "get_many": got["dict_get_many"] * len(codes)})
    json.dump(out, sys.stdout)


# ---------------------------------------------------------------------------------------
# Workers: one engine per process.

def worker(kind, count, seed):
    payloads, fields = generate(count, seed)
    if kind == "py_payload":
        fields = None
    gc.collect()
    base_rss = rss_bytes()
    out = {"kind": kind}

    if kind in ("tovra_record", "tovra_payload"):
        from tovra_runtime import MetadataCore
        core = MetadataCore()
        if kind == "tovra_record":
            def ingest():
                add = core.add_record
                for record, flat in zip(payloads, fields):
                    add(record["code"], record["name"], record["pinyin"], flat, record)
        else:
            def ingest():
                add = core.add_record_payload
                for record in payloads:
                    add(record)
        out["ingest_s"] = timed(ingest)
        out["build_s"] = timed(core.build)
        engine = core
    elif kind == "py_payload":
        import ahocorasick
        engine = DictSets()
        automaton = ahocorasick.Automaton()

        def ingest():
            add_word = automaton.add_word
            for record in payloads:
                code = record.get("code") if isinstance(record.get("code"), str) else ""
                name = record.get("name") if isinstance(record.get("name"), str) else ""
                pinyin = record.get("pinyin") if isinstance(record.get("pinyin"), str) else ""
                engine.add_flat(code, name, flatten_payload(record), payload_text(record))
                for term in (code, name, *pinyin.split("|")):
                    term = term.strip()
                    if term:
                        add_word(term, code)
        out["ingest_s"] = timed(ingest)
        out["build_s"] = timed(automaton.make_automaton)
        engine.automaton = automaton
    else:
        engine = {"dictsets": DictSets, "pyroaring": RoaringSets,
                  "sqlite": lambda: SqlIndex("sqlite"), "duckdb": lambda: SqlIndex("duckdb")}[kind]()

        def ingest():
            add = engine.add
            for record, flat in zip(payloads, fields):
                add(record["code"], record["name"], flat, record)
        out["ingest_s"] = timed(ingest)
        out["build_s"] = timed(engine.finish)

    gc.collect()
    out["memory_per_record"] = (rss_bytes() - base_rss) / count
    out["peak_rss"] = peak_bytes()
    out["base_rss"] = base_rss
    result_sizes(engine, out)
    if kind == "tovra_payload":
        probe = payloads[count // 2]
        assert engine.find(f"今天{probe['name']}大涨") == [probe["code"]]
    json.dump(out, sys.stdout)


# ---------------------------------------------------------------------------------------
# Parent: run the workers, check agreement, report.

KINDS = ["tovra_record", "tovra_payload", "dictsets", "pyroaring", "sqlite", "duckdb", "py_payload"]
WORKERS = [*KINDS, "queries"]


def run_worker(kind, count, seed):
    env = dict(os.environ)
    done = subprocess.run([sys.executable, __file__, "--worker", kind, "--records", str(count), "--seed", str(seed)],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{kind} failed:\n{done.stderr}")
    return json.loads(done.stdout)


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {model}, " \
           f"Python {platform.python_version()}, {platform.system()} {platform.release()}"


def report(results, count):
    t, p = results["tovra_record"], results["tovra_payload"]
    lines = []

    def row(*cells):
        lines.append("| " + " | ".join(str(c) for c in cells) + " |")

    def fmt(x):
        return f"{x:,.0f}"

    lines.append(f"### Ingest ({count:,} records)\n")
    row("engine", "ingest records/s", "build s", "ingest+build records/s", "memory/record B", "peak RSS MB")
    row(*["---"] * 6)
    for kind in KINDS:
        r = results[kind]
        row(kind, fmt(count / r["ingest_s"]), f"{r['build_s']:.2f}", fmt(count / (r["ingest_s"] + r["build_s"])),
            fmt(r["memory_per_record"]), fmt(r["peak_rss"] / 2**20))
    lines.append("")
    lines.append("(build: tovra `build()` (matcher), pyahocorasick `make_automaton()`, pyroaring `run_optimize`,"
                 " SQLite/DuckDB table loads. Peak RSS includes the generated records.)\n")

    lines.append("### filter, queries/s (result size)\n")
    peers = ["dictsets", "pyroaring", "sqlite", "duckdb"]
    row("query", "size", "tovra", *peers, "vs sqlite (≥15)", "vs dict-of-sets (≥5)", "vs pyroaring (≥2)",
        "vs duckdb (>1)")
    row(*["---"] * 10)
    for name, filters, _ in QUERIES:
        tq = t["filter"][name]["qps"]
        row(f"{name} `{json.dumps(filters, ensure_ascii=False)}`", fmt(t["filter"][name]["size"]), fmt(tq),
            *[fmt(results[k]["filter"][name]["qps"]) for k in peers],
            *[f"{tq / results[k]['filter'][name]['qps']:.1f}×" for k in ("sqlite", "dictsets", "pyroaring", "duckdb")])
    lines.append("")

    lines.append("### get / get_many, payloads/s\n")
    d = results["dictsets"]
    row("operation", "tovra", "dict-of-sets + json.loads", "json.loads of stored text", "tovra time / json.loads time")
    row(*["---"] * 5)
    row("get", fmt(t["get"]), fmt(d["get"]), fmt(t["json_loads"]), f"{t['json_loads'] / t['get']:.2f}")
    row("get_many (100 a batch)", fmt(t["get_many"]), fmt(d["get_many"]), fmt(t["json_loads"]),
        f"{t['json_loads'] / t['get_many']:.2f}")
    lines.append("")

    lines.append("### Targets\n")
    checks = []
    for name, _, _ in QUERIES:
        tq = t["filter"][name]["qps"]
        for peer, need in (("sqlite", 15), ("dictsets", 5), ("pyroaring", 2), ("duckdb", 1)):
            got = tq / results[peer]["filter"][name]["qps"]
            checks.append((f"filter {name} vs {peer} ≥{need}×", got, got >= need if need > 1 else got > 1))
    ingest = results["dictsets"]["ingest_s"] / t["ingest_s"]
    checks.append(("add_record ≥5× dict-of-sets build", ingest, ingest >= 5))
    pay = results["py_payload"]["ingest_s"] / p["ingest_s"]
    checks.append(("add_record_payload ≥5× Python payload baseline (ingest)", pay, pay >= 5))
    pay_b = (results["py_payload"]["ingest_s"] + results["py_payload"]["build_s"]) / (p["ingest_s"] + p["build_s"])
    checks.append(("add_record_payload + build vs baseline + make_automaton (info)", pay_b, pay_b >= 5))
    for op in ("get", "get_many"):
        ratio = t["json_loads"] / t[op]
        checks.append((f"{op} time ≤1.2× json.loads", ratio, ratio <= 1.2))
    mem = p["memory_per_record"] / results["py_payload"]["memory_per_record"]
    checks.append(("memory/record ≤0.5× Python (payload road vs Python payload baseline)", mem, mem <= 0.5))
    mem_r = t["memory_per_record"] / results["dictsets"]["memory_per_record"]
    checks.append(("memory/record ≤0.5× Python (add_record vs dict-of-sets)", mem_r, mem_r <= 0.5))
    row("target", "ratio", "met")
    row("---", "---", "---")
    for label, value, ok in checks:
        row(label, f"{value:.2f}", "yes" if ok else "**no**")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--records", type=int, default=200_000)
    parser.add_argument("--large", action="store_true", help="1,000,000 records")
    parser.add_argument("--seed", type=int, default=20260320)
    parser.add_argument("--markdown", help="also write the tables to this file")
    parser.add_argument("--worker", choices=WORKERS, help=argparse.SUPPRESS)
    args = parser.parse_args()
    count = 1_000_000 if args.large else args.records
    if args.worker == "queries":
        query_worker(count, args.seed)
        return
    if args.worker:
        worker(args.worker, count, args.seed)
        return

    results = {}
    for kind in KINDS:
        print(f"running {kind} ...", file=sys.stderr, flush=True)
        results[kind] = run_worker(kind, count, args.seed)
    reference = results["dictsets"]["filter"]
    for kind in KINDS:
        for name, _, _ in QUERIES:
            got, want = results[kind]["filter"][name], reference[name]
            if (got["size"], got["digest"]) != (want["size"], want["digest"]):
                raise SystemExit(f"{kind} disagrees on {name}: {got['size']} codes, dict-of-sets {want['size']}")
    print("running queries (all queried engines in one process, timed in turns) ...", file=sys.stderr, flush=True)
    for kind, timings in run_worker("queries", count, args.seed).items():
        for name, figures in timings.pop("filter").items():
            results[kind]["filter"][name].update(figures)
        results[kind].update(timings)
    text = f"Machine: {machine()}\n\n" + report(results, count)
    print(text)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(f"# Records benchmark, {time.strftime('%Y-%m-%d')}\n\n{text}\n")


if __name__ == "__main__":
    main()
