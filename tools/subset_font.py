#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The game's own face, built into the desktop program for a desktop without one that has its glyphs.

  subset_font.py text SOURCE_DIR TEXT_FILE      every character the game can show, written only when it changed
  subset_font.py face COLLECTION TEXT_FILE FACE the Noto Sans Mono CJK JP of the collection, cut down to that
                                                text, and its licence beside it

The same recipe as the page's face (scripts/web-build.sh): printable ASCII and every character
from U+00A0 up that the sources and forms hold.
"""
import glob
import os
import sys


def write_if_changed(path, data):
    # An unchanged file keeps its date, so that nothing after it is made again.
    try:
        with open(path, "rb") as old:
            if old.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path + ".new", "wb") as new:
        new.write(data)
    os.replace(path + ".new", path)


def game_text(source_dir):
    text = {chr(c) for c in range(0x20, 0x7F)}
    names = glob.glob(os.path.join(source_dir, "src/**/*.[ch]*"), recursive=True)
    names += glob.glob(os.path.join(source_dir, "res/*.ui"))
    for name in names:
        with open(name, encoding="utf-8") as f:
            text |= {c for c in f.read() if ord(c) >= 0xA0}
    return "".join(sorted(text))


def make_face(collection, text_file, face):
    from fontTools import subset
    from fontTools.ttLib import TTCollection

    faces = TTCollection(collection, lazy=True).fonts
    number = [f["name"].getDebugName(1) for f in faces].index("Noto Sans Mono CJK JP")
    subset.main([collection, f"--font-number={number}", f"--text-file={text_file}",
                 f"--output-file={face}.new", "--name-IDs=*", "--notdef-outline"])
    with open(face + ".new", "rb") as made:
        data = made.read()
    os.remove(face + ".new")
    write_if_changed(face, data)
    write_if_changed(os.path.join(os.path.dirname(face), "LICENSE-font.txt"), licence().encode("utf-8"))


def licence():
    """The SIL Open Font License, as Debian's copyright file of fonts-noto-cjk gives it."""
    lines = ["PendrixMono.otf is Noto Sans Mono CJK JP, cut down to the characters Pendrix shows.",
             "Copyright 2014-2021 Adobe (http://www.adobe.com/).", ""]
    with open("/usr/share/doc/fonts-noto-cjk/copyright", encoding="utf-8") as f:
        copyright_lines = f.read().split("\n")
    on = False
    for previous, line in zip([""] + copyright_lines, copyright_lines):
        if not on:
            on = previous == "" and line == "License: SIL-1.1"
        elif line.startswith(" "):
            lines.append("" if line == " ." else line[1:])
        else:
            break
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "text":
        write_if_changed(sys.argv[3], game_text(sys.argv[2]).encode("utf-8"))
    elif len(sys.argv) == 5 and sys.argv[1] == "face":
        make_face(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
