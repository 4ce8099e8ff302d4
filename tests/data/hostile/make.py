#!/usr/bin/env python3
# Writes the hostile inputs of this folder (see README.md). Run from this folder.
import os
import struct
import zlib


def zxml(text):
    packed = zlib.compress(text, 9)
    return b"ZXML" + struct.pack("<II", len(packed), len(text)) + packed


def write(name, data):
    os.makedirs(os.path.dirname(name) or ".", exist_ok=True)
    with open(name, "wb") as out:
        out.write(data)


write("deep_40000.zxml", zxml(b"<a>" * 40000 + b"</a>" * 40000))
write("chains_40x1000.zxml", zxml((b"<a>" * 1000 + b"</a>" * 1000) * 40))
write("elements_16m.zxml", zxml(b"<a/>" * 16000000))
write("attributes_5000.zxml",
      zxml(b"<a" + b"".join(b' a%d=""' % i for i in range(5000)) + b"/>"))
write("utf8_lead_at_end.xml", b'<?xml version="1.0"?><a>\xf2')
# A container announcing 80 MiB of text, of which 14 bytes are there.
write("announces_80mib.zxml",
      b"ZXML" + struct.pack("<II", len(zlib.compress(b"<a/>" * 3)), 80 << 20) + zlib.compress(b"<a/>" * 3))


def png_chunk(kind, data, length=None):
    size = len(data) if length is None else length
    return struct.pack(">I", size) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# 1 x 1 grey, then a text chunk announcing 1 GiB of which 12 bytes are there.
write("text_chunk_1gib.png",
      b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
      + png_chunk(b"tEXt", b"Comment\0abcd", 1 << 30))

# The same for the chunks libpng allocates in full before it looks at their size.
for kind, data in ((b"pCAL", b"cal\0\0\0\0\0\0\0\0\1\2\0"), (b"sCAL", b"\x011.0\x001.0"), (b"sPLT", b"pal\0\x08")):
    write("%s_chunk_1gib.png" % kind.decode().lower(),
          b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
          + png_chunk(kind, data, 1 << 30))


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


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


# A short stereo Ogg Vorbis file whose last page claims 2^29 - 32 frames: just under 2 GiB of samples.
ogg = bytearray(open("../sounds/tone_1500ms.ogg", "rb").read())
last = ogg.rfind(b"OggS")
ogg[last + 6:last + 14] = struct.pack("<q", (1 << 29) - 32)
ogg[last + 22:last + 26] = b"\0\0\0\0"
segments = ogg[last + 26]
page_end = last + 27 + segments + sum(ogg[last + 27:last + 27 + segments])
ogg[last + 22:last + 26] = struct.pack("<I", ogg_crc(bytes(ogg[last:page_end])))
write("granule_2gib.ogg", bytes(ogg))


# Particle library: an effect of 400 emitters on one 2048 x 2048 picture, an emitter of 840 million
# particles a second, and a configuration asking for a billion copies of an effect.
def png_rgba(width, height, pixel):
    rows = (b"\0" + pixel * width) * height
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


write("embrix/picture_2048.png", png_rgba(2048, 2048, b"\xff\xc0\x40\x80"))
write("embrix/emitters_400.embrix",
      b"<effect>\n" + b"".join(b'  <emitter name="e%d" texture="hostile/embrix/picture_2048.png" rate="10"/>\n' % i
                               for i in range(400)) + b"</effect>\n")
write("embrix/rate_8e8.embrix", b'<effect><emitter name="flood" rate="840000000" duration="0" max="64"/></effect>\n')
write("embrix/copies_1e9.xml",
      b'<embrix path="hostile/embrix/" ext="embrix"><file file_name="rate_8e8" count="1000000000"/></embrix>\n')

# Eight visual descriptions, each exporting the next twenty times: twenty to the seventh power objects.
for level in range(1, 8):
    write("descriptions/level_%d.xml" % level,
          b'<obj name="level_%d">\n  <childs>\n' % level
          + b"".join(b'    <obj name="copy_%02d" export="level_%d.xml"/>\n' % (i, level + 1) for i in range(20))
          + b"  </childs>\n</obj>\n")
write("descriptions/level_8.xml", b'<obj name="level_8" delta_x="1" delta_y="1"/>\n')

# A saved game whose running scene has a history of 10,001 commands (one past the most a scene may issue);
# the fuzz target's level has a scene "flood" that issues commands without waiting.
write("scene_history_10001.xml",
      b'<saved_data level="1">\n  <goals>\n    <goal index="2" finished_targets="0">\n'
      b'      <finale action_used="1" active="1">\n        <scene name="flood">\n          <params />\n'
      b"          <history>" + b"<C_cmWait />" * 10001 + b"</history>\n        </scene>\n      </finale>\n"
      b"    </goal>\n  </goals>\n</saved_data>\n")
