#!/bin/sh
# Opens every makefile installed under /usr (each copied with its folder
# into a scratch folder) as a project, with the file types and conversions
# of the tool configuration, saves it, reopens and saves it twice more, and
# checks that the project reopens, that the saves settle (the three saves
# are the same bytes) and that make -pnrR reads the saved makefile as it
# reads the user's (rules, recipes, pattern rules, vpath, variables).
# With --mutants N, also N mutants of the fuzz seeds and the fixtures
# (lines deleted, doubled, swapped, indented, continued, and lines of
# directives, recipes and annotations put in), made afresh from SEED
# (default: the time). Prints the counts: opened and settled, refused at
# open (what make or the project refuses), failed.
# Usage: roundtrip_makefiles.sh BUILD_DIR [--mutants N [--seed SEED]] [MAKEFILE...]
set -eu
build=${1:?usage: $0 BUILD_DIR [--mutants N [--seed SEED]] [MAKEFILE...]}
shift
mutants=0
seed=$(date +%s)
while [ $# -gt 0 ]; do
    case $1 in
    --mutants) mutants=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) break ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { # LIST FOLDERS: the round trip over the makefiles listed
    if [ "$2" = yes ]; then
        TARVEL_ROUNDTRIP_FOLDERS=1 TARVEL_ROUNDTRIP_LIST=$1 "$build/tests/pdb_tests" \
            --gtest_filter=PdbRoundTrip.SecondReopenAndSaveChangesNoByte --gtest_brief=1 || true
    else
        TARVEL_ROUNDTRIP_LIST=$1 "$build/tests/pdb_tests" \
            --gtest_filter=PdbRoundTrip.SecondReopenAndSaveChangesNoByte --gtest_brief=1 || true
    fi
}
if [ $# -gt 0 ]; then
    printf '%s\n' "$@" >"$work/installed"
else
    find /usr -type f \( -name Makefile -o -name makefile -o -name GNUmakefile -o -name '*.mk' \) \
        -size -300k 2>/dev/null | sort >"$work/installed"
fi
echo "== $(wc -l <"$work/installed") installed makefiles, each with its folder"
run "$work/installed" yes
[ "$mutants" -gt 0 ] || exit 0
mkdir "$work/mutants"
python3 - "$work/mutants" "$mutants" "$seed" "$here/fixtures" "$here/../fuzz/makefile" <<'EOF'
import os, random, sys
out, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
sources = []
for top in sys.argv[4:]:
    for root, _, names in os.walk(top):
        for n in sorted(names):
            if n.endswith(('.mak', '.mk')) or os.path.basename(root) in ('seeds', 'found'):
                sources.append(os.path.join(root, n))
sources.sort()
pieces = ['', '\t', '\t\t', ' ', '#', '# comment', 'ifeq ($(CC),cc)', 'ifdef X', 'ifndef X', '\tifdef X',
          'else', 'endif', '\tendif', 'define D', 'endef', 'X = 1', 'X := $(Y)', 'X += a \\', 'X ?= \\ ',
          'export X', 'unexport X', '$(info x)', '$(eval Z = 1)', 'include none.mk', '-include none.mk',
          'vpath %.c src', '%.o: %.c', '%.o: %.c\n\t$(CC) -c $^ -o $@', '.SUFFIXES:', '.c.o:\n\t$(CC) -c $<',
          '.PHONY: all', 'all:', 'all: ; @:', '&:', 'a b &: c', 'x: y\n\t@echo $@', '\t@echo $@', '\techo a\\',
          'b', 'PROJECT_DIR := /opt/x', 'DEPEND_INCLUDES = -Iz', 'IDE_BLIND_LIBS = -lz', '# %IdeComment:\tc',
          '# %IdeDesc:\td', '# %UniqueId:\t0x400001', '# %ObjectFilesLinking', '# DO NOT DELETE',
          '# %Folder', '# %TargetInfo t\tUniqueId=0x400002', 'S = lib$(N).a', 'N = 3', 'a: lib$(N).pc']
rng = random.Random(seed)
for k in range(count):
    path = rng.choice(sources)
    with open(path, 'rb') as f:
        lines = f.read().decode('latin-1').split('\n')
    for _ in range(rng.randint(1, 3)):
        op = rng.randrange(7)
        i = rng.randrange(len(lines) + 1)
        if op == 0 and lines:
            del lines[min(i, len(lines) - 1)]
        elif op == 1 and lines:
            j = min(i, len(lines) - 1)
            lines.insert(j, lines[j])
        elif op == 2 and len(lines) > 1:
            j = min(i, len(lines) - 2)
            lines[j], lines[j + 1] = lines[j + 1], lines[j]
        elif op == 3 and lines:
            j = min(i, len(lines) - 1)
            lines[j] = '\t' + lines[j] if not lines[j].startswith('\t') else lines[j][1:]
        elif op == 4 and lines:
            j = min(i, len(lines) - 1)
            lines[j] += rng.choice(['\\', ' \\', '\\ ', ' \\\\'])
        else:
            lines[i:i] = rng.choice(pieces).split('\n')
    name = '%04d-%s' % (k, os.path.basename(path))
    if not name.endswith(('.mak', '.mk')):
        name += '.mk'
    with open(os.path.join(out, name), 'wb') as f:
        f.write('\n'.join(lines).encode('latin-1'))
EOF
find "$work/mutants" -type f | sort >"$work/mutated"
echo "== $mutants mutants of the seeds and fixtures (seed $seed), each alone"
run "$work/mutated" no
