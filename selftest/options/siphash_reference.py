#!/usr/bin/env python3
"""Independent SipHash and shuffle-order calculator for the constants in
shuffle_test.cpp. It is written from the published algorithm description and
checks itself against the published SipHash-2-4 vectors (key 00..0f) before it
prints the SipHash-1-3 (key 0) values the C++ code is tested with, and the
shuffled orders of the test's names."""

import pathlib
import re

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(message, key=bytes(16), c=1, d=3):
    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    padded = message + bytes((-len(message) - 1) % 8) + bytes([len(message) & 0xFF])
    for offset in range(0, len(padded), 8):
        m = int.from_bytes(padded[offset:offset + 8], "little")
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        v = sipround(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def le8(n):
    return n.to_bytes(8, "little")


def shuffle(names, seed):
    data = le8(len(names))
    for name in names:
        data += le8(2) + name.encode() + b"\xff" + le8(0)
    extra = siphash(data)
    order = list(names)
    state = seed
    for i in range(len(order)):
        state = siphash(le8(state) + le8(extra))
        j = i + state % (len(order) - i)
        order[i], order[j] = order[j], order[i]
    return order


def self_check():
    key = bytes(range(16))
    published = {  # SipHash-2-4, key 00..0f, message 00 01 .. (n-1)
        0: 0x726FDB47DD0E0E31,
        1: 0x74F839C593DC67FD,
        2: 0x0D6C8009D9A94F5A,
        15: 0xA129CA6149BE45E5,
    }
    for length, expected in published.items():
        got = siphash(bytes(range(length)), key, c=2, d=4)
        assert got == expected, (length, hex(got))


def shuffled_names():
    """The names that shuffle_test.cpp shuffles, in its order."""
    source = pathlib.Path(__file__).resolve().parent / "shuffle_test.cpp"
    text = source.read_text()
    block = text[text.index("// shuffled names begin"):text.index("// shuffled names end")]
    return re.findall(r'^\s*"([^"]+)",$', block, re.MULTILINE)


if __name__ == "__main__":
    self_check()
    print("SipHash-1-3, key 0, message 00 01 .. (n-1):")
    for length in (0, 1, 7, 8, 9, 15, 16, 63):
        print(f"  {length:2}: 0x{siphash(bytes(range(length))):016X}")
    print(f"  'hello': 0x{siphash(b'hello'):016X}")
    names = shuffled_names()
    for seed in (0, 1, 42, MASK):
        print(f"seed {seed}: {[names.index(n) for n in shuffle(names, seed)]}")
