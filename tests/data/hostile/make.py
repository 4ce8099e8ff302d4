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


# Movies of four 8 x 8 pictures (raw BGR, four a second) and one chunk of 8,000 samples of 8-bit mono
# sound at the rates named: the lowest a clip's sound may have and the highest the mixer takes, each
# with one past it, and 1 Hz, whose samples a resampler would turn into 44,100 each.
def avi(sound_rate, sound_bytes=8000, pictures=4, side=8):
    def chunk(kind, data):
        return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

    def riff_list(kind, data):
        return chunk(b"LIST", kind + data)

    picture_bytes = side * side * 3
    avih = struct.pack("<14I", 250000, picture_bytes * 4 + sound_bytes, 0, 0x10, pictures, 0, 2,
                       max(picture_bytes, sound_bytes), side, side, 0, 0, 0, 0)
    video = riff_list(b"strl", chunk(b"strh", b"vids" + b"DIB " + struct.pack(
        "<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 4, 0, pictures, picture_bytes, 0, 0, 0, 0, side, side))
        + chunk(b"strf", struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, picture_bytes, 0, 0, 0, 0)))
    sound = riff_list(b"strl", chunk(b"strh", b"auds" + b"\0\0\0\0" + struct.pack(
        "<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, sound_rate, 0, sound_bytes, sound_bytes, 0, 1, 0, 0, 0, 0))
        + chunk(b"strf", struct.pack("<HHIIHHH", 1, 1, sound_rate, sound_rate, 1, 8, 0)))
    header = riff_list(b"hdrl", chunk(b"avih", avih) + video + sound)
    frames = []
    for i in range(pictures):
        frames.append((b"00db", bytes([40 * i, 200 - 40 * i, 90]) * (side * side)))
        if i == 0:
            frames.append((b"01wb", b"\xc0" * sound_bytes))
    movi = b""
    index = b""
    for kind, data in frames:
        index += kind + struct.pack("<III", 0x10, 4 + len(movi), len(data))
        movi += chunk(kind, data)
    body = b"AVI " + header + riff_list(b"movi", movi) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


for rate in (1, 3999, 4000, 200000, 200001):
    write("movies/sound_rate_%dhz.avi" % rate, avi(rate))


# Saved games of the test world's level whose close-ups and objects hold every puzzle state at the end
# of its range, one past its highest and one below its lowest.
def puzzle_states(pult, phone, index, hiding, safe, buttons, cooker, tv, box, pipette, jar_empty, jar_portions,
                  beaker_portions):
    return ('<saved_data level="1">\n  <objects>\n'
            '    <tv state="%d" />\n    <box open="%d" />\n    <pipette empty="%d" />\n'
            '    <acid_jar empty="%d" cur_acid_portion="%d" />\n    <beaker cur_acid_portion="%d" />\n'
            '  </objects>\n  <screens>\n'
            '    <pult_scr state="%d" />\n    <phone_scr can_use="%d" />\n'
            '    <stairs_pult_scr index="%d" hiding="%d" />\n    <safe_scr state="%d" btns="%s" />\n'
            '    <cooker_scr can_suc="%d" />\n  </screens>\n</saved_data>\n'
            % (tv, box, pipette, jar_empty, jar_portions, beaker_portions, pult, phone, index, hiding, safe,
               buttons, cooker)).encode()


write("saves/puzzle_states_at_bounds.xml", puzzle_states(3, 1, 15, 1, 7, "1,1,1,1,1,1,1,1,1,1", 1, 2, 1, 1, 1, 3, -1))
write("saves/puzzle_states_past_high.xml", puzzle_states(4, 2, 16, 2, 8, "1,1,1,1,1,1,1,1,1,2", 2, 3, 2, 2, 2, 4, 1))
write("saves/puzzle_states_past_low.xml",
      puzzle_states(-1, -1, -1, -1, -1, "-1,0,0,0,0,0,0,0,0,0", -1, -1, -1, -1, -1, -1, -2))


# Saved games of the test world's level whose find-items set, object, screen and level data hold every
# number at the end of its range, one past its highest and one below its lowest.
def level_values(taken, disable, cursor, flag, description, number, kind):
    return ('<saved_data level="1">\n'
            '  <level_data>\n    <count type="0" value="%s" />\n    <note type="%d" value="x" />\n'
            '  </level_data>\n'
            '  <find_items_set>\n    <gems take_items="%d" />\n  </find_items_set>\n'
            '  <objects>\n    <vase en="%d" emc="%d" v="%d" md="%d" desc_ind="%s" adac="%d" />\n  </objects>\n'
            '  <screens>\n    <shelf_cu csl="%d" can_s="%d" en="%d" can_cl="%d" oip="%d" nwo="%d" />\n'
            '  </screens>\n</saved_data>\n'
            % ((number, kind, taken, disable, cursor, flag, flag, description, flag) + (flag,) * 6)).encode()


write("saves/level_values_at_bounds.xml", level_values(2, 3, 9, 1, "2147483647", "3.4028234663852886e+38", 1))
write("saves/level_values_past_high.xml", level_values(3, 4, 10, 2, "2147483648", "3.5e+38", 2))
write("saves/level_values_past_low.xml", level_values(-1, -1, -2, -1, "-2147483649", "-3.5e+38", -1))


# A saved game of the test puzzle room whose puzzles hold states past their ranges or that no play leads
# to: the framework's flags and skip dots, a panel of toggles nearly all resetters, both manacles open
# and a cable element open on every side.
toggles = "".join('      <toggle type="%d" turn_on="0" />\n' % (0 if i == 0 else 1) for i in range(25))
write("saves/minigame_states_forged.xml", (
    '<saved_data level="1">\n  <screens>\n'
    '    <test_puzzle_scr minigame_start="1" minigame_complete="2" fireflies_used="4" />\n'
    '    <minigame_toggles_scr minigame_start="1" minigame_complete="0" opened_toggle="0">\n' + toggles
    + '    </minigame_toggles_scr>\n'
    '    <minigame_manacles_scr minigame_start="1" minigame_complete="0">\n'
    '      <gameNode isOpenLeftLock="1" isOpenRightLock="1" index="0" indexL="2" indexR="1" />\n'
    '    </minigame_manacles_scr>\n'
    '    <minigame_cable_scr minigame_start="1" minigame_complete="0" currentFaza="0">\n'
    '      <logicNode>\n        <logicElement rotation="0" voltage="1" cable="1,1,1,1," />\n      </logicNode>\n'
    '    </minigame_cable_scr>\n'
    '  </screens>\n</saved_data>\n').encode())


# Saved games of the test puzzle room taken from the fuzz corpus's valid ones, whose lists are no lists of
# their length and values (an empty item, text, one value short or long), and whose bricks count 2^31 - 1
# destroyed cracks.
def forged(source, changes):
    text = open("../../fuzz/corpus/minigame_save/" + source, "rb").read()
    for old, new in changes:
        assert old in text, old
        text = text.replace(old, new, 1)
    return text


write("saves/lists_circles_cable.xml",
      forged("puzzles2_valid.xml", ((b'types="0,1,1,0,0,0,"', b'types="0,1,,1,0,0,"'),
                                    (b'cable="1,1,0,0,"', b'cable="abc"'))))
write("saves/lists_board.xml", forged("valid.xml", ((b'board="9,8,1,6,5,2,3,4,7,"', b'board="9,8,1,6,5,2,3,4,,7"'),)))
write("saves/lists_anagram.xml",
      forged("puzzles3b_valid.xml", ((b'strTruePosLetter="0,1,1,"', b'strTruePosLetter="0,1"'),
                                     (b'strPosForLetter="0,1,0,"', b'strPosForLetter="0,1,0,,"'))))
write("saves/lists_prism.xml",
      forged("prism_valid.xml",
             ((b'strInitPositionPrizma="1,1,1,0,1,0,0,0,"', b'strInitPositionPrizma="1,1,1,0,1,0,0,0,1,"'),)))
write("saves/bricks_cracks_2147483647.xml",
      forged("bricks_valid.xml", ((b'scraped_cracks_count="1"', b'scraped_cracks_count="2147483647"'),)))

# A saved game of the test world's level whose goal index is one no level has, and whose running goal's
# finished count and find-items count are past their targets and items.
write("saves/goals_forged.xml",
      b'<saved_data level="1">\n  <find_items_set>\n    <gems take_items="2147483647" />\n  </find_items_set>\n'
      b'  <show_screens>\n    <hall_scr />\n  </show_screens>\n  <goals>\n    <goal index="-1">\n'
      b'      <goal index="1" finished_targets="2147483647">\n        <chest action_used="1" active="0" />\n'
      b'      </goal>\n    </goal>\n  </goals>\n</saved_data>\n')


# A saved game whose running scene has a history of 10,001 commands (one past the most a scene may issue);
# the fuzz target's level has a scene "flood" that issues commands without waiting.
write("scene_history_10001.xml",
      b'<saved_data level="1">\n  <goals>\n    <goal index="2" finished_targets="0">\n'
      b'      <finale action_used="1" active="1">\n        <scene name="flood">\n          <params />\n'
      b"          <history>" + b"<C_cmWait />" * 10001 + b"</history>\n        </scene>\n      </finale>\n"
      b"    </goal>\n  </goals>\n</saved_data>\n")


def prefs_varint(value):
    # The database file's big-endian variable-length integer, for values below 2**56.
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def prefs_interior_page(size, child, key, start=0):
    # An inner page of a table's tree whose every cell and right-most pointer lead to one child.
    cell = struct.pack(">I", child) + prefs_varint(key)
    count = (size - start - 12) // (len(cell) + 2)
    top = size - count * len(cell)
    page = bytearray(size)
    page[start:start + 12] = struct.pack(">BHHHBI", 5, 0, count, top, 0, child)
    for i in range(count):
        page[start + 12 + 2 * i:start + 14 + 2 * i] = struct.pack(">H", top + i * len(cell))
        page[top + i * len(cell):top + (i + 1) * len(cell)] = cell
    return page


def prefs_paths(base, root, chain):
    # The preferences database `base` (1 KiB pages) with `chain` inner pages appended between the tree
    # page `root` (1 for the schema) and one of its leaves, each of whose 144 cells leads to the next:
    # the leaf can be reached by 144 ** chain paths.
    data = bytearray(open(base, "rb").read())
    size = struct.unpack(">H", data[16:18])[0]
    pages = len(data) // size
    start = 100 if root == 1 else 0
    at = (root - 1) * size + start
    if root == 1:
        # The schema's one leaf moves to a page of its own after the chain; page 1 leads to it.
        count = struct.unpack(">H", data[103:105])[0]
        top = struct.unpack(">H", data[105:107])[0]
        leaf = bytearray(size)
        leaf[0:8] = data[100:108]
        leaf[8:8 + 2 * count] = data[108:108 + 2 * count]
        leaf[top:] = data[top:size]
        data[:size] = data[:100] + prefs_interior_page(size, pages + 1, 100, 100)[100:]
        tail, key = [leaf], 100
    else:
        first = struct.unpack(">H", data[at + 12:at + 14])[0]
        leaf_page = struct.unpack(">I", data[at + first:at + first + 4])[0]
        key = data[at + first + 4]
        data[at + first:at + first + 4] = struct.pack(">I", pages + 1)
        tail = []
    for n in range(chain):
        last = n + 1 == chain
        child = (pages + chain + 1 if root == 1 else leaf_page) if last else pages + 2 + n
        data += prefs_interior_page(size, child, key)
    for page in tail:
        data += page
    data[28:32] = struct.pack(">I", len(data) // size)
    return bytes(data)


# Preferences databases whose trees reach a page by more paths than a reading could ever follow: the
# globals' first leaf by 144 ** 6 paths (a salvage read it again for each path), and the schema's leaf
# by 130 * 144 ** 4 (SQLite reads the schema before it can check anything).
write("prefs/globals_leaf_by_144e6_paths.dat", prefs_paths("../../fuzz/corpus/prefs/valid.dat", 6, 6))
write("prefs/schema_leaf_by_130x144e4_paths.dat", prefs_paths("../../fuzz/corpus/prefs/valid.dat", 1, 4))
