#!/usr/bin/env python3
# Writes the hostile inputs of this folder (see README.md). Run from this folder.
import struct
import zlib


def zxml(text):
    packed = zlib.compress(text, 9)
    return b"ZXML" + struct.pack("<II", len(packed), len(text)) + packed


def write(name, data):
    with open(name, "wb") as out:
        out.write(data)


write("deep_40000.zxml", zxml(b"<a>" * 40000 + b"</a>" * 40000))
write("chains_40x1000.zxml", zxml((b"<a>" * 1000 + b"</a>" * 1000) * 40))
write("elements_16m.zxml", zxml(b"<a/>" * 16000000))
write("attributes_5000.zxml",
      zxml(b"<a" + b"".join(b' a%d=""' % i for i in range(5000)) + b"/>"))
write("utf8_lead_at_end.xml", b'<?xml version="1.0"?><a>\xf2')


def png_chunk(kind, data, length=None):
    size = len(data) if length is None else length
    return struct.pack(">I", size) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# 1 x 1 grey, then a text chunk announcing 1 GiB of which 12 bytes are there.
write("text_chunk_1gib.png",
      b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
      + png_chunk(b"tEXt", b"Comment\0abcd", 1 << 30))


# A small JPEG whose frame header announces 16384 x 16384.
jpeg = bytearray(open("../images/grey.jpg", "rb").read())
sof = jpeg.find(b"\xff\xc0")
jpeg[sof + 5:sof + 9] = struct.pack(">HH", 16384, 16384)
write("side_16384.jpg", bytes(jpeg))

# A code stream of 148 x 148 pixels in tiles of one pixel: 21,904 tiles.
j2k = bytearray(open("../../fuzz/corpus/jpeg2000/tiled.j2k", "rb").read())
j2k[8:16] = struct.pack(">II", 148, 148)
j2k[24:32] = struct.pack(">II", 1, 1)
write("tiles_21904.j2k", bytes(j2k[:382]))

# A LuaJIT chunk precompiled from "local t = {...} return t[1] + 1" with one byte of its first
# instruction changed: run unchecked, it ends the program with SIGSEGV.
write("scripts/crafted_bytecode.lua", bytes.fromhex(
    "1b4c4a02081f6c6f63616c2074203d207b2e2e2e7d2072657475726e20745b315d202b203134020002000002060b0001"
    "34000300f70100003f0100003a010100160101014c010200038080c0990402010101010101740004030000"))
