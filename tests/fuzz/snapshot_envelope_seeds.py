"""Writes the seed corpus of snapshot_envelope_fuzz: one small file per check and message
of the snapshot reader (run from the repository root; needs the zstandard package).

    python3 tests/fuzz/snapshot_envelope_seeds.py
"""

import pathlib
import struct

import zstandard

OUT = pathlib.Path(__file__).parent / "corpus" / "snapshot_envelope_fuzz"
TEXT = b'{"600000.SH":{"code":"600000.SH","name":"\xe6\xb5\xa6\xe5\x8f\x91","pinyin":"pf|pufa"}}'


def header(payload, magic=b"METADATA", version=202603, payload_len=None, flags=1, raw_len=0):
    length = len(payload) if payload_len is None else payload_len
    return struct.pack("<8sIQIQ96x", magic, version, length, flags, raw_len) + payload


def frame(data, checksum=False):
    return zstandard.ZstdCompressor(level=3, write_checksum=checksum).compress(data)


def streamed(data):
    compressor = zstandard.ZstdCompressor(level=3, write_content_size=False).compressobj()
    return compressor.compress(data) + compressor.flush()


def rle_frame(blocks, byte=b"b"):
    """blocks RLE blocks of 128 KiB: 4 bytes each."""
    out = b"\x28\xb5\x2f\xfd\x00\x38"
    for i in range(blocks):
        out += struct.pack("<I", (1 if i == blocks - 1 else 0) | 2 | (128 * 1024) << 3)[:3] + byte
    return out


ONE = streamed(TEXT)
checksummed = bytearray(frame(TEXT, checksum=True))
checksummed[-1] ^= 1
SEEDS = {
    "truncated": b"METADATA" + bytes(20),
    "magic_mismatch": header(ONE, magic=b"KRETIDX1"),
    "payload_truncated": header(ONE, payload_len=len(ONE) + 1),
    "payload_len_largest": header(ONE, payload_len=2**64 - 1),
    "stored": header(TEXT, flags=0, raw_len=12345),
    "stored_other_bits": header(TEXT, flags=0xFFFFFFFE),
    "empty_compressed": header(b""),
    "one_frame": header(ONE, raw_len=len(TEXT)),
    "one_frame_raw_len_0": header(ONE, flags=0xFFFFFFFF),
    "raw_len_mismatch": header(ONE, raw_len=len(TEXT) + 1),
    "two_frames": header(ONE + frame(b"[1,2]"), raw_len=len(TEXT) + 5),
    "empty_frame": header(frame(b"") + ONE),
    "skippable_frame": header(struct.pack("<II", 0x184D2A50, 3) + b"abc" + ONE),
    "cut_frame": header(ONE[:-2]),
    "not_zstd": header(b"not zstd at all"),
    "garbage_after_frame": header(ONE + b"garbage!"),
    "bad_checksum": header(bytes(checksummed)),
    "trailing_bytes": header(ONE, raw_len=len(TEXT)) + b"after the payload",
    "other_version": header(ONE, version=7),
    "bomb": header(rle_frame(64), raw_len=10),
    # 37.5 MiB of output: past the fuzz target's cap, so "out of memory" there.
    "past_the_output_cap": header(rle_frame(300)),
}

if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (OUT / name).write_bytes(data)
    print(f"{len(SEEDS)} seeds in {OUT}")
