#!/usr/bin/env python3
"""Writes src/ui/rack/faceplates/FaceplateFaces.generated.cpp from the faceplate tables in
tools/data/faceplates/*.md.

    python3 tools/gen_faceplates.py            rewrite the generated file
    python3 tools/gen_faceplates.py --check    exit 1 if the committed file is out of date
    python3 tools/gen_faceplates.py --data DIR --out FILE   read other tables, write elsewhere

The tables are the artwork as the designers wrote it: one frame row per module type (title,
subtitle, panel, border, colours), the shared window layouts (strip and window rows per type),
the static tables of the live displays and, per type, its artwork rows in drawing order. Each row
is turned into plain JUCE drawing code; every module type 0..44 must have its frame. Rows whose
drawing needs a loop or a live value are drawn by functions written by hand (FaceplateHandArt.cpp,
FaceplateLiveDisplays.cpp); HAND_DRAWN below says which rows those are and the generated code
calls them in the row's place. Every other row that does not fit the grammar
is listed on stdout and in the generated file, and the run fails, so no row is silently lost.
"""

import argparse
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "tools" / "data" / "faceplates"
OUTPUT = ROOT / "src" / "ui" / "rack" / "faceplates" / "FaceplateFaces.generated.cpp"

NUM_TYPES = 45

# (type, element name) -> hand-drawn function; consecutive rows of one function call it once.
HAND_DRAWN = {
    (0, "Needle"): "drawTapeNeedle",
    (1, "Needle"): "drawCompressorNeedle",
    (2, "Scale ticks"): "drawFilterScaleTicks",
    (11, "Spring coils"): "drawSpringCoils",
    (12, "Algorithm LED i, i = 0 .. 3"): "drawWarpsAlgorithm",
    (12, "Algorithm name"): "drawWarpsAlgorithm",
    (14, "Scale ticks"): "drawShifterScaleTicks",
    (15, "Cell i, i = 0 .. 3, each followed by its text"): "drawDecimatorCells",
    (15, "Cell text i"): "drawDecimatorCells",
    (16, "Vents"): "drawEmptySlotVents",
    (19, "Glow"): "drawFlameTubes",
    (19, "Glass"): "drawFlameTubes",
    (19, "Filament"): "drawFlameTubes",
    (21, "Wave"): "drawDebriatusWave",
    (22, "Left reel"): "drawLubadhReels",
    (22, "Right reel"): "drawLubadhReels",
    (23, "Thread"): "drawBeadsOnThread",
    (23, "Beads, each followed by its highlight"): "drawBeadsOnThread",
    (23, "Highlights"): "drawBeadsOnThread",
    (26, "Light i, i = 0..7"): "drawOchdLights",
    (28, "Star i, i = 0..8"): "drawGalaxySpiral",
    (30, "Comb"): "drawRescombTeeth",
    (34, "Bar i, i = 0..15"): "drawVocoderBars",
    (35, "Chord line"): "drawChordDisplay",
    (35, "Mode line"): "drawChordDisplay",
    (35, "Voicing trace"): "drawChordDisplay",
    (35, "Voicing dots, each followed by its highlight"): "drawChordDisplay",
    (35, "Highlights"): "drawChordDisplay",
    (36, "Spoke k, k = 0..5, each followed by its grain"): "drawCrystalSpokes",
    (36, "Grain k"): "drawCrystalSpokes",
    (38, "Block i, i = 0..7"): "drawStutterBlocks",
    (39, "Layer j, j = 0..3"): "drawFreezeLayers",
    (43, "LED i, i = 0..6"): "drawPressorLadder",
    (43, "LED label i"): "drawPressorLadder",
    (44, "Bar (only when `enabled` and f > 0.01)"): "drawButterBar",
    (44, "Bar head (same condition)"): "drawButterBar",
}


class RowError(Exception):
    pass


# ---- text normalisation ------------------------------------------------------------------------

def normalise(text):
    """Typographic signs to their ASCII operators; backticks and doubled blanks go."""
    text = (text.replace("\u2212", "-").replace("\u00d7", "*").replace("\u00b7", "*")
            .replace("\u221a", "sqrt").replace("`", ""))
    return text.strip()


def split_top(text, sep):
    """Splits at `sep` outside parentheses."""
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif depth == 0 and text.startswith(sep, i):
            parts.append(text[start:i])
            start = i + len(sep)
            i += len(sep)
            continue
        i += 1
    parts.append(text[start:])
    return [p.strip() for p in parts]


def strip_outer(text):
    text = text.strip()
    if not (text.startswith("(") and text.endswith(")")):
        raise RowError(f"expected parentheses around '{text}'")
    depth = 0
    for i, ch in enumerate(text):
        depth += ch == "("
        depth -= ch == ")"
        if depth == 0 and i != len(text) - 1:
            raise RowError(f"expected one parenthesised group in '{text}'")
    return text[1:-1]


