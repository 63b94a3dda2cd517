"""Merges the subset files of each font face into one file.

Called by build-assets.mjs with a JSON list of {"output": path, "inputs": [paths]}; a face whose
output is newer than all its inputs is left alone. Qt keeps one file per family and face, so the
subsets must become one file before they are embedded.
"""
import json
import os
import sys

try:
    from fontTools.merge import Merger
except ImportError:
    sys.exit("fontTools is missing: install Debian's fonttools package")


def stamp_text(output, inputs):
    # The merged file's own time is part of the stamp, so a file written over by anything else is redone.
    names = "\n".join(os.path.basename(path) for path in inputs)
    return "%s\n%d" % (names, os.stat(output).st_mtime_ns)


def is_current(output, inputs):
    # The stamp names the subsets the file was merged from: a file built from other inputs is redone.
    stamp = output + ".subsets"
    if not os.path.exists(output) or not os.path.exists(stamp):
        return False
    with open(stamp, encoding="utf-8") as stamp_file:
        if stamp_file.read() != stamp_text(output, inputs):
            return False
    built = os.path.getmtime(output)
    return all(os.path.getmtime(path) <= built for path in inputs)


def main():
    with open(sys.argv[1], encoding="utf-8") as jobs_file:
        jobs = json.load(jobs_file)
    for job in jobs:
        output, inputs = job["output"], job["inputs"]
        if is_current(output, inputs):
            continue
        font = Merger().merge(inputs)
        font.flavor = "woff"
        os.makedirs(os.path.dirname(output), exist_ok=True)
        temporary = output + ".tmp"
        font.save(temporary)
        os.replace(temporary, output)
        with open(output + ".subsets", "w", encoding="utf-8") as stamp_file:
            stamp_file.write(stamp_text(output, inputs))


if __name__ == "__main__":
    main()
