#!/usr/bin/python3
"""Makes the seed of the text_logo fuzz target: a tiny TrueType font of our
own (a few square-cut letters, one composite glyph, a kern pair), so that
the fuzzer starts from every table the renderer reads.
Needs Debian's python3-fonttools. Usage: make_font_seed.py OUT.ttf"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent


def box_glyph(*boxes):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in boxes:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.qCurveTo((x1 // 2 + x0 // 2, y1 + 60), (x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


order = [".notdef", "space", "H", "a", "hyphen", "En", "Ve"]
glyphs = {
    ".notdef": box_glyph((50, 0, 450, 700)),
    "space": TTGlyphPen(None).glyph(),
    "H": box_glyph((60, 0, 160, 700), (440, 0, 540, 700), (160, 300, 440, 400)),
    "a": box_glyph((60, 0, 400, 100), (300, 100, 400, 500), (60, 200, 160, 300)),
    "hyphen": box_glyph((50, 250, 300, 320)),
}
# Н (U+041D) is H by reference; В (U+0412) is H and "a" together.
en = TTGlyphPen(None).glyph()
en.numberOfContours = -1
en.components = [GlyphComponent()]
en.components[0].glyphName, en.components[0].x, en.components[0].y = "H", 0, 0
en.components[0].flags = 0x4
glyphs["En"] = en
ve = TTGlyphPen(None).glyph()
ve.numberOfContours = -1
ve.components = [GlyphComponent(), GlyphComponent()]
for c, (name, x) in zip(ve.components, [("H", 0), ("a", 300)]):
    c.glyphName, c.x, c.y, c.flags = name, x, 0, 0x4
glyphs["Ve"] = ve

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x20: "space", 0x48: "H", 0x61: "a", 0x2D: "hyphen", 0x41D: "En",
                      0x412: "Ve"})
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({name: (600 if name != "hyphen" else 350, 50) for name in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Emblemix Seed", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.font["kern"] = kern = __import__("fontTools.ttLib", fromlist=["newTable"]).newTable("kern")
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
sub = KernTable_format_0()
sub.version, sub.coverage, sub.format = 0, 1, 0
sub.kernTable = {("H", "a"): -40}
kern.version, kern.kernTables = 0, [sub]
fb.save(sys.argv[1])