# ---- expressions -------------------------------------------------------------------------------

NAMES = {"x", "y", "w", "h", "cx"}
# Names a type's heading defines for its rows ("With a = x + 26 and s = w - 52"); set per face.
local_names = set()
TOKEN = re.compile(r"\s*(?:(\d+(?:\.\d+)?)|([A-Za-z_]\w*)|(.))")


def tokens(text):
    out = []
    pos = 0
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            break
        pos = m.end()
        if m.group(1):
            out.append(("num", m.group(1)))
        elif m.group(2):
            out.append(("name", m.group(2)))
        elif m.group(3).strip():
            out.append(("op", m.group(3)))
    return out


def float_literal(text):
    value = float(text)
    if value == int(value) and "." not in text:
        return f"{int(value)}.0f"
    return f"{text}f"


class Expr:
    """expr := term (('+'|'-') term)* ; term := factor ('*'? factor)* ;
    factor := number | name | '(' expr ')' | '-' factor. Juxtaposition multiplies (0.38 h)."""

    def __init__(self, text):
        self.source = text
        self.toks = tokens(normalise(text))
        self.i = 0

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else (None, None)

    def take(self):
        tok = self.peek()
        self.i += 1
        return tok

    def parse(self):
        if not self.toks:
            raise RowError("empty expression")
        out = self.expr()
        if self.i != len(self.toks):
            raise RowError(f"cannot read '{self.source}'")
        return out

    def expr(self):
        out = self.term()
        while self.peek() in (("op", "+"), ("op", "-")):
            op = self.take()[1]
            out += f" {op} " + self.term()
        return out

    def term(self):
        out = self.factor()
        while True:
            kind, value = self.peek()
            if (kind, value) == ("op", "*"):
                self.take()
                out += " * " + self.factor()
            elif kind in ("num", "name") or (kind, value) == ("op", "("):
                out += " * " + self.factor()
            else:
                return out

    def factor(self):
        kind, value = self.take()
        if kind == "num":
            return float_literal(value)
        if kind == "name":
            if value not in NAMES and value not in local_names:
                raise RowError(f"unknown name '{value}' in '{self.source}'")
            return value
        if (kind, value) == ("op", "("):
            inner = self.expr()
            if self.take() != ("op", ")"):
                raise RowError(f"unbalanced parentheses in '{self.source}'")
            return f"({inner})"
        if (kind, value) == ("op", "-"):
            return "-" + self.factor()
        raise RowError(f"cannot read '{self.source}'")


def expr(text):
    return Expr(text).parse()


def point(text):
    parts = split_top(strip_outer(text), ",")
    if len(parts) != 2:
        raise RowError(f"expected a point (x, y), got '{text}'")
    return expr(parts[0]), expr(parts[1])


def rect(text, named):
    text = text.strip()
    if text in named:
        return named[text]
    remark = re.fullmatch(r"[^()]*: (\(.*\))", normalise(text))  # "the window less 2 px: (...)"
    if remark:
        text = remark.group(1)
    parts = split_top(strip_outer(normalise(text)), ",")
    if len(parts) != 3:
        raise RowError(f"expected a rectangle (left, top, width x height), got '{text}'")
    size = split_top(parts[2], "*")
    if len(size) != 2:
        raise RowError(f"expected width x height in '{text}'")
    return f"juce::Rectangle<float>({expr(parts[0])}, {expr(parts[1])}, {expr(size[0])}, {expr(size[1])})"


def rect_list(text, named):
    if text.strip() in named:
        return [named[text.strip()]]
    return [rect(p, named) for part in split_top(normalise(text), ";") for p in split_top(part, ",")]


def leading_group(text):
    """The first parenthesised group of `text`, whatever follows it (a remark)."""
    text = text.strip()
    if not text.startswith("("):
        raise RowError(f"expected parentheses at the start of '{text}'")
    depth = 0
    for i, ch in enumerate(text):
        depth += ch == "("
        depth -= ch == ")"
        if depth == 0:
            return text[: i + 1]
    raise RowError(f"unbalanced parentheses in '{text}'")


def centre_of(position):
    """'centred on (x, y)' or 'centre (x, y)', a remark after the point allowed."""
    m = re.fullmatch(r"(?:centred on|centre) (\(.*)", normalise(position))
    if not m:
        raise RowError(f"expected 'centred on (x, y)' or 'centre (x, y)', got '{position}'")
    return point(leading_group(m.group(1)))


