"""Writes the full-payload text of a generated catalogue: one compact JSON object mapping
each code to its payload, members and keys in byte order, UTF-8 as it is (the text a
snapshot's full-payload file holds). The records are those of bench/bench_records.py.

    python3 bench/json_reader/make_full_payload.py 200000 build/bench/full-200k.json
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_records import generate  # noqa: E402

SEED = 20260320


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    payloads, _ = generate(count, SEED)
    full = {payload["code"]: payload for payload in payloads}
    del payloads
    text = json.dumps(full, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    print(f"{path}: {count} records, {len(text.encode('utf-8'))} bytes")


if __name__ == "__main__":
    main()
