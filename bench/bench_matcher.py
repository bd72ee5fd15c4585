"""Text matcher benchmark: MetadataCore.build / find against daachorse (character-wise and
byte-wise double arrays, prefilter on and off), ahocorasick-rs, pyahocorasick and a Python
`re` alternation, on one seeded generated catalogue and the same texts.

Not a test; CI never runs it.

    PYTHONPATH=build/<dir>/src python3 bench/bench_matcher.py --no-re            # 200,000 records
    flock /tmp/tovra-bench.lock env PYTHONPATH=build/<dir>/src \
        python3 bench/bench_matcher.py --records 2000000 --no-re --cpu 3

Each record gives four terms: a code like 600123.SH, a Chinese name of 2-6 characters and
two pinyin aliases (initials, full syllables). The long text is 10 MB of Chinese filler
with names and codes mixed in; the short texts are about 200 bytes each.

Every matcher runs in a fresh child process (so that one's freed pages do not hide the
next one's), pinned to --cpu when given, --rounds times, the matchers taking turns so that
a change in the machine's load touches all of them alike. Per child: the build time; the
matcher's memory (resident-set growth across the build, free heap pages trimmed first);
the build's peak (the resident high-water mark during the build, reset just before it, less
the resident set before it); each find timed --repeat times. Figures are the best over all
rounds and repeats, with the spread (worst / best - 1) beside the find figures. "agree"
says whether the codes found in the long text and in each short text are those that
tovra's find returns (peers' pattern ids map to their records' codes).
"""

import argparse
import ctypes
import hashlib
import gc
import json
import os
import random
import re
import subprocess
import sys
import time

SYLLABLES = (
    "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can cang cao ce "
    "cen ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang chui chun chuo ci "
    "cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian diao die ding diu dong dou du duan dui "
    "dun duo e en er fa fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng gong gou gu gua "
    "guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun "
    "huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun ka kai kan kang kao ke ken keng kong "
    "kou ku kua kuai kuan kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao lie lin "
    "ling liu long lou lu lv luan lue lun luo ma mai man mang mao mei men meng mi mian miao mie min ming miu "
    "mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nu nv nuan nue "
    "nuo ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu qi qia qian qiang qiao qie "
    "qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa sai san "
    "sang sao se sen seng sha shai shan shang shao she shen sheng shi shou shu shua shuai shuan shuang shui "
    "shun shuo si song sou su suan sui sun suo ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu "
    "tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang xiao xie xin xing xiong xiu xu xuan "
    "xue xun ya yan yang yao ye yi yin ying yong you yu yuan yue yun za zai zan zang zao ze zei zen zeng zha "
    "zhai zhan zhang zhao zhe zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong "
    "zou zu zuan zui zun zuo"
).split()


def catalogue(count, seed):
    """count records (code, name, pinyin) and the flat term list the engine builds from."""
    rng = random.Random(seed)
    chars = rng.sample(range(0x4E00, 0x9FA5), 3500)
    pinyin_of = {c: rng.choice(SYLLABLES) for c in chars}
    # Names favour a few hundred common characters, as real names do.
    common = chars[:400]
    records, seen = [], set()
    while len(records) < count:
        number = rng.randrange(1, 10**6 if count <= 900_000 else 10**7)
        code = f"{number:06d}.{rng.choice(('SH', 'SZ', 'BJ', 'HK'))}"
        if code in seen:
            continue
        seen.add(code)
        name_chars = [rng.choice(common if rng.random() < 0.6 else chars) for _ in range(rng.randint(2, 6))]
        name = "".join(map(chr, name_chars))
        syllables = [pinyin_of[c] for c in name_chars]
        pinyin = "".join(s[0] for s in syllables) + "|" + "".join(syllables)
        records.append((code, name, pinyin))
    terms = []
    for code, name, pinyin in records:
        terms += [code, name, *pinyin.split("|")]
    return records, terms, chars


def texts(records, chars, seed, long_bytes=10_000_000, short_count=5000):
    rng = random.Random(seed + 1)
    filler = [chr(c) for c in chars[:2000]] + list("，。、的了在是和有") * 30

    def piece(size):
        parts, length = [], 0
        while length < size:
            r = rng.random()
            if r < 0.04:
                part = rng.choice(records)[rng.choice((0, 1, 1, 2))].split("|")[0]
            else:
                part = "".join(rng.choices(filler, k=rng.randint(3, 20)))
            parts.append(part)
            length += len(part.encode())
        return "".join(parts)

    return piece(long_bytes), [piece(200) for _ in range(short_count)]