def integer_box(text):
    """((int)(a), (int)(b), W x H) -> the four arguments of an integer text box."""
    parts = split_top(strip_outer(normalise(text)), ",")
    if len(parts) != 3:
        raise RowError(f"expected an integer box ((int)(left), (int)(top), width x height), got '{text}'")
    coords = []
    for part in parts[:2]:
        m = re.fullmatch(r"\(int\)\s*(\(.*\))", part)
        coords.append(f"static_cast<int>({expr(strip_outer(m.group(1)))})" if m else f"static_cast<int>({expr(part)})")
    size = split_top(parts[2], "*")
    if len(size) != 2 or not all(re.fullmatch(r"\d+", v) for v in size):
        raise RowError(f"an integer box takes a whole width and height, got '{text}'")
    return coords + size


def point_chain(text):
    return [point(p) for p in split_top(normalise(text), "->")]


# ---- colours and fonts ---------------------------------------------------------------------------

HEX = r"0x[0-9a-fA-F]{8}"


def colour(text):
    text = normalise(text)
    text = re.sub(r"\s*\((?![^()]*\bat\b)[^()]*\)\s*$", "", text)  # trailing remark in parentheses
    m = re.fullmatch(rf"({HEX})(?: at alpha ([\d.]+))?", text)
    if m:
        base = f"juce::Colour({m.group(1).lower()}u)"
        return base + (f".withAlpha({float_literal(m.group(2))})" if m.group(2) else "")
    m = re.fullmatch(rf"({HEX}) at alpha ([\d.]+) / ([\d.]+)", text)
    if m:  # first the alpha when enabled, then when not
        base = f"juce::Colour({m.group(1).lower()}u)"
        return (f"{base}.withAlpha(f.enabled ? {float_literal(m.group(2))} : {float_literal(m.group(3))})")
    m = re.fullmatch(rf"({HEX}) at alpha ([\d.]+) when enabled, at alpha ([\d.]+) when not", text)
    if m:
        base = f"juce::Colour({m.group(1).lower()}u)"
        return (f"{base}.withAlpha(f.enabled ? {float_literal(m.group(2))} : {float_literal(m.group(3))})")
    m = re.fullmatch(r"(.+?) when enabled, (.+?) when not", text)
    if m:
        return f"(f.enabled ? {colour(m.group(1))} : {colour(m.group(2))})"
    raise RowError(f"cannot read the colour '{text}'")


def gradient(text):
    """A fill that is a gradient, as the C++ of a juce::ColourGradient, or None."""
    t = normalise(text)
    m = re.fullmatch(rf"radial: ({HEX}) at the centre (\(.*?\)), ({HEX}) at (\(.*\))", t)
    if m:
        (x1, y1), (x2, y2) = point(m.group(2)), point(m.group(4))
        return (f"juce::ColourGradient(juce::Colour({m.group(1).lower()}u), {x1}, {y1}, "
                f"juce::Colour({m.group(3).lower()}u), {x2}, {y2}, true)")
    m = re.fullmatch(rf"linear ({HEX}) \(at (\(.*?\))\) -> ({HEX}) \(at (\(.*?\))\)", t)
    if m:
        (x1, y1), (x2, y2) = point(m.group(2)), point(m.group(4))
        return (f"juce::ColourGradient(juce::Colour({m.group(1).lower()}u), {x1}, {y1}, "
                f"juce::Colour({m.group(3).lower()}u), {x2}, {y2}, false)")
    return None


STYLES = {"plain": "juce::Font::plain", "bold": "juce::Font::bold", "italic": "juce::Font::italic"}
JUSTIFICATIONS = {"centredLeft": "juce::Justification::centredLeft", "centred": "juce::Justification::centred",
                  "centredTop": "juce::Justification::centredTop",
                  "centredRight": "juce::Justification::centredRight"}


def font_and_text(text):
    m = re.fullmatch(r'(plain|bold|italic) ([\d.]+), (".*")(?:\s+\([^"]*\))?', normalise(text))
    if not m:
        raise RowError(f"cannot read the font and text '{text}'")
    return f"juce::Font({float_literal(m.group(2))}, {STYLES[m.group(1)]})", m.group(3)


# ---- shapes ---------------------------------------------------------------------------------------

