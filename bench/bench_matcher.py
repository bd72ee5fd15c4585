"""Text matcher benchmark: MetadataCore.build / find against ahocorasick-rs, pyahocorasick
and a Python `re` alternation, on one seeded generated catalogue and the same texts.

Not a test; CI never runs it.

    PYTHONPATH=build/<dir>/src python3 bench/bench_matcher.py            # 200,000 records
    PYTHONPATH=build/<dir>/src python3 bench/bench_matcher.py --records 2000000 --no-re

Each record gives four terms: a code like 600123.SH, a Chinese name of 2-6 characters and
two pinyin aliases (initials, full syllables). The long text is 10 MB of Chinese filler
with names and codes mixed in; the short texts are about 200 bytes each. Memory is the
resident-set growth across a build (the peers' construction likewise, free heap pages
trimmed first), measured in a
fresh child process per matcher so that one's freed pages do not hide the next one's.
"""

import argparse
import ctypes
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


def timed(fn, repeat=3):
    best, result = float("inf"), None
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
    return best, result


# --- one matcher in one child process -------------------------------------------------------

def run_tovra(records, terms, long_text, short_texts):
    from tovra_runtime import MetadataCore

    core = MetadataCore()
    for code, name, pinyin in records:
        core.add_record(code, name, pinyin, {})
    gc.collect()
    before = rss_bytes()
    start = time.perf_counter()
    core.build()
    build = time.perf_counter() - start
    memory = rss_bytes() - before
    long_s, found = timed(lambda: core.find(long_text))
    short_s, _ = timed(lambda: [core.find(t) for t in short_texts])
    return {"build_s": build, "memory": memory, "long_s": long_s, "short_s": short_s, "long_found": len(found)}


def run_rs(records, terms, long_text, short_texts):
    from ahocorasick_rs import AhoCorasick, MatchKind

    gc.collect()
    before = rss_bytes()
    start = time.perf_counter()
    ac = AhoCorasick(terms, matchkind=MatchKind.LeftmostLongest)
    build = time.perf_counter() - start
    memory = rss_bytes() - before
    long_s, found = timed(lambda: ac.find_matches_as_indexes(long_text))
    short_s, _ = timed(lambda: [ac.find_matches_as_indexes(t) for t in short_texts])
    codes = {records[i // 4][0] for i, _, _ in found}
    return {"build_s": build, "memory": memory, "long_s": long_s, "short_s": short_s, "long_found": len(codes)}


def run_pyahocorasick(records, terms, long_text, short_texts):
    import ahocorasick

    gc.collect()
    before = rss_bytes()
    start = time.perf_counter()
    automaton = ahocorasick.Automaton()
    for i, term in enumerate(terms):
        if term not in automaton:  # the first added wins, as in the engine
            automaton.add_word(term, i)
    automaton.make_automaton()
    build = time.perf_counter() - start
    memory = rss_bytes() - before
    long_s, found = timed(lambda: list(automaton.iter_long(long_text)))
    short_s, _ = timed(lambda: [list(automaton.iter_long(t)) for t in short_texts])
    return {"build_s": build, "memory": memory, "long_s": long_s, "short_s": short_s,
            "long_found": len({records[i // 4][0] for _, i in found})}


def run_re(records, terms, long_text, short_texts):
    gc.collect()
    before = rss_bytes()
    start = time.perf_counter()
    pattern = re.compile("|".join(map(re.escape, sorted(set(terms), key=len, reverse=True))))
    build = time.perf_counter() - start
    memory = rss_bytes() - before
    # The alternation tries every branch at every position, far too slow for the whole text:
    # a 2 kB slice and 10 short texts, scaled up.
    part, shorts = long_text[:700], short_texts[:10]
    part_s, _ = timed(lambda: pattern.findall(part), repeat=1)
    short_s, _ = timed(lambda: [pattern.findall(t) for t in shorts], repeat=1)
    scale_long = len(long_text.encode()) / len(part.encode())
    scale_short = sum(len(t.encode()) for t in short_texts) / sum(len(t.encode()) for t in shorts)
    return {"build_s": build, "memory": memory, "long_s": part_s * scale_long, "short_s": short_s * scale_short,
            "long_found": None, "sampled": True}


RUNNERS = {"tovra": run_tovra, "ahocorasick-rs": run_rs, "pyahocorasick": run_pyahocorasick, "re": run_re}


def child(name, count, seed):
    records, terms, chars = catalogue(count, seed)
    long_text, short_texts = texts(records, chars, seed)
    result = RUNNERS[name](records, terms, long_text, short_texts)
    result["peak_rss"] = __import__("resource").getrusage(__import__("resource").RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps(result))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=200_000)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--no-re", action="store_true", help="leave out the re alternation (slow to compile)")
    parser.add_argument("--only", choices=sorted(RUNNERS), action="append")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child, args.records, args.seed)
        return

    records, terms, chars = catalogue(args.records, args.seed)
    long_text, short_texts = texts(records, chars, args.seed)
    long_mb = len(long_text.encode()) / 1e6
    short_mb = sum(len(t.encode()) for t in short_texts) / 1e6
    print(f"records {args.records:,}  terms {len(terms):,}  term bytes {sum(len(t.encode()) for t in terms):,}")
    print(f"long text {long_mb:.1f} MB; {len(short_texts):,} short texts, {short_mb * 1e6 / len(short_texts):.0f} "
          f"bytes each")
    del records, terms, chars, long_text, short_texts

    names = args.only or [n for n in RUNNERS if not (args.no_re and n == "re")]
    results = {}
    for name in names:
        out = subprocess.run([sys.executable, __file__, "--child", name, "--records", str(args.records),
                              "--seed", str(args.seed)], capture_output=True, text=True, env=os.environ)
        if out.returncode != 0:
            print(f"{name}: failed\n{out.stderr[-2000:]}")
            continue
        results[name] = json.loads(out.stdout.strip().splitlines()[-1])

    print(f"\n{'matcher':16} {'build s':>8} {'memory MiB':>11} {'peak MiB':>9} {'long MB/s':>10} "
          f"{'short MB/s':>11} {'codes':>7}")
    for name, r in results.items():
        note = " (sampled)" if r.get("sampled") else ""
        print(f"{name:16} {r['build_s']:8.2f} {r['memory'] / 2**20:11.1f} {r['peak_rss'] / 2**20:9.0f} "
              f"{long_mb / r['long_s']:10.3g} {short_mb / r['short_s']:11.3g} {str(r['long_found']):>7}{note}")
    if "tovra" in results:
        ours = results["tovra"]
        print("\nratios (tovra against each peer; > 1 means tovra is better)")
        for name, r in results.items():
            if name == "tovra":
                continue
            print(f"  {name:16} find long x{r['long_s'] / ours['long_s']:.2f}  find short "
                  f"x{r['short_s'] / ours['short_s']:.2f}  build x{r['build_s'] / ours['build_s']:.2f}  "
                  f"memory x{r['memory'] / max(ours['memory'], 1):.2f}")


if __name__ == "__main__":
    main()
