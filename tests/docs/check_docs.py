#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The docs name what the tree has: every path, test binary, function and check they name exists,
and the game's rules stated in prose (README, man page, metainfo, package description, the zips'
READMEs) match the constants the game plays by. Run by CTest as docs_names; prints each miss."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
DOCS = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))
CODE_DIRS = ["src", "tests", "bench", "tools", "scripts", "res", "cmake"]
CODE_SUFFIXES = {".cpp", ".h", ".py", ".sh", ".js", ".cmake", ".txt", ".html", ".ui", ".xml", ".webmanifest"}
# A section that sketches code not yet written names things that do not exist, on purpose.
EXAMPLE_SECTIONS = ("Adding a feature",)
PATH_ROOTS = ("src/", "tests/", "scripts/", "res/", "bench/", "tools/", "docs/", "cmake/", ".ci/")
# Names of Qt's, Windows', Wine's and the browsers' that the docs explain; everything else in
# backquotes that reads as a code name must be the project's own.
OTHERS = {
    "WM_QUERYENDSESSION", "WM_SYSTIMER", "WM_NCHITTEST", "KeymapNotify", "GetKeyState", "QueryPerformanceCounter",
    "timeSetEvent", "timeKillEvent", "updateViaCache", "skipWaiting", "DurableStoragePermissionContext",
    "ImportantSitesUtil", "PersistentStoragePermissionPrompt", "NetworkStorageManager",
    "ResourceLoadStatisticsStore", "DeferRendererTasksAfterInput", "CompileLazy", "QCommonStyle", "drawControl",
    "putImageData", "QuotaExceededError",
}


def code_words():
    words = set()
    for d in CODE_DIRS + [".ci"]:
        for f in (ROOT / d).rglob("*"):
            if f.is_file() and (f.suffix in CODE_SUFFIXES or f.name in ("run", "CMakeLists.txt")):
                words.update(re.findall(r"[A-Za-z_]\w*", f.read_text(encoding="utf-8", errors="replace")))
    return words


def doc_text(path):
    """The doc's text without its example sections."""
    out, skipping = [], False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            skipping = any(s in line for s in EXAMPLE_SECTIONS)
        out.append("" if skipping else line)
    return out


def path_exists(name):
    name = name.rstrip("/.,:;)")
    if not pathlib.PurePath(name).suffix and any((ROOT / (name + s)).exists() for s in (".cpp", ".py", ".sh")):
        return True  # a program by the name of its source
    if "<" in name or "…" in name or "..." in name:
        return True
    # src/platform/record/IniFile.{h,cpp}
    m = re.match(r"(.*)\{([^}]*)\}(.*)", name)
    if m:
        return all(path_exists(m.group(1) + alt + m.group(3)) for alt in m.group(2).split(","))
    if any(c in name for c in "*?["):
        return any(ROOT.glob(name))
    return (ROOT / name).exists()


def check_names(words, misses):
    tests = {p.stem for p in (ROOT / "tests").rglob("tst_*.cpp")}
    for doc in DOCS:
        rel = doc.relative_to(ROOT)
        for number, line in enumerate(doc_text(doc), 1):
            where = f"{rel}:{number}"
            # Paths of the tree: in backquotes and in command lines, from the top of the tree;
            # in links, from the doc.
            named = re.findall(r"`([^`\s]+)`", line)
            named += re.findall(r"(?:^|\s)((?:src|tests|scripts|res|bench|tools|docs|cmake|\.ci)/[\w./{},*-]+)", line)
            for c in named:
                c = c[2:] if c.startswith("./") else c
                if c.startswith(PATH_ROOTS) and not path_exists(c):
                    misses.append(f"{where}: names {c}, which is not in the tree")
            for c in re.findall(r"\]\(([^)#\s]+)", line):
                if not re.match(r"\w+:", c) and not (doc.parent / c).exists():
                    misses.append(f"{where}: links to {c}, which is not in the tree")
            # Test binaries.
            for t in re.findall(r"\b(tst_\w+)\b", line):
                if t not in tests:
                    misses.append(f"{where}: names the test {t}, which has no tests/**/{t}.cpp")
            # Functions, checks, messages' keys and other code names in backquotes: a name with
            # an inner capital or an underscore is a code name, and the code must have it.
            for quoted in re.findall(r"`([^`]+)`", line):
                if quoted.startswith("-"):
                    continue  # a compiler's or a tool's option
                for name in re.findall(r"\b[A-Za-z_]\w*\b", quoted):
                    if name in OTHERS:
                        continue
                    if (re.search(r"[a-z][A-Z]", name) or "_" in name.strip("_")) and name not in words:
                        misses.append(f"{where}: names {name}, which no source, test or script has")
            # A function named after its test binary in a command line: tst_x functionName[:row].
            for binary, function in re.findall(r"\b(tst_\w+)\s+([a-z]\w+)", line):
                if function not in words:
                    misses.append(f"{where}: runs {binary} {function}, which the test does not have")
            # A check of the page named on web-check's command line.
            m = re.search(r"scripts/web-check\.sh((?:\s+[^\s#]+)*)", line)
            if m:
                args = m.group(1).split()
                skip = False
                for a in args:
                    if skip:
                        skip = False
                    elif a == "--engine":
                        skip = True
                    elif not a.startswith("-") and re.fullmatch(r"[a-z_]+", a) and a not in words:
                        misses.append(f"{where}: web-check has no check {a}")


def constant(name):
    text = (ROOT / "src" / "Unit_Variable.h").read_text(encoding="utf-8")
    return int(re.search(rf"constexpr \w+ {name} = (\d+);", text).group(1))


NUMBER_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"]


def as_number(word):
    word = word.lower()
    return NUMBER_WORDS.index(word) if word in NUMBER_WORDS else int(word) if word.isdigit() else None


def check_rules(misses):
    ui = (ROOT / "res" / "Fom_Sub.ui").read_text(encoding="utf-8")
    bets = [int(t) for t in re.findall(r'<property name="tag">\s*<number>(\d+)</number>', ui)]
    rules = [
        (r"at most (\w+) in a row", constant("MaxDoubleUps"), "MaxDoubleUps"),
        (r"[Rr]each (\d+) coins", constant("ClearCoins"), "ClearCoins"),
        (r"swap (\w+) times", constant("SwapsPerShuffle"), "SwapsPerShuffle"),
        (r"Bet (\d+) to \d+ coins", min(bets), "the smallest bet button's tag"),
        (r"Bet \d+ to (\d+) coins", max(bets), "the largest bet button's tag"),
    ]
    prose = DOCS + [ROOT / p for p in ("res/pendrix.6", "res/io.github.pendrix.Pendrix.metainfo.xml",
                                        "cmake/DebianPackage.cmake", "res/windows/README.txt",
                                        "res/web/README.txt")]
    for path in prose:
        # Lines joined, so that a phrase broken over two lines (or two CMake strings) is read whole.
        text = re.sub(r'"\s*\n\s*"', " ", path.read_text(encoding="utf-8"))
        text = re.sub(r"\s+", " ", text)
        for pattern, value, source in rules:
            for said in re.findall(pattern, text):
                if as_number(said) != value:
                    misses.append(f"{path.relative_to(ROOT)}: says \"{said}\" where {source} is {value}")


def main():
    misses = []
    check_names(code_words(), misses)
    check_rules(misses)
    for miss in misses:
        print(miss)
    print(f"docs: {len(misses)} names or rules that do not match the tree")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
