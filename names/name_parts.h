// The pieces known names are made of, for searches that put them together again: the folders,
// base names and extensions of the names list, and the words its names are spelt with.
#pragma once

#include <vector>

#include "name_list.h"

namespace brimvale {

// The distinct folders, base names and extensions of the names in `names`, each in the order
// of its first appearance. A name's folder is everything up to and including its last `/` or
// `\` (nothing for a name without one); its extension starts at the last dot of the rest, unless
// that dot is the rest's first byte (nothing for a name without one); its base name lies between.
// So "sounds/bgm_03.ogg" gives "sounds/", "bgm_03" and ".ogg", and every folder + base name +
// extension is a name the game could use. Empty lines give nothing; a name that ends in a
// separator gives its folder only. The empty folder and the empty extension count like any other.
struct NameParts {
    NameList folders;
    NameList baseNames;
    NameList extensions;
};
NameParts SplitNames(const std::vector<const NameList *> &names);

// The distinct words of the names in `names`, in the order of their first appearance: the runs
// of bytes between `/`, `\`, `_`, `-`, `.` and runs of digits. "textures\Stone_02-old.dds" gives
// "textures", "Stone", "old" and "dds". Case is kept: "Stone" and "stone" are two words.
NameList WordsOfNames(const std::vector<const NameList *> &names);

}  // namespace brimvale
