"""Records benchmark of tovra_runtime: ingest, build, filter, get and memory against Python
peers, at several catalogue sizes in one run, and the cost of deep dotted values.

Ingest and memory: every engine runs in a subprocess of its own over the same seeded,
generated catalogue, so each memory figure belongs to one engine alone; the engines take
turns, repetition after repetition (--repeats), and the tables give the median. Queries and
get: one more subprocess holds the queried engines and times them in interleaved rounds
(each round runs every engine once), and the tables give the median of the rounds, with
tovra's ratio to each peer taken round by round. Figures move 2-3x between single runs on
a shared machine; the interleaving lets the ratios hold still. Where one process cannot hold
every queried engine (--split-above, default 1,000,000 records), two query processes run,
each holding tovra beside its peers: {dictsets, pyroaring} and {sqlite, duckdb}.

    PYTHONPATH=build/bench/src python3 bench/bench_records.py --sizes 20000,200000
    PYTHONPATH=build/bench/src python3 bench/bench_records.py --sizes 20000,200000,2000000 \\
        --markdown bench/results/records-$(date +%F).md

Peers: a dict-of-sets index, a dict of pyroaring BitMaps (results through a numpy object
array of the existing code strs), SQLite in memory and DuckDB (each with the same "|" and
"." index rules); for the payload road, a pure Python stack (Python flattening, dict-of-sets,
pyahocorasick) and a PyPI stack (orjson payloads, pyroaring index, ahocorasick-rs). The
pinned peers are the `bench` extra of pyproject.toml. A benchmark, never a test: nothing here
gates CI.
"""

import argparse
import gc
import json
import os
import platform
import random
import resource
import statistics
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


def records(count, seed):
    """(payload dict, pre-flattened fields dict) of each of count records, from seed."""
    rng = random.Random(seed)
    level1s = list(INDUSTRIES)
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
        yield ({
            "code": code, "name": name, "pinyin": pinyin, "market": market, "asset_type": asset_type,
            "region": region, "categories": {"industry": {"level1": level1, "level2": level2}},
            "attributes": {"tags": tags, "pe": pe, "st": st, "shares": shares},
        }, {"market": market, "asset_type": asset_type, "region": region,
            "industry.level1": level1, "industry.level2": level2,
            "tags": tags, "pe": pe, "st": st, "shares": shares})


def generate(count, seed):
    """The payloads and the fields dicts of records(count, seed), as two lists."""
    payloads, fields = [], []
    for payload, flat in records(count, seed):
        payloads.append(payload)
        fields.append(flat)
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
    """The same index with pyroaring BitMaps; a result takes the existing code str objects
    out of a numpy object array by the bitmap's ids (a list comprehension for small ones,
    where numpy's fixed cost is more than the loop)."""

    def __init__(self):
        import pyroaring
        super().__init__(pyroaring.BitMap)

    def finish(self):
        import numpy
        for keys in self.index.values():
            for ids in keys.values():
                ids.run_optimize()
        self.code_array = numpy.array(self.codes, dtype=object)

    def result(self, ids):
        if len(ids) < 64:
            codes = self.codes
            return [codes[i] for i in ids]
        import numpy
        return self.code_array[numpy.frombuffer(ids.to_array(), dtype=numpy.uint32)].tolist()


class PurePythonStack(DictSets):
    """The payload road in Python: flattening, the dict-of-sets index, payloads as JSON
    text, and pyahocorasick for the search terms."""

    def __init__(self):
        import ahocorasick
        super().__init__()
        self.automaton = ahocorasick.Automaton()

    def add_payload(self, record):
        code, name, pinyin = (record.get(k) if isinstance(record.get(k), str) else "" for k in ("code", "name", "pinyin"))
        self.add_flat(code, name, flatten_payload(record), payload_text(record))
        for term in (code, name, *pinyin.split("|")):
            term = term.strip()
            if term:
                self.automaton.add_word(term, code)

    def finish(self):
        self.automaton.make_automaton()

    def find(self, text):
        return sorted({code for _, code in self.automaton.iter_long(text)})


