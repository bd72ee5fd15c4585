"""A walk through tovra_runtime over a generated catalogue.

Run through scripts/demo.sh, which builds and installs the module first.
"""

import argparse
import os
import random
import tempfile
import time

import tovra_runtime
from tovra_runtime import MetadataCore

MARKETS = ["SH", "SZ", "BJ", "HK"]
REGIONS = ["CN", "HK", "US"]
ASSET_TYPES = ["stock", "fund", "bond", "index"]
INDUSTRIES = {"金融": ["银行", "保险", "证券"], "科技": ["半导体", "软件"], "消费": ["白酒", "家电"]}
SYLLABLES = ["zhong", "guo", "ping", "an", "yin", "hang", "mao", "tai", "ke", "ji", "xin", "hua"]
HANZI = "中国平安银行茅台科技新华电子能源汽车医药"


def generate_catalogue(count, seed=7):
    rng = random.Random(seed)
    records = []
    for i in range(count):
        market = MARKETS[i % len(MARKETS)]
        syllables = [rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4))]
        level1 = rng.choice(list(INDUSTRIES))
        records.append({
            "code": f"{600000 + i:06d}.{market}",
            "name": "".join(rng.choice(HANZI) for _ in range(rng.randint(2, 5))) + str(i),
            "pinyin": "".join(s[0] for s in syllables) + f"{i}|" + "".join(syllables) + str(i),
            "market": market,
            "asset_type": rng.choice(ASSET_TYPES),
            "region": rng.choice(REGIONS),
            "categories": {"industry": {"level1": level1, "level2": rng.choice(INDUSTRIES[level1])}},
            "attributes": {"pe": round(rng.uniform(3, 80), 2), "st": rng.random() < 0.05,
                           "tags": rng.sample(["蓝筹", "成长", "红利", "次新"], 2)},
        })
    return records


def step(title, action, count=None):
    start = time.perf_counter()
    try:
        result = action()
    except NotImplementedError as error:
        print(f"  {title}: not built yet ({error})")
        return None
    elapsed = time.perf_counter() - start
    rate = f", {count / elapsed:,.0f}/s" if count else ""
    print(f"  {title}: {elapsed * 1000:.1f} ms{rate}")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--records", type=int, default=50_000)
    args = parser.parse_args()

    print(f"tovra_runtime: __all__ = {tovra_runtime.__all__}")
    print(MetadataCore.__doc__)
    records = generate_catalogue(args.records)
    print(f"\n{len(records):,} generated records, e.g. {records[0]['code']} {records[0]['name']}")

    core = MetadataCore()
    step("add_record_payload (whole payloads)", lambda: [core.add_record_payload(r) for r in records], len(records))

    flat = MetadataCore()

    def ingest_flat():
        for r in records:
            fields = {"market": r["market"], "industry": r["categories"]["industry"]["level1"],
                      "tags": r["attributes"]["tags"], "pe": r["attributes"]["pe"]}
            flat.add_record(r["code"], r["name"], r["pinyin"], fields)

    step("add_record (pre-flattened fields, no payload)", ingest_flat, len(records))
    step("build (text matcher)", core.build)

    print("\nfilter")
    for filters in [{"market": "SH", "industry.level1": "金融"}, {"industry.level2": ["银行", "保险"]},
                    {"tags": "红利", "market__not": ["SH", "SZ"]}, {"st": True}]:
        codes = step(f"{filters}", lambda: core.filter(filters))
        if codes is not None:
            print(f"    {len(codes):,} codes, first {codes[:3]}")

    print("\nfind")
    sample = records[len(records) // 2]
    text = f"今天{sample['name']}和{records[1]['code']}大涨，{records[2]['pinyin'].split('|')[0]}回调"
    found = step(f"{text!r}", lambda: core.find(text))
    if found is not None:
        print(f"    {found}")

    print("\nget / get_many")
    payload = step(f"get({sample['code']!r})", lambda: core.get(sample["code"]))
    if payload is not None:
        print(f"    {payload}")
    codes = [r["code"] for r in records[:1000]]
    many = step("get_many(1,000 codes)", lambda: core.get_many(codes), len(codes))
    if many is not None:
        print(f"    {len(many):,} payloads")

    print("\nsave_snapshot")
    with tempfile.TemporaryDirectory() as folder:
        names = ["catalogue.full.snap", "catalogue.index.snap", "catalogue.manifest.json"]
        paths = [os.path.join(folder, name) for name in names]
        step("save_snapshot(full, index, manifest)", lambda: core.save_snapshot(*paths))
        for name, path in zip(names, paths):
            if os.path.exists(path):
                print(f"    {name}: {os.path.getsize(path):,} bytes")


if __name__ == "__main__":
    main()
