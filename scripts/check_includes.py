#!/usr/bin/env python3
"""Include walls: fails when a C++ file includes a header it may not see.

    check_includes.py SOURCE_DIR MANIFEST

MANIFEST is the list of the build's targets that cmake/osprey_include_check.cmake writes. A
directory with targets is a library (or room, plug-in, test or benchmark directory); each
file belongs to the deepest such directory holding it. A file may include the headers of its
own directory and the public headers of the targets its directory's targets link, directly or
through their public dependencies, which is what the compiler would let it see (a target that
takes another's include directories without linking it depends on it). An engine room
may include, beyond the libraries the engine links, only the rooms it names in the declared
order at the top of engine/CMakeLists.txt, all below it; a room that names a room above it
fails here as well as at configure time. A file may include another directory's private
headers (src/) only from a test directory: tests reach into the code they test. Includes that
resolve to no file of the tree (system, third-party and generated headers) are not checked.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
ROOM = re.compile(r'^voltaic_room\((\w+)((?:\s+\w+)*)\)', re.M)
SOURCES = ('.h', '.hpp', '.cpp', '.cc', '.ipp', '.inc')


def read_manifest(path):
    targets = {}
    for line in open(path, encoding='utf-8'):
        name, kind, home, includes, links, interface = line.rstrip('\n').split('\t')
        split = lambda text: [x for x in text.split(';') if x]
        # A header-only (interface) library's own files see what it shows its users.
        own = split(interface) if kind == 'INTERFACE_LIBRARY' else split(links)
        targets[name] = dict(kind=kind, home=os.path.realpath(home),
                             includes=[os.path.realpath(d) for d in split(includes)],
                             links=own, interface=split(interface))
    return targets


def visible_targets(targets, name):
    """The targets whose public include directories the target's sources see."""
    seen = {name}
    todo = [d for d in targets[name]['links'] if d in targets]
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(e for e in targets[d]['interface'] if e in targets)
    return seen


def declared_rooms(source_dir):
    """The engine's rooms in their declared order, each with the rooms it names."""
    text = open(os.path.join(source_dir, 'engine', 'CMakeLists.txt'), encoding='utf-8').read()
    return [(m.group(1), m.group(2).split()) for m in ROOM.finditer(text)]


def main(source_dir, manifest):
    source_dir = os.path.realpath(source_dir)
    targets = read_manifest(manifest)
    homes = {}
    for name, t in targets.items():
        homes.setdefault(t['home'], set()).add(name)
    homes.pop(source_dir, None)  # the root only declares the build's interface targets
    providers = {}  # include directory -> targets that show it
    for name, t in targets.items():
        for d in t['includes']:
            providers.setdefault(d, set()).add(name)
    sees = {home: set().union(*(visible_targets(targets, n) for n in names))
            for home, names in homes.items()}

    engine = os.path.join(source_dir, 'engine')
    rank, named, problems = {}, {}, []
    for i, (room, deps) in enumerate(declared_rooms(source_dir)):
        rank[room], named[room] = i, set(deps)
        for dep in deps:
            if rank.get(dep, i) >= i:
                problems.append(f'engine/CMakeLists.txt: room {room} names {dep}, '
                                'which is not declared below it')

    def home_of(path):
        d = os.path.dirname(path)
        while d.startswith(source_dir):
            if d in homes:
                return d
            d = os.path.dirname(d)
        return None

    def room_of(home):
        rel = os.path.relpath(home, engine)
        return rel if rel in rank else None

    def is_test(home):
        return '/test' in home[len(source_dir):]

    found = {}

    def resolve(path, kind, text):
        """(file, providing targets); the targets are empty for a file next to the includer."""
        if kind == '"':
            local = os.path.realpath(os.path.join(os.path.dirname(path), text))
            if os.path.isfile(local):
                return local, set()
        if text not in found:
            # The deepest directory names the header's own library: the engine also shows
            # its rooms' directories.
            dirs = [d for d in providers if os.path.isfile(os.path.join(d, text))]
            best = max(dirs, key=len, default=None)
            found[text] = (None, set()) if best is None else (
                os.path.realpath(os.path.join(best, text)), providers[best])
        return found[text]

    scanned = 0
    for home in sorted(homes):
        room = room_of(home)
        for top, dirs, files in os.walk(home):
            dirs[:] = sorted(d for d in dirs if os.path.join(top, d) not in homes
                             and not d.startswith(('.', 'build')))
            for f in sorted(files):
                if not f.endswith(SOURCES):
                    continue
                path = os.path.join(top, f)
                rel = os.path.relpath(path, source_dir)
                scanned += 1
                for number, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header, shown_by = resolve(path, m.group(1), m.group(2))
                    if header is None:
                        continue
                    owner = home_of(header)
                    where = f'{rel}:{number}: {m.group(2)}'
                    if owner == home or owner is None:
                        continue
                    if not shown_by:
                        if not is_test(home):
                            problems.append(f'{where}: a private header of '
                                            f'{os.path.relpath(owner, source_dir)}')
                        continue
                    other = room_of(owner) if room is not None else None
                    if other is not None:
                        if other not in named[room]:
                            problems.append(f'{where}: room {other} lies above room {room}'
                                            if rank[other] > rank[room] else
                                            f'{where}: room {room} does not name room {other}')
                        continue
                    if not shown_by & sees[home]:
                        problems.append(f'{where}: {os.path.relpath(owner, source_dir)} is not '
                                        f'linked by {os.path.relpath(home, source_dir)}')
    for p in problems:
        print(p)
    print(f'{len(problems)} include(s) through a wall' if problems else
          f'include walls: {scanned} files of {len(homes)} directories, all clear')
    return 1 if problems else 0


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