class PyPIStack:
    """The payload road from PyPI parts: payloads in a dict of orjson bytes, a pyroaring
    index (over a numpy array of the code strs for results) and ahocorasick-rs for the
    search terms."""

    def __init__(self):
        import orjson
        self.dumps, self.loads, self.sort_keys = orjson.dumps, orjson.loads, orjson.OPT_SORT_KEYS
        self.index = RoaringSets()
        self.payloads = {}
        self.patterns, self.pattern_codes = [], []

    def add_payload(self, record):
        code, name, pinyin = (record.get(k) if isinstance(record.get(k), str) else "" for k in ("code", "name", "pinyin"))
        # A copy of exactly its size: orjson's own result keeps the tail of a larger buffer
        # as a hole on the C heap (about 4 KB a record in RSS).
        self.payloads[code] = bytes(memoryview(self.dumps(record, option=self.sort_keys)))
        self.index.add_flat(code, name, flatten_payload(record), None)
        for term in (code, name, *pinyin.split("|")):
            term = term.strip()
            if term:
                self.patterns.append(term)
                self.pattern_codes.append(code)

    def finish(self):
        import ahocorasick_rs
        self.index.payloads = None  # held in self.payloads
        self.index.finish()
        self.matcher = ahocorasick_rs.AhoCorasick(self.patterns, matchkind=ahocorasick_rs.MatchKind.LeftmostLongest)
        self.patterns = None

    def filter(self, filters):
        return self.index.filter(filters)

    def get(self, code):
        text = self.payloads.get(code)
        return None if text is None else self.loads(text)

    def find(self, text):
        codes = self.pattern_codes
        return sorted({codes[i] for i, _, _ in self.matcher.find_matches_as_indexes(text)})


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


def status_bytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def reset_peak():
    """Starts a new peak resident set (VmHWM) from the current one (Linux 4.0 and later)."""
    try:
        with open("/proc/self/clear_refs", "w") as clear_refs:
            clear_refs.write("5")
        return True
    except OSError:
        return False


def timed(action):
    gc.collect()
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def result_digest(codes):
    return zlib.crc32("\n".join(codes).encode())


def rounds(calls, rounds=9, min_time=0.6):
    """Calls per second of each callable (label -> callable) in each of several rounds; in a
    round every callable runs one batch in turn, so a change in the machine's load touches
    them alike. The cyclic collector is off while they run (as in timeit)."""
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
        per_round = {label: [] for label in calls}
        for _ in range(rounds):
            for label, call in calls.items():
                n = sizes[label]
                start = time.perf_counter()
                for _ in range(n):
                    call()
                per_round[label].append(n / (time.perf_counter() - start))
        return per_round
    finally:
        if was_enabled:
            gc.enable()


# ---------------------------------------------------------------------------------------
# Ingest workers: one engine per process.

INGEST_KINDS = ["tovra_record", "tovra_payload", "dictsets", "pyroaring", "sqlite", "duckdb",
                "pure_python", "pypi_stack"]
SQL_KINDS = ("sqlite", "duckdb")