def rss_bytes():
    """Resident bytes once the allocator has handed its free pages back, so that memory freed
    after a build (its scaffolding) does not count as the matcher's."""
    try:
        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except (OSError, AttributeError):
        pass
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def reset_peak():
    """Resets the resident high-water mark (VmHWM) to the current resident set."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def peak_bytes():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def timed(fn, repeat):
    times, result = [], None
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return times, result


def measured_build(make):
    """(matcher, seconds, memory, peak): peak is the resident high-water mark across the build
    less the resident set before it."""
    gc.collect()
    before = rss_bytes()
    reset_peak()
    start = time.perf_counter()
    matcher = make()
    seconds = time.perf_counter() - start
    peak = peak_bytes() - before
    return matcher, seconds, rss_bytes() - before, peak


def digest(code_lists):
    h = hashlib.sha256()
    for codes in code_lists:
        h.update("\x00".join(sorted(codes, key=str.encode)).encode() + b"\x01")
    return h.hexdigest()[:16]


# --- one matcher in one child process -------------------------------------------------------
# Each runner returns (build, find): build() makes the matcher, find(matcher, text) returns the
# set of codes that its matches stand for. Timed finds call the peer's own search only; the
# mapping to codes runs once, for the agreement check.

def tovra_runner(records, terms):
    from tovra_runtime import MetadataCore

    core = MetadataCore()
    for code, name, pinyin in records:
        core.add_record(code, name, pinyin, {})

    def build():
        core.build()
        return core

    return build, lambda m, t: m.find(t), lambda m, t, result: set(result)


def rs_runner(records, terms):
    from ahocorasick_rs import AhoCorasick, MatchKind

    return (lambda: AhoCorasick(terms, matchkind=MatchKind.LeftmostLongest),
            lambda m, t: m.find_matches_as_indexes(t),
            lambda m, t, found: {records[i // 4][0] for i, _, _ in found})


def pyahocorasick_runner(records, terms):
    import ahocorasick

    def build():
        automaton = ahocorasick.Automaton()
        for i, term in enumerate(terms):
            if term not in automaton:  # the first added wins, as in the engine
                automaton.add_word(term, i)
        automaton.make_automaton()
        return automaton

    return (build, lambda m, t: list(m.iter_long(t)), lambda m, t, found: {records[i // 4][0] for _, i in found})


def daachorse_runner(charwise, prefilter):
    def runner(records, terms):
        import daachorse

        kind = daachorse.MATCH_KIND_LEFTMOST_LONGEST
        if charwise:
            build = lambda: daachorse.CharwiseDoubleArrayAhoCorasick(terms, kind, use_prefilter=prefilter)
            find = lambda m, t: m.find(t)
        else:
            encoded = [t.encode() for t in terms]
            build = lambda: daachorse.DoubleArrayAhoCorasick(encoded, kind, use_prefilter=prefilter)
            cache = {}  # texts handed over as bytes, encoded once (as tovra's str keeps its UTF-8)
            find = lambda m, t: m.find(cache[t] if t in cache else cache.setdefault(t, t.encode()))
        return build, find, lambda m, t, found: {records[i // 4][0] for _, _, i in found}

    return runner


def re_runner(records, terms):
    pattern_of = {}
    for i, t in enumerate(terms):
        pattern_of.setdefault(t, i)
    build = lambda: re.compile("|".join(map(re.escape, sorted(pattern_of, key=len, reverse=True))))
    return build, lambda m, t: m.findall(t), lambda m, t, found: {records[pattern_of[x] // 4][0] for x in found}


RUNNERS = {
    "tovra": tovra_runner,
    "daachorse-charwise": daachorse_runner(True, False),
    "daachorse-charwise-pf": daachorse_runner(True, True),
    "daachorse-bytewise": daachorse_runner(False, False),
    "daachorse-bytewise-pf": daachorse_runner(False, True),
    "ahocorasick-rs": rs_runner,
    "pyahocorasick": pyahocorasick_runner,
    "re": re_runner,
}


def child(name, count, seed, repeat):
    records, terms, chars = catalogue(count, seed)
    long_text, short_texts = texts(records, chars, seed)
    make, find, codes_of = RUNNERS[name](records, terms)
    matcher, build_s, memory, peak = measured_build(make)
    result = {"build_s": build_s, "memory": memory, "build_peak": peak}
    if name == "re":
        # The alternation tries every branch at every position, far too slow for the whole
        # text: a 2 kB slice and 10 short texts, scaled up; no agreement check.
        part, shorts = long_text[:700], short_texts[:10]
        part_s, _ = timed(lambda: find(matcher, part), 1)
        short_s, _ = timed(lambda: [find(matcher, t) for t in shorts], 1)
        scale_long = len(long_text.encode()) / len(part.encode())
        scale_short = sum(len(t.encode()) for t in short_texts) / sum(len(t.encode()) for t in shorts)
        result.update(long_s=[x * scale_long for x in part_s], short_s=[x * scale_short for x in short_s],
                      sampled=True, long_codes=None, digest=None)
    else:
        long_s, found = timed(lambda: find(matcher, long_text), repeat)
        short_s, _ = timed(lambda: [find(matcher, t) for t in short_texts], repeat)
        long_codes = codes_of(matcher, long_text, found)
        shorts = [codes_of(matcher, t, find(matcher, t)) for t in short_texts]
        result.update(long_s=long_s, short_s=short_s, long_codes=len(long_codes),
                      digest=digest([long_codes] + shorts))
    print(json.dumps(result))


def spread(values):
    return max(values) / min(values) - 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=200_000)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--no-re", action="store_true", help="leave out the re alternation (slow to compile)")
    parser.add_argument("--only", choices=sorted(RUNNERS), action="append")
    parser.add_argument("--rounds", type=int, default=1, help="child processes per matcher, taking turns")
    parser.add_argument("--repeat", type=int, default=3, help="timed finds per child")
    parser.add_argument("--cpu", type=int, help="pin every child to this CPU")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        if args.cpu is not None:
            os.sched_setaffinity(0, {args.cpu})
        child(args.child, args.records, args.seed, args.repeat)
        return

    records, terms, chars = catalogue(args.records, args.seed)
    long_text, short_texts = texts(records, chars, args.seed)
    long_mb = len(long_text.encode()) / 1e6
    short_mb = sum(len(t.encode()) for t in short_texts) / 1e6
    long_chars = len(long_text)
    short_chars = sum(len(t) for t in short_texts)
    print(f"records {args.records:,}  terms {len(terms):,}  term bytes {sum(len(t.encode()) for t in terms):,}")
    print(f"long text {long_mb:.1f} MB ({long_mb * 1e6 / long_chars:.2f} bytes a character); "
          f"{len(short_texts):,} short texts, {short_mb * 1e6 / len(short_texts):.0f} bytes each")
    del records, terms, chars, long_text, short_texts

    names = args.only or [n for n in RUNNERS if not (args.no_re and n == "re")]
    runs = {name: [] for name in names}
    for _ in range(args.rounds):
        for name in names:
            command = [sys.executable, __file__, "--child", name, "--records", str(args.records),
                       "--seed", str(args.seed), "--repeat", str(args.repeat)]
            if args.cpu is not None:
                command += ["--cpu", str(args.cpu)]
            out = subprocess.run(command, capture_output=True, text=True, env=os.environ)
            if out.returncode != 0:
                print(f"{name}: failed\n{out.stderr[-2000:]}")
                continue
            runs[name].append(json.loads(out.stdout.strip().splitlines()[-1]))

    results = {}
    for name, rs in runs.items():
        if not rs:
            continue
        long_s = [x for r in rs for x in r["long_s"]]
        short_s = [x for r in rs for x in r["short_s"]]
        results[name] = {
            "build_s": min(r["build_s"] for r in rs), "memory": min(r["memory"] for r in rs),
            "build_peak": min(r["build_peak"] for r in rs), "long_s": min(long_s), "short_s": min(short_s),
            "long_spread": spread(long_s), "short_spread": spread(short_s), "long_codes": rs[0]["long_codes"],
            "digest": rs[0]["digest"], "sampled": rs[0].get("sampled", False),
        }
    ours = results.get("tovra")
    print("\n| matcher | build s | memory MiB | build peak MiB | long MB/s | long ns/char | short MB/s "
          "| short ns/char | codes | agree |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, r in results.items():
        agree = "-" if r["digest"] is None or ours is None else ("yes" if r["digest"] == ours["digest"] else "NO")
        note = " (sampled)" if r["sampled"] else ""
        print(f"| {name}{note} | {r['build_s']:.2f} | {r['memory'] / 2**20:.1f} | {r['build_peak'] / 2**20:.1f} "
              f"| {long_mb / r['long_s']:.3g} (±{r['long_spread']:.0%}) | {r['long_s'] * 1e9 / long_chars:.1f} "
              f"| {short_mb / r['short_s']:.3g} (±{r['short_spread']:.0%}) | {r['short_s'] * 1e9 / short_chars:.1f} "
              f"| {r['long_codes'] if r['long_codes'] is not None else '-'} | {agree} |")
    if ours:
        print("\nratios (tovra against each peer; > 1 means tovra is better)")
        for name, r in results.items():
            if name == "tovra":
                continue
            print(f"  {name:22} find long x{r['long_s'] / ours['long_s']:.2f}  find short "
                  f"x{r['short_s'] / ours['short_s']:.2f}  build x{r['build_s'] / ours['build_s']:.2f}  "
                  f"memory x{r['memory'] / max(ours['memory'], 1):.2f}")
        print(f"\ntovra build peak / matcher memory: {ours['build_peak'] / max(ours['memory'], 1):.2f}")


if __name__ == "__main__":
    main()