COUNTS = {"two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7, "eight": 8}


def paint_fill(fill_text, lines):
    grad = gradient(fill_text)
    if grad:
        lines.append(f"g.setGradientFill({grad});")
    else:
        lines.append(f"g.setColour({colour(fill_text)});")


def path_code(position):
    """Path building code for '->' chains, 'start P; quadratic curve to Q with control point C'
    sequences and '; then a new stroke' breaks."""
    code = ["juce::Path p;"]
    for stroke in re.split(r";\s*then a new stroke\s*", normalise(position)):
        if stroke.startswith("from ") and "quadratic curve" in stroke:
            steps = re.split(r",?\s*then\s+", stroke[len("from "):])
            first = leading_group(steps[0])
            x, y = point(first)
            code.append(f"p.startNewSubPath({x}, {y});")
            steps[0] = steps[0][len(first):].strip()
            for step in steps:
                m = re.fullmatch(r"a quadratic curve with control (\(.*?\)) to (\(.*?\))", step)
                if not m:
                    raise RowError(f"cannot read the path step '{step}'")
                (qx, qy), (ex, ey) = point(m.group(1)), point(m.group(2))
                code.append(f"p.quadraticTo({qx}, {qy}, {ex}, {ey});")
        elif stroke.startswith("start "):
            steps = split_top(stroke, ";")
            x, y = point(steps[0][len("start "):])
            code.append(f"p.startNewSubPath({x}, {y});")
            for step in steps[1:]:
                m = re.fullmatch(r"quadratic curve to (\(.*?\)) with control point (\(.*?\))", step)
                if not m:
                    raise RowError(f"cannot read the path step '{step}'")
                (ex, ey), (qx, qy) = point(m.group(1)), point(m.group(2))
                code.append(f"p.quadraticTo({qx}, {qy}, {ex}, {ey});")
        else:
            closes = re.search(r"\s*->\s*back to the start$", stroke)
            if closes:
                stroke = stroke[: closes.start()]
            pts = point_chain(stroke)
            if len(pts) < 2:
                raise RowError(f"a path needs two points: '{stroke}'")
            code.append(f"p.startNewSubPath({pts[0][0]}, {pts[0][1]});")
            code += [f"p.lineTo({px}, {py});" for px, py in pts[1:]]
            if closes:
                code.append("p.closeSubPath();")
    return code


def counted(word, items, shape):
    """Checks a count written as a word ('three rings') against the boxes or lines listed."""
    if word is None:
        if len(items) != 1:
            raise RowError(f"'{shape}' takes one position, got {len(items)}")
    elif COUNTS.get(word) != len(items):
        raise RowError(f"'{shape}' lists {len(items)} positions")
    return items


def stroked_path(code, fill, draw):
    lines = ["{"] + ["    " + c for c in code]
    inner = []
    paint_fill(fill, inner)
    lines += ["    " + c for c in inner]
    lines.append("    " + draw)
    lines.append("}")
    return lines


def shape_code(shape, position, fill, font_text, named):
    shape = normalise(shape)
    lines = []
    m = re.fullmatch(r"rounded rectangle, r ([\d.]+)", shape)
    if m:
        r = rect(position, named)
        paint_fill(fill, lines)
        lines.append(f"g.fillRoundedRectangle({r}, {float_literal(m.group(1))});")
        return lines
    if shape == "rectangle":
        r = rect(position, named)
        paint_fill(fill, lines)
        lines.append(f"g.fillRect({r});")
        return lines
    m = re.fullmatch(r"(?:disc|(\w+) discs)", shape)
    if m:
        boxes = counted(m.group(1), rect_list(position, named), shape)
        paint_fill(fill, lines)
        lines += [f"g.fillEllipse({b});" for b in boxes]
        return lines
    m = re.fullmatch(r"disc, diameter ([\d.]+)", shape)
    if m:
        px, py = centre_of(position)
        d = float_literal(m.group(1))
        paint_fill(fill, lines)
        lines.append(f"g.fillEllipse(juce::Rectangle<float>({d}, {d}).withCentre({{{px}, {py}}}));")
        return lines
    m = re.fullmatch(r"(?:ring|(\w+) rings), t ([\d.]+)(?:, concentric on \(.*\))?", shape)
    if m:
        boxes = counted(m.group(1), rect_list(position, named), shape)
        paint_fill(fill, lines)
        lines += [f"g.drawEllipse({b}, {float_literal(m.group(2))});" for b in boxes]
        return lines
    m = re.fullmatch(r"(?:ring|(\w+) rings), t ([\d.]+), centred (\(.*\))", shape)
    if m:
        px, py = point(m.group(3))
        sizes = re.fullmatch(r"boxes (.*)", normalise(position))
        if not sizes:
            raise RowError(f"rings centred on a point take 'boxes W x H, ...', got '{position}'")
        boxes = []
        for size in split_top(sizes.group(1), ","):
            wh = split_top(size, "*")
            if len(wh) != 2:
                raise RowError(f"expected W x H, got '{size}'")
            boxes.append(f"juce::Rectangle<float>({expr(wh[0])}, {expr(wh[1])}).withCentre({{{px}, {py}}})")
        counted(m.group(1), boxes, shape)
        paint_fill(fill, lines)
        lines += [f"g.drawEllipse({b}, {float_literal(m.group(2))});" for b in boxes]
        return lines
    m = re.fullmatch(r"outline, r ([\d.]+), t ([\d.]+)", shape)
    if m:
        r = rect(position, named)
        paint_fill(fill, lines)
        lines.append(f"g.drawRoundedRectangle({r}, {float_literal(m.group(1))}, {float_literal(m.group(2))});")
        return lines
    if shape == "filled closed path":
        code = path_code(position)
        if code[-1] != "p.closeSubPath();":
            code.append("p.closeSubPath();")
        return stroked_path(code, fill, "g.fillPath(p);")
    m = re.fullmatch(r"(open |closed )?path(?: of two strokes)?, stroked t ([\d.]+)", shape)
    if m:
        code = path_code(position)
        if m.group(1) == "closed " and code[-1] != "p.closeSubPath();":
            code.append("p.closeSubPath();")
        return stroked_path(code, fill, f"g.strokePath(p, juce::PathStrokeType({float_literal(m.group(2))}));")
    m = re.fullmatch(r"(?:line|(\w+) lines), t ([\d.]+)", shape)
    if m:
        segments = []
        for part in split_top(normalise(position), ";"):
            pts = point_chain(re.sub(r"^from (.*) to (.*)$", r"\1 -> \2", part))
            if len(pts) != 2:
                raise RowError(f"a line takes two points: '{part}'")
            segments.append(pts)
        counted(m.group(1), segments, shape)
        paint_fill(fill, lines)
        lines += [f"g.drawLine({a[0]}, {a[1]}, {b[0]}, {b[1]}, {float_literal(m.group(2))});" for a, b in segments]
        return lines
    m = (re.fullmatch(r"float text box, (\w+)(?:, ellipsis on)?", shape)
         or re.fullmatch(r"text(?: in [\w ]+)? \(float box\), (\w+)(?:, ellipsis on)?", shape))
    if m:
        if m.group(1) not in JUSTIFICATIONS:
            raise RowError(f"unknown justification '{m.group(1)}'")
        r = rect(position, named)
        font, text = font_and_text(font_text)
        paint_fill(fill, lines)
        lines.append(f"g.setFont({font});")
        lines.append(f"g.drawText({text}, {r}, {JUSTIFICATIONS[m.group(1)]}, true);")
        return lines
    m = re.fullmatch(r"integer text box, (\w+)(?:, ellipsis on)?", shape)
    if m:
        if m.group(1) not in JUSTIFICATIONS:
            raise RowError(f"unknown justification '{m.group(1)}'")
        left, top, width, height = integer_box(position)
        font, text = font_and_text(font_text)
        paint_fill(fill, lines)
        lines.append(f"g.setFont({font});")
        lines.append(f"g.drawText({text}, {left}, {top}, {width}, {height}, {JUSTIFICATIONS[m.group(1)]}, true);")
        return lines
    raise RowError(f"unknown shape '{shape}'")


# ---- reading the tables ---------------------------------------------------------------------------

def cells(line):
    """The cells of a table row; a pipe written \\| belongs to its cell's text."""
    parts = re.split(r"(?<!\\)\|", line.strip())
    return [c.strip().replace("\\|", "|") for c in parts[1:-1]]


def parse_frame(row):
    """One row of the frame table -> the C++ initialiser of a FaceplateFrame."""
    t = row
    out = {}
    m = re.fullmatch(r'(".*") \(([\d.]+), W (\d+)\)', t[1])
    if m:
        out["title"], out["titleHeight"], out["titleWidth"] = m.group(1), float_literal(m.group(2)), m.group(3)
    elif t[1].startswith("none"):
        out["title"], out["titleHeight"], out["titleWidth"] = "nullptr", "0.0f", "0"
    else:
        raise RowError(f"cannot read the title '{t[1]}'")
    m = re.fullmatch(r'(".*") \((plain|bold|italic), W (\d+)\)', t[2])
    if m:
        out["subtitle"], out["subtitleStyle"], out["subtitleWidth"] = m.group(1), STYLES[m.group(2)], m.group(3)
    elif t[2].startswith("none"):
        out["subtitle"], out["subtitleStyle"], out["subtitleWidth"] = "nullptr", "juce::Font::plain", "0"
    else:
        raise RowError(f"cannot read the subtitle '{t[2]}'")
    m = re.fullmatch(rf"({HEX}) -> ({HEX})", t[3])
    if m:
        out["panel"] = f"true, {m.group(1).lower()}u, {m.group(2).lower()}u"
    elif re.fullmatch(r"two bands .*", t[3]):
        out["panel"] = "false, 0u, 0u"
    else:
        raise RowError(f"cannot read the panel '{t[3]}'")
    b = normalise(t[4])
    if b == "none":
        out["border"] = "false, 0u, 1.0f, 0.0f, 0.0f, 4.0f"
    else:
        m = re.fullmatch(rf"({HEX})(?: at alpha ([\d.]+))?, ([\d.]+)(?:, inset ([\d.]+), r ([\d.]+))?", b)
        if not m:
            raise RowError(f"cannot read the border '{t[4]}'")
        alpha = float_literal(m.group(2)) if m.group(2) else "1.0f"
        inset = float_literal(m.group(4)) if m.group(4) else "0.0f"
        radius = float_literal(m.group(5)) if m.group(5) else "4.0f"
        out["border"] = f"true, {m.group(1).lower()}u, {alpha}, {float_literal(m.group(3))}, {inset}, {radius}"
    m = re.fullmatch(rf"({HEX}) / ({HEX})", t[5])
    if m:
        out["titleColours"] = f"{m.group(1).lower()}u, {m.group(2).lower()}u"
    elif t[5] == "" and out["title"] == "nullptr":
        out["titleColours"] = "0u, 0u"
    else:
        raise RowError(f"cannot read the title colours '{t[5]}'")
    m = re.fullmatch(rf"({HEX}) / ({HEX})", t[6])
    if m:
        out["labels"] = f"true, {m.group(1).lower()}u, {m.group(2).lower()}u"
    elif t[6] == "no knob labels":
        out["labels"] = "false, 0u, 0u"
    else:
        raise RowError(f"cannot read the label colours '{t[6]}'")
    return (f"{{{out['title']}, {out['titleHeight']}, {out['titleWidth']}, {out['subtitle']}, "
            f"{out['subtitleStyle']}, {out['subtitleWidth']}, {out['panel']}, {out['border']}, "
            f"{out['titleColours']}, {out['labels']}}}")


class Tables:
    def __init__(self):
        self.frames = {}   # type -> (initialiser, raw line)
        self.faces = {}    # type -> [element rows], window layout rows first
        self.named = {}    # type -> {name: rectangle code} ("m", "the track", "the window")
        self.scalars = {}  # type -> {name: expression code} ("a", "s")
        self.statics = []  # C++ definitions of the static tables
        self.problems = []


def heading_names(tables, number, text):
    """Rectangles and values a type's heading names for its rows."""
    named = tables.named.setdefault(number, {})
    scalars = tables.scalars.setdefault(number, {})
    box = r"(\((?:[^()]|\([^()]*\))*\))"
    for name, value in re.findall(rf"\b([a-z]) = {box}", text):
        try:
            named[name] = rect(value, {})
        except RowError:
            pass
    for name, value in re.findall(rf"\bthe (\w+) {box}", text):
        try:
            named[f"the {name}"] = rect(value, {})
        except RowError:
            pass
    for name, value in re.findall(r"\b([a-z]) = ([^():;,]+?)(?= and |[:;,]|$)", text):
        try:
            scalars[name] = expr(value)
        except RowError:
            pass


def layout_rows(header, row, where, line):
    """A type's row of a window layout table -> its strip, window and outline as artwork rows,
    and the window's rectangle."""
    values = dict(zip(header, row))
    out = []
    strip = values.get("Strip (box, colour)")
    if strip is not None:
        box = leading_group(strip)
        out.append({"Element": "Strip", "Shape": "rectangle", "Position rule": box,
                    "Colour": strip[len(box):].lstrip(", ")})
    window = values.get("Window (box, r, t)", "")
    m = re.fullmatch(r"(\(.*\)), r ([\d.]+), t ([\d.]+)", normalise(window))
    if not m:
        raise RowError(f"cannot read the window '{window}'")
    outline_header = next((h for h in header if h.startswith("Window outline")), "")
    alpha = re.search(r"at alpha ([\d.]+)", outline_header)
    if not alpha:
        raise RowError(f"the outline column names no alpha: '{outline_header}'")
    out.append({"Element": "Window", "Shape": f"rounded rectangle, r {m.group(2)}", "Position rule": m.group(1),
                "Colour": values["Window fill"]})
    out.append({"Element": "Window outline", "Shape": f"outline, r {m.group(2)}, t {m.group(3)}",
                "Position rule": m.group(1), "Colour": f"{values[outline_header]} at alpha {alpha.group(1)}"})
    return [dict(r, where=where, line=line) for r in out], rect(m.group(1), {})


def split_values(text):
    """Splits a list of values at commas outside braces and quotes."""
    parts, depth, quoted, start = [], 0, False, 0
    for i, ch in enumerate(text):
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch == "{":
            depth += 1
        elif not quoted and ch == "}":
            depth -= 1
        elif not quoted and depth == 0 and ch == ",":
            parts.append(text[start:i].strip())
            start = i + 1
    parts.append(text[start:].strip())
    return parts


def static_table(row):
    """One row of a static table -> the C++ definition of the constant array."""
    name = normalise(row[0])
    if not re.fullmatch(r"[A-Za-z_]\w*", name):
        raise RowError(f"cannot read the table name '{row[0]}'")
    kind = normalise(row[1])
    values = split_values(re.sub(r"\s*\([^()\"]*\)\s*$", "", normalise(row[2])))  # a unit remark
    m = re.fullmatch(r"const char\*, (\d+)", kind)
    if m:
        if not all(re.fullmatch(r'"[^"]*"', v) for v in values):
            raise RowError(f"{name}: every value must be a quoted text")
        element, size, items = "const char* const", f"[{m.group(1)}]", values
    elif (m := re.fullmatch(r"colou?r, (\d+)", kind)):
        if not all(re.fullmatch(HEX, v) for v in values):
            raise RowError(f"{name}: every value must be a colour 0xAARRGGBB")
        element, size, items = "const std::uint32_t", f"[{m.group(1)}]", [v.lower() + "u" for v in values]
    elif (m := re.fullmatch(r"(\d+) \* (\d+) floats(?:, .*)?", kind)):
        rows, columns = int(m.group(1)), int(m.group(2))
        items = []
        for v in values:
            inner = re.fullmatch(r"\{(.*)\}", v)
            numbers = split_values(inner.group(1)) if inner else []
            if len(numbers) != columns or not all(re.fullmatch(r"-?\d+(?:\.\d+)?", n) for n in numbers):
                raise RowError(f"{name}: expected {columns} numbers in braces, got '{v}'")
            items.append("{" + ", ".join(float_literal(n) for n in numbers) + "}")
        if len(items) != rows:
            raise RowError(f"{name}: {len(items)} rows listed for {rows}")
        element, size = "const float", f"[{rows}][{columns}]"
    elif re.fullmatch(r"float(?:, .*)?", kind):
        if not all(re.fullmatch(r"-?\d+(?:\.\d+)?", v) for v in values):
            raise RowError(f"{name}: every value must be a number")
        element, size, items = "const float", f"[{len(values)}]", [float_literal(v) for v in values]
    else:
        raise RowError(f"unknown element type '{row[1]}'")
    count = re.search(r"(?:, |^)(\d+)$", kind)
    if count and size.startswith("[") and size.count("[") == 1 and int(count.group(1)) != len(items):
        raise RowError(f"{name}: {len(items)} values listed for {count.group(1)}")
    return f"{element} {name}{size} = {{{', '.join(items)}}};"


def read_tables(folder):
    tables = Tables()
    for path in sorted(folder.glob("*.md")):
        current = None
        header = None
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            where = f"{path.name}:{number}"
            heading = re.match(r"\*\*Type (\d+), [^*]+\*\*(.*)", line)
            if heading:
                current = int(heading.group(1))
                tables.faces.setdefault(current, [])
                heading_names(tables, current, heading.group(2))
                header = None
                continue
            if not line.startswith("|"):
                if not line.strip():
                    header = None
                continue
            row = cells(line)
            if header is None:
                header = row
                if row[0] in ("Type", "Table"):
                    current = None
                continue
            if set("".join(row)) <= set("-: "):
                continue
            try:
                if header[0] == "Table":
                    tables.statics.append(static_table(row))
                    continue
                if header[0] == "Type" and "Window fill" in header:
                    rows, window = layout_rows(header, row, where, line)
                    t = int(row[0])
                    tables.faces[t] = rows + tables.faces.get(t, [])
                    tables.named.setdefault(t, {})["the window"] = window
                    continue
                if header[0] == "Type":
                    tables.frames[int(row[0])] = (parse_frame(row), line)
                    continue
            except (RowError, ValueError) as e:
                tables.problems.append(f"{where}: {header[0].lower()} {row[0]}: {e}\n    {line}")
                continue
            if current is None or header[0] != "Element":
                tables.problems.append(f"{where}: a table row outside any type's artwork\n    {line}")
                continue
            row += [""] * (len(header) - len(row))
            tables.faces[current].append(dict(zip(header, row), where=where, line=line))
    return tables


def face_code(type_number, rows, named, scalars, problems):
    local_names.clear()
    local_names.update(scalars)
    body = [f"const float {name} = {value};" for name, value in scalars.items()]
    used_hand = set()
    titles_drawn = False
    last_hand = None
    colours = {}
    previous_position = None
    for row in rows:
        element = row["Element"]
        same = re.fullmatch(r"as (.+)", normalise(row.get("Colour", "")))
        if same and same.group(1) in colours:
            row = dict(row, Colour=colours[same.group(1)])
        colours[element] = row.get("Colour", "")
        if normalise(row.get("Position rule", "")) in ("same", "same box") and previous_position:
            row = dict(row, **{"Position rule": previous_position})
        previous_position = row.get("Position rule", "")
        key = (type_number, element)
        if key in HAND_DRAWN:
            fn = HAND_DRAWN[key]
            used_hand.add(key)
            if fn != last_hand:
                body.append(f"// {element}")
                body.append(f"{fn}(f);")
            last_hand = fn
            continue
        last_hand = None
        if element == "Title, subtitle":
            body.append("drawTitleAndSubtitle(f);")
            titles_drawn = True
            continue
        try:
            code = shape_code(row["Shape"], row["Position rule"], row["Colour"], row.get("Font / text", ""),
                              named)
        except RowError as e:
            problems.append(f"{row['where']}: type {type_number}, '{element}': {e}\n    {row['line']}")
            body.append(f"// not drawn, its row could not be read: {element}")
            continue
        body.append(f"// {element}")
        body += code
    if not titles_drawn:
        body.append("drawTitleAndSubtitle(f);")
    return body, used_hand


HEADER = """\
// generated by tools/gen_faceplates.py from tools/data/faceplates/*.md: do not edit by hand.
// Rerun the generator after changing the tables; the build checks that this file is up to date.
// clang-format off
"""


def generate(folder):
    tables = read_tables(folder)
    frames, faces, problems = tables.frames, tables.faces, tables.problems
    out = [HEADER]
    out.append('#include "ui/rack/faceplates/FaceplateFaces.h"\n')
    out.append("namespace VynUI::faceplates\n{\n")
    if tables.statics:
        out += tables.statics
        out.append("")
    out.append("const FaceplateFrame* frameForType(int type) noexcept\n{")
    out.append("    static constexpr FaceplateFrame frames[] = {")
    built = sorted(frames)
    index = {}
    for n, t in enumerate(built):
        index[t] = n
        out.append(f"        {frames[t][0]}, // {t}")
    out.append("    };")
    out.append("    switch (type)\n    {")
    for t in built:
        out.append(f"    case {t}: return &frames[{index[t]}];")
    out.append("    default: return nullptr;\n    }\n}")
    out.append("")

    all_used = set()
    painters = {}
    for t in built:
        body, used = face_code(t, faces.get(t, []), tables.named.get(t, {}), tables.scalars.get(t, {}), problems)
        all_used |= used
        painters[t] = f"paintFace{t}"
        out.append(f"static void paintFace{t}(const FaceContext& f)\n{{")
        out.append("    [[maybe_unused]] auto& g = f.g;")
        out.append("    [[maybe_unused]] const float x = f.x, y = f.y, w = f.w, h = f.h, cx = f.cx;")
        out.append("    drawPanelAndBorder(f);")
        out += ["    " + b for b in body]
        out.append("}\n")
    for t in faces:
        if t not in frames:
            problems.append(f"type {t} has artwork rows but no frame row")
    missing = [str(t) for t in range(NUM_TYPES) if t not in frames]
    if missing:
        problems.append(f"no frame row for the module types {', '.join(missing)}")
    for key in HAND_DRAWN:
        if key[0] in frames and key not in all_used:
            problems.append(f"type {key[0]}: the hand-drawn row '{key[1]}' is not in the tables")

    out.append("FacePainter painterForType(int type) noexcept\n{\n    switch (type)\n    {")
    for t in built:
        out.append(f"    case {t}: return &{painters[t]};")
    out.append("    default: return nullptr;\n    }\n}\n")
    out.append("} // namespace VynUI::faceplates\n")
    if problems:
        listing = ["// Rows the generator could not read (listed here and on stdout; the run failed):"]
        listing += ["//   " + p.replace("\n", "\n//   ") for p in problems]
        out.insert(1, "\n".join(listing) + "\n")
    return "\n".join(out), problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--data", type=Path, default=DATA)
    parser.add_argument("--out", type=Path, default=OUTPUT)
    args = parser.parse_args()
    text, problems = generate(args.data)
    for p in problems:
        print(f"unreadable: {p}")
    if args.check:
        current = args.out.read_text(encoding="utf-8") if args.out.exists() else None
        if current != text:
            print(f"{args.out} is out of date: run tools/gen_faceplates.py")
            return 1
        return 1 if problems else 0
    args.out.parent.mkdir(parents=True, exist_ok=True)
    if not args.out.exists() or args.out.read_text(encoding="utf-8") != text:
        args.out.write_text(text, encoding="utf-8")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