def ingest_worker(kind, count, seed):
    payloads, fields = generate(count, seed)
    gc.collect()
    base_rss = rss_bytes()
    out = {"kind": kind}

    if kind in ("tovra_record", "tovra_payload"):
        from tovra_runtime import MetadataCore
        engine = MetadataCore()
        if kind == "tovra_record":
            def ingest():
                add = engine.add_record
                for record, flat in zip(payloads, fields):
                    add(record["code"], record["name"], record["pinyin"], flat, record)
        else:
            def ingest():
                add = engine.add_record_payload
                for record in payloads:
                    add(record)
        build = engine.build
    elif kind in ("pure_python", "pypi_stack"):
        engine = PurePythonStack() if kind == "pure_python" else PyPIStack()

        def ingest():
            add = engine.add_payload
            for record in payloads:
                add(record)
        build = engine.finish
    else:
        engine = {"dictsets": DictSets, "pyroaring": RoaringSets,
                  "sqlite": lambda: SqlIndex("sqlite"), "duckdb": lambda: SqlIndex("duckdb")}[kind]()

        def ingest():
            add = engine.add
            for record, flat in zip(payloads, fields):
                add(record["code"], record["name"], flat, record)
        build = engine.finish

    out["ingest_s"] = timed(ingest)
    gc.collect()
    before_build = rss_bytes()
    peak_known = reset_peak()
    out["build_s"] = timed(build)
    gc.collect()
    after_build = rss_bytes()
    out["build_kept"] = after_build - before_build
    out["build_peak"] = status_bytes("VmHWM") - before_build if peak_known else None
    out["memory_per_record"] = (after_build - base_rss) / count
    out["peak_rss"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

    out["filter"] = {}
    for name, filters, _ in QUERIES:
        codes = engine.filter(filters)
        out["filter"][name] = {"size": len(codes), "digest": result_digest(codes)}
    if kind.startswith("tovra"):
        # Every record's code str is held once results have been made: the figure with all
        # of them (the caller's own strs are shared, as the peers share theirs).
        engine.filter({})
        gc.collect()
        out["memory_per_record_results"] = (rss_bytes() - base_rss) / count
    if hasattr(engine, "find"):
        probe = payloads[count // 2]
        assert engine.find(f"今天{probe['name']}大涨") == [probe["code"]], kind
    json.dump(out, sys.stdout)


# ---------------------------------------------------------------------------------------
# Query worker: tovra and a group of peers in one process, timed in interleaved rounds.

QUERY_GROUPS = {
    "all": ["dictsets", "pyroaring", "sqlite", "duckdb"],
    "sets": ["dictsets", "pyroaring"],
    "sql": ["sqlite", "duckdb"],
}


def query_worker(group, count, seed):
    from tovra_runtime import MetadataCore
    core = MetadataCore()
    peers = {kind: {"dictsets": DictSets, "pyroaring": RoaringSets, "sqlite": lambda: SqlIndex("sqlite"),
                    "duckdb": lambda: SqlIndex("duckdb")}[kind]() for kind in QUERY_GROUPS[group]}
    # Records are made one at a time and dropped once every engine has them, so the
    # process holds the engines and not the catalogue.
    for record, flat in records(count, seed):
        core.add_record(record["code"], record["name"], record["pinyin"], flat, record)
        for peer in peers.values():
            peer.add(record["code"], record["name"], flat, record)
    for peer in peers.values():
        peer.finish()
    del record, flat
    gc.collect()
    engines = {"tovra": core, **peers}
    out = {"filter": {}, "rss": rss_bytes()}
    for name, filters, _ in QUERIES:
        want = core.filter(filters)
        for kind, peer in peers.items():
            assert peer.filter(filters) == want, (kind, name)
        got = rounds({kind: (lambda e=engine: e.filter(filters)) for kind, engine in engines.items()})
        out["filter"][name] = {"size": len(want), "qps": got}

    if "dictsets" in peers:
        d = peers["dictsets"]
        rng = random.Random(seed + 1)
        codes = [d.codes[rng.randrange(count)] for _ in range(2000)]
        batches = [codes[i:i + 100] for i in range(0, len(codes), 100)]
        texts = [d.payloads[d.code_to_doc[c]] for c in codes]  # the stored JSON of the same payloads
        loads = json.loads
        assert core.get(codes[0]) == loads(texts[0])
        assert core.get_many(batches[0]) == [loads(d.payloads[d.code_to_doc[c]]) for c in batches[0]]
        got = rounds({"get": lambda: [core.get(c) for c in codes],
                      "get_many": lambda: [core.get_many(b) for b in batches],
                      "json_loads": lambda: [loads(t) for t in texts],
                      "dict_get": lambda: [d.get(c) for c in codes],
                      "dict_get_many": lambda: [d.get_many(b) for b in batches]})
        out["get"] = {label: [r * len(codes) for r in figures] for label, figures in got.items()}
    json.dump(out, sys.stdout)


# ---------------------------------------------------------------------------------------
# Dotted values: one record whose code has k levels ('a.' * k), one process per k.

LEVELS = [10, 100, 1000, 10_000, 32_000, 100_000, 1_000_000]


def levels_worker(levels):
    from tovra_runtime import MetadataCore
    core = MetadataCore()
    value = "a." * levels
    gc.collect()
    before = rss_bytes()
    elapsed = timed(lambda: core.add_record(value, "n", "", {"f": value}))
    gc.collect()
    grown = rss_bytes() - before
    assert core.filter({"code": "a." * (levels - 1) + "a"}) == [value]
    json.dump({"levels": levels, "add_s": elapsed, "grown": grown}, sys.stdout)


# ---------------------------------------------------------------------------------------
# Parent: run the workers, check agreement, report.

def run_worker(*args):
    done = subprocess.run([sys.executable, __file__, "--worker", *map(str, args)], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"worker {args} failed:\n{done.stderr[-5000:]}")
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


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", file=sys.stderr, flush=True)


def measure_size(count, seed, repeats, split_above):
    kinds = [k for k in INGEST_KINDS if count <= split_above or k not in SQL_KINDS]
    runs = {kind: [] for kind in kinds}
    for rep in range(repeats):
        for kind in kinds:
            log(f"{count:,} records: ingest {kind} (repetition {rep + 1} of {repeats})")
            runs[kind].append(run_worker("ingest", kind, count, seed))
    reference = runs["dictsets"][0]["filter"]
    for kind, results in runs.items():
        for result in results:
            for name, _, _ in QUERIES:
                got, want = result["filter"][name], reference[name]
                if (got["size"], got["digest"]) != (want["size"], want["digest"]):
                    raise SystemExit(f"{kind} disagrees on {name}: {got['size']} codes, dict-of-sets {want['size']}")
    groups = ["all"] if count <= split_above else ["sets", "sql"]
    queries = {}
    for group in groups:
        log(f"{count:,} records: queries, group {group}")
        queries[group] = run_worker("query", group, count, seed)
    return {"count": count, "ingest": runs, "queries": queries, "split": count > split_above}


def median(values):
    return statistics.median(values)


def fmt(x):
    return f"{x:,.0f}"


def ingest_figure(runs, key):
    values = [r[key] for r in runs if r.get(key) is not None]
    return median(values) if values else None


def report_size(size):
    count, runs = size["count"], size["ingest"]
    lines = []

    def row(*cells):
        lines.append("| " + " | ".join(str(c) for c in cells) + " |")

    fig = {kind: {key: ingest_figure(r, key) for key in ("ingest_s", "build_s", "memory_per_record", "peak_rss",
                                                           "build_kept", "build_peak", "memory_per_record_results")}
           for kind, r in runs.items()}
    reps = len(next(iter(runs.values())))
    lines.append(f"## {count:,} records\n")
    lines.append(f"### Ingest and build (median of {reps} interleaved repetition{'s' if reps > 1 else ''})\n")
    row("engine", "ingest records/s", "build s", "ingest+build records/s", "memory/record B", "peak RSS MB",
        "build: peak over start MB", "build: kept MB")
    row(*["---"] * 8)
    for kind, f in fig.items():
        peak = "n/a" if f["build_peak"] is None else fmt(max(f["build_peak"], 0) / 2**20)
        row(kind, fmt(count / f["ingest_s"]), f"{f['build_s']:.2f}", fmt(count / (f["ingest_s"] + f["build_s"])),
            fmt(f["memory_per_record"]), fmt(f["peak_rss"] / 2**20), peak, fmt(f["build_kept"] / 2**20))
    lines.append("")
    if "tovra_record" in fig:
        t = fig["tovra_record"]
        lines.append(f"tovra memory/record once every code str is held by results (after `filter({{}})`): "
                     f"{fmt(t['memory_per_record_results'])} B (add_record), "
                     f"{fmt(fig['tovra_payload']['memory_per_record_results'])} B (add_record_payload).\n")

    lines.append("### filter, queries/s (median of the rounds) and tovra's ratio (median of the per-round ratios,"
                 " lowest round in brackets)\n")
    groups = list(size["queries"].values())
    peers = [p for p in QUERY_PEERS if any(p in g["filter"][QUERIES[0][0]]["qps"] for g in groups)]
    ratios = {}
    row("query", "size", "tovra", *peers, *[f"vs {p}" for p in peers])
    row(*["---"] * (3 + 2 * len(peers)))
    for name, filters, _ in QUERIES:
        tovra_rounds = [x for g in groups for x in g["filter"][name]["qps"]["tovra"]]
        peer_cells, ratio_cells = [], []
        for peer in peers:
            qps = next(g["filter"][name]["qps"] for g in groups if peer in g["filter"][name]["qps"])
            per_round = [a / b for a, b in zip(qps["tovra"], qps[peer])]
            ratios[(name, peer)] = (median(per_round), min(per_round))
            peer_cells.append(fmt(median(qps[peer])))
            ratio_cells.append(f"{median(per_round):.1f}× [{min(per_round):.1f}]")
        row(f"{name} `{json.dumps(filters, ensure_ascii=False)}`", fmt(groups[0]["filter"][name]["size"]),
            fmt(median(tovra_rounds)), *peer_cells, *ratio_cells)
    lines.append("")
    if size["split"]:
        lines.append("(Two query processes, each holding tovra beside its peers: {dictsets, pyroaring} and"
                     " {sqlite, duckdb}; the tovra column is the median over both.)\n")

    get = next((g["get"] for g in size["queries"].values() if "get" in g), None)
    if get:
        lines.append("### get / get_many, payloads/s (median of the rounds)\n")
        row("operation", "tovra", "dict-of-sets + json.loads", "json.loads of stored text",
            "tovra time / json.loads time")
        row(*["---"] * 5)
        for op, peer in (("get", "dict_get"), ("get_many", "dict_get_many")):
            per_round = [j / t for j, t in zip(get["json_loads"], get[op])]
            row(op + (" (100 a batch)" if op == "get_many" else ""), fmt(median(get[op])), fmt(median(get[peer])),
                fmt(median(get["json_loads"])), f"{median(per_round):.2f}")
        lines.append("")

    lines.append("### Targets\n")
    checks = []
    for name, _, _ in QUERIES:
        for peer, need in (("pyroaring", 2), ("dictsets", 5)):
            got, low = ratios[(name, peer)]
            checks.append((f"filter {name} ≥{need}× {peer}", got, got >= need))
    for name, _, _ in QUERIES:
        for peer, need in (("sqlite", 15), ("duckdb", 1)):
            if (name, peer) in ratios:
                got, _ = ratios[(name, peer)]
                checks.append((f"filter {name} ≥{need}× {peer} (info)", got, got >= need))
    pypi = fig["pypi_stack"]["memory_per_record"]
    for kind in ("tovra_payload", "tovra_record"):
        mem = fig[kind]["memory_per_record_results"] / pypi
        checks.append((f"memory/record {kind} (code strs held) ≤0.6× PyPI stack", mem, mem <= 0.6))
    pure = fig["pure_python"]
    speed = (pure["ingest_s"] + pure["build_s"]) / (fig["tovra_payload"]["ingest_s"] + fig["tovra_payload"]["build_s"])
    checks.append(("ingest+build tovra_payload ≥5× pure Python stack", speed, speed >= 5))
    ingest_only = pure["ingest_s"] / fig["tovra_payload"]["ingest_s"]
    checks.append(("ingest alone tovra_payload ≥5× pure Python stack (info)", ingest_only, ingest_only >= 5))
    speed_r = fig["dictsets"]["ingest_s"] / (fig["tovra_record"]["ingest_s"] + fig["tovra_record"]["build_s"])
    checks.append(("ingest+build tovra_record ≥5× dict-of-sets ingest (info)", speed_r, speed_r >= 5))
    row("target", "ratio", "met")
    row("---", "---", "---")
    for label, value, ok in checks:
        row(label, f"{value:.2f}", "yes" if ok else "**no**")
    lines.append("")
    return "\n".join(lines), checks


QUERY_PEERS = ["dictsets", "pyroaring", "sqlite", "duckdb"]


def report_levels(results):
    lines = ["## Dotted values: one add_record with the code and a field 'a.' * k\n",
             "| levels k | value bytes | add_record s | µs per level | memory growth MB | bytes per level |",
             "| --- | --- | --- | --- | --- | --- |"]
    for r in results:
        k = r["levels"]
        lines.append(f"| {k:,} | {2 * k:,} | {r['add_s']:.4f} | {r['add_s'] / k * 1e6:.2f} | "
                     f"{r['grown'] / 2**20:,.1f} | {r['grown'] / k:,.0f} |")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="20000,200000", help="record counts, comma-separated ('' for none)")
    parser.add_argument("--repeats", type=int, default=3, help="interleaved repetitions of the ingest runs")
    parser.add_argument("--repeats-large", type=int, default=1, help="the same for sizes past --split-above")
    parser.add_argument("--split-above", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=20260320)
    parser.add_argument("--no-levels", action="store_true", help="skip the dotted-values table")
    parser.add_argument("--markdown", help="also write the tables to this file")
    parser.add_argument("--worker", nargs="+", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        role, *rest = args.worker
        if role == "ingest":
            ingest_worker(rest[0], int(rest[1]), int(rest[2]))
        elif role == "query":
            query_worker(rest[0], int(rest[1]), int(rest[2]))
        else:
            levels_worker(int(rest[0]))
        return

    text = [f"Machine: {machine()}\n"]
    summary = []
    for count in (int(s) for s in args.sizes.split(",") if s):
        repeats = args.repeats if count <= args.split_above else args.repeats_large
        size = measure_size(count, args.seed, repeats, args.split_above)
        section, checks = report_size(size)
        text.append(section)
        summary += [(count, *check) for check in checks]
        print(section, flush=True)
    if not args.no_levels:
        log("dotted values")
        section = report_levels([run_worker("levels", k) for k in LEVELS])
        text.append(section)
        print(section)
    missed = [f"- {count:,}: {label} ({value:.2f})" for count, label, value, ok in summary
              if not ok and "(info)" not in label]
    text.append("## Targets missed\n\n" + ("\n".join(missed) if missed else "none") + "\n")
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(f"# Records benchmark, {time.strftime('%Y-%m-%d')}\n\n" + "\n".join(text))


if __name__ == "__main__":
    main()
