#!/usr/bin/env python3
"""Reads SMIL files with xml.etree and prints the presentation a reader of
SMIL makes of them, in the form of the engine's presentation dump:

    slides N
    region ID top T left L width W height H fit F      (map order)
    slide S visual V par dur D children 0              (in the order they play)
    media KIND src "SRC" region "R" id "I" begin B end E
    param "NAME" "VALUE"

The slides follow SMIL's timing model on the element tree. The body is a
sequence: its children play one after another, each beginning when the one
before it ends. A seq plays its children the same way, so a seq within a
sequence adds its steps to it. A par plays its children together, so
everything under a par (a nested par or seq, a medium) is shown for as long
as the par plays: one slide. A medium that is a step of a sequence is shown
alone: a slide of its own. Elements that are no time container (a, switch,
unknown ones) hold their children in their place. Nothing outside the body
plays. A medium holds no media: one written inside another is read as
following it.

The values are read as the engine's model states them: region edges and
sizes in percent ("px" gives 0 for an edge, 100 for a size; a bare number
is a percentage), times by the leftmost "<digits>ms", else "<digits>s"
times 1,000, else 0; a region that holds a region is replaced by it. A
slide's dur is its par's.
"""
import re
import sys
import xml.etree.ElementTree as ET

MAX = 0x7FFFFFFF
MEDIA = {"audio": 0, "video": 1, "text": 2, "img": 3, "animation": 4, "textstream": 5, "ref": 6}
KIND_NAMES = ["audio", "video", "text", "img", "animation", "textstream", "ref"]
FITS = {"hidden": 0, "fill": 1, "meet": 2, "scroll": 3, "slice": 4}
VISUAL = (MEDIA["video"], MEDIA["img"])


def number(digits):
    return min(int(digits), MAX) if digits else 0


def time_of(text):
    m = re.search(r"([0-9]+)ms", text)
    if m:
        return number(m.group(1))
    m = re.search(r"([0-9]+)s", text)
    if m:
        return min(number(m.group(1)) * 1000, MAX)
    return 0


def percent_of(text):
    m = re.search(r"([0-9]+)%", text)
    if m:
        return number(m.group(1))
    return number(re.match(r"[0-9]*", text).group(0))


def edge_of(text, pixels):
    return pixels if re.search(r"[0-9]+px", text) else percent_of(text)


def name_of(elem):
    return elem.tag.split("}", 1)[-1] if isinstance(elem.tag, str) else ""


def regions_of(root):
    regions = {}
    for elem in root.iter():
        if name_of(elem) != "region" or any(name_of(e) == "region" for e in elem.iter() if e is not elem):
            continue
        region = {"id": "", "top": 0, "left": 0, "width": 0, "height": 0, "fit": 0}
        for key, value in elem.attrib.items():
            if key == "id":
                region["id"] = value
            elif key in ("top", "left"):
                region[key] = edge_of(value, 0)
            elif key in ("width", "height"):
                region[key] = edge_of(value, 100)
            elif key == "fit":
                region["fit"] = FITS.get(value, 0)
        regions[region["id"]] = region
    return regions


def medium_of(elem):
    medium = {"kind": MEDIA[name_of(elem)], "src": "", "region": "", "id": "", "begin": 0, "end": 0, "params": {}}
    for key, value in elem.attrib.items():
        if key in ("src", "region", "id"):
            medium[key] = value
        elif key in ("begin", "end"):
            medium[key] = time_of(value)
    for param in elem:
        if name_of(param) != "param":
            continue
        name = ""
        for key, value in param.attrib.items():
            if key == "name":
                name = value
            elif key == "value":
                medium["params"][name] = value
    return medium


class Slide:
    def __init__(self, dur):
        self.dur, self.media, self.number, self.visual = dur, [], 0, 0


def shown_together(par):
    """Every medium under a par, in document order."""
    return [medium_of(e) for e in par.iter() if e is not par and name_of(e) in MEDIA]


def play_in_turn(container, slides):
    """The steps of a sequence, in the order they begin."""
    for child in container:
        name = name_of(child)
        if name == "par":
            slide = Slide(time_of(child.get("dur", "")))
            slide.media = shown_together(child)
            slides.append(slide)
            continue
        if name in MEDIA:
            slide = Slide(0)
            slide.media = [medium_of(child)]
            slides.append(slide)
        play_in_turn(child, slides)


def bodies(elem):
    """The outermost bodies; one inside another plays as a sequence in it."""
    if name_of(elem) == "body":
        yield elem
        return
    for child in elem:
        yield from bodies(child)


def read(path):
    root = ET.parse(path).getroot()
    slides = []
    for body in bodies(root):
        play_in_turn(body, slides)
    visual = 0
    for n, slide in enumerate(slides, 1):
        slide.number = n
        if any(m["kind"] in VISUAL for m in slide.media):
            visual += 1
            slide.visual = visual
    return regions_of(root), slides


def dump(path):
    regions, slides = read(path)
    out = ["slides %d" % len(slides)]
    for r in regions.values():
        out.append("region %s top %d left %d width %d height %d fit %d"
                   % (r["id"], r["top"], r["left"], r["width"], r["height"], r["fit"]))
    for s in slides:
        out.append("slide %d visual %d par dur %d children 0" % (s.number, s.visual, s.dur))
        for m in s.media:
            out.append('media %s src "%s" region "%s" id "%s" begin %d end %d'
                       % (KIND_NAMES[m["kind"]], m["src"], m["region"], m["id"], m["begin"], m["end"]))
            for k, v in m["params"].items():
                out.append('param "%s" "%s"' % (k, v))
    return "\n".join(out) + "\n"


def main():
    # Deeply nested documents are read by recursion.
    sys.setrecursionlimit(20000)
    # Several files: each dump follows a line "== PATH".
    if len(sys.argv) == 2:
        sys.stdout.write(dump(sys.argv[1]))
        return
    for path in sys.argv[1:]:
        sys.stdout.write("== %s\n%s" % (path, dump(path)))


if __name__ == "__main__":
    main()
