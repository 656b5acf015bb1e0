// The usage and the help of each command, as printed.
#include "arguments.h"

#include <string>

#include "version.h"

namespace brimvale::cli {

// Holds the help that vfsunpack prints and picks the text that fits a command. kUsage is the
// general text; the fragments after it are paragraphs that several commands share, and each
// command's own help joins them with its particulars. CommandHelp adds the line for bug reports
// and returns the whole text, or kUsage for a value that has no help of its own. CommandUsage
// takes that result and keeps its synopsis. The std::string constants are built in the order they
// stand, so one that another joins must be defined above it.
const char *const kUsage =
    "Usage: vfsunpack hash TEXT...\n"
    "       vfsunpack list ARCHIVE... [GLOB...] [--names FILE]... [--json] [--unknown]\n"
    "                      [--verbose] [--sort name|size|offset] [--human] [--ignore-case]\n"
    "       vfsunpack extract ARCHIVE [--names FILE]... [--out DIR] [--quiet] [--only GLOB]...\n"
    "                                 [--jobs N] [--verbose] [--ignore-case] [--keep-going]\n"
    "                                 [--dry-run]\n"
    "       vfsunpack unknown ARCHIVE... [--names FILE]... [--json]\n"
    "       vfsunpack match ARCHIVE... [--names FILE]... [--from FILE|-] [--variants] [--json]\n"
    "                       [--max-chance X] [--add-to FILE] [CANDIDATE...]\n"
    "       vfsunpack guess ARCHIVE... --template T [--words FILE]... [--words-from-names]\n"
    "                       [--names FILE]... [--variants] [--json] [--max-chance X]\n"
    "                       [--part K/N] [--skip N] [--add-to FILE] [--jobs N]\n"
    "       vfsunpack recombine ARCHIVE... [--names FILE]... [--variants] [--json]\n"
    "                           [--max-chance X] [--part K/N] [--skip N] [--add-to FILE]\n"
    "                           [--jobs N]\n"
    "       vfsunpack scan ARCHIVE... [--names FILE]... [--min-length N] [--json] [--variants]\n"
    "                      [--add-to FILE]\n"
    "       vfsunpack pack DIR ARCHIVE [--like OLD.vfs] [--keep-missing] [--names FILE]...\n"
    "                      [--separator /|\\] [--force] [--quiet] [--verbose] [--dry-run]\n"
    "       vfsunpack cat ARCHIVE NAME... [--names FILE]... [--ignore-case]\n"
    "       vfsunpack info ARCHIVE... [--names FILE]... [--json]\n"
    "       vfsunpack help [COMMAND]\n"
    "\n"
    "  hash       print the name hash of each TEXT as 8 hexadecimal digits\n"
    "  list       print each entry of ARCHIVE: name, offset and size, tab-separated\n"
    "  extract    write every entry of ARCHIVE into a folder beside it\n"
    "  unknown    print the entries whose name is unknown, and how many are named\n"
    "  match      print the candidates that name an unknown entry\n"
    "  guess      try every name a template makes\n"
    "  recombine  try every known folder with every known base name and extension\n"
    "  scan       look for names inside the entries' own bytes\n"
    "  pack       build ARCHIVE from the files below DIR, the inverse of extract\n"
    "  cat        print the bytes of the entries NAME names, nothing written to disk\n"
    "  info       tell what ARCHIVE holds and how its table lays the data out\n"
    "  help       print this text, or the help of COMMAND\n"
    "\n"
    "  -n, --names FILE\n"
    "                the list of known file names; - reads it from standard input;\n"
    "                given more than once, the lists are read in order. Without it:\n"
    "                Projects/FileNames.list beside the program, then the lists that\n"
    "                $VFSUNPACK_NAMES names, else ~/.local/share/brimvale-vfs-unpacker/\n"
    "                names.list when it exists (see ENVIRONMENT in man vfsunpack)\n"
    "  --json        list as one JSON array of {name, hash, offset, size}\n"
    "  -o, --out DIR extract below DIR instead of the folder beside the archive\n"
    "  -j, --jobs N  extract, guess, recombine: work on N threads\n"
    "  -q, --quiet   no progress display\n"
    "  -v, --verbose extract, pack: each path as it is written; list: the kind of\n"
    "                file and whether the name is known, too\n"
    "  --add-to FILE append each find to the names list FILE\n"
    "  --like OLD    pack: keep OLD's magic and table order\n"
    "  --force       pack: replace an existing ARCHIVE\n"
    "  -h, --help    this text; vfsunpack COMMAND --help, or vfsunpack help COMMAND,\n"
    "                explains COMMAND\n"
    "  -V, --version the program's version\n"
    "\n"
    "Report bugs to: " BRIMVALE_BUG_ADDRESS "\n";

namespace {

// Joined into each command help except that of hash, which reads no names. It holds %APPDATA%, so
// a help text must be printed as plain text or through "%s": used as a printf format, its percent
// signs would be read as conversions. kUsage has a shorter wording of the same option, which must
// be changed along with this one.
const char *const kNamesOption =
    "  -n, --names FILE\n"
    "                the list of known file names, one a line; - reads it from\n"
    "                standard input. Given more than once, the lists are read in\n"
    "                order, and for a hash a line of an earlier list wins. Without\n"
    "                it: Projects/FileNames.list beside the program, then your own\n"
    "                lists: those $VFSUNPACK_NAMES names (separated by :, on Windows\n"
    "                by ;), else brimvale-vfs-unpacker/names.list in $XDG_DATA_HOME\n"
    "                (~/.local/share; %APPDATA% on Windows) when it exists\n";

// Shared by list, extract and cat, the commands that take globs. Unlike the other shared fragments
// this is a std::string, built at run time, so it has to stay above kListHelp, the first constant
// that joins it.
const std::string kIgnoreCaseOption =
    "  --ignore-case the patterns fit names whatever the case of the letters A-Z (as\n"
    "                they always do on Windows, whose file systems ignore case)\n";

// For match, guess and recombine. It is a paragraph and not an option, so the helps that join it
// add a "\n" after it to get the blank line before the options.
const char *const kSeveralArchives =
    "Several archives are searched at once, in one pass over the candidates: a find\n"
    "is a name for an unknown entry of any of them.\n";

// For match, guess and recombine. scan spells out its own --json text, because its finds also
// carry the entry, the place and the encoding they were found in.
const char *const kJsonFinds =
    "  --json        one JSON array of the finds instead: {name, hash, method, ...};\n"
    "                with several archives, \"archives\" names those that hold the entry\n";

// In guess and recombine, RunTemplateSearch hands X to TellChance before it opens the --add-to
// list or starts a thread. By the rule in kChanceText, 11,881,376 candidates (five letters a to z)
// against 1,000 unknown hashes give 11,881,376 * 1,000 / 2^32, about 2.8 finds by chance, which is
// more than an X of 2 allows.
const char *const kMaxChanceOption =
    "  --max-chance X\n"
    "                refuse to start when more than X finds are expected by chance\n";

// Shared by match, guess, recombine and scan. In guess and recombine, a find that cannot be added
// ends the run: GuessRun keeps the exception and stops the dealer, and RunTemplateSearch throws it
// again once the report is finished and the --skip to resume with is told.
const char *const kAddToOption =
    "  --add-to FILE append each find that the names list FILE does not hold yet to it,\n"
    "                once, as a whole line; FILE is made when it is missing. The finds\n"
    "                are still printed\n";

// RunRange takes the share first and then skips inside it. Of 8,000,000 candidates, --part 2/4
// takes those from 2,000,000 up to 4,000,000, and --skip 1,000,000 starts at 3,000,000. If the run
// stops with all below 3,065,536 done, TellResume tells --skip 1,065,536: it counts from the start
// of the share, so the new number replaces the old one and is not added to it. Both options are
// refused when the template makes more candidates than 64 bits can count, and so is a skip beyond
// the share.
const char *const kShareOptions =
    "  --part K/N    try only the K-th of N shares of the candidates, so that N runs\n"
    "                (on N machines, say) make the whole search between them\n"
    "  --skip N      leave out the first N candidates (of the share): a stopped run\n"
    "                tells the --skip that resumes it\n";

// What guess and recombine tell before they start, and what a stop tells.
const char *const kChanceText =
    "The number of candidates and the finds expected by chance are told on standard\n"
    "error before the start: a 32-bit hash matches a text that is no name of the game\n"
    "once in 2^32 tries per unknown hash, so a long search makes finds of its own.\n"
    "Progress shows on a terminal. Ctrl-C stops; what was found stays printed, and the\n"
    "run tells how far it got as the --skip that resumes it.\n";

// For guess and recombine; extract words its own --jobs, since its threads share out folders and
// not candidates. Without the option RunTemplateSearch asks the library for the number of cores
// and takes at least 1, because hardware_concurrency may return 0 when it cannot tell.
const char *const kThreadsOption =
    "  -j, --jobs N  try the candidates on N threads (default: as many as the machine\n"
    "                has cores)\n";

// Shared by match, guess, recombine and scan. The estimate of chance finds in guess and recombine
// reckons with up to 6 forms of each candidate (kMostForms in guess_command.cpp), and CountText
// prints that 6 as well, so a form added here has to be counted there too.
const char *const kVariantsOption =
    "  --variants    also try each candidate with / and \\ swapped, in lower case and\n"
    "                in upper case\n";

// Sets the layout the other helps follow: the synopsis, a blank line, the description, the options
// if there are any, and examples where they help. The first blank line must come right after the
// synopsis, because CommandUsage cuts there. Each synopsis also stands in kUsage, so a new option
// has to be written in both places.
const std::string kHashHelp =
    "Usage: vfsunpack hash TEXT...\n"
    "\n"
    "Prints the name hash of each TEXT, one a line, as 8 upper-case hexadecimal digits:\n"
    "the hash an archive's table holds for a file of that name. The hash library beside\n"
    "the program computes it; nothing is folded, so case and separators count.\n"
    "\n"
    "  vfsunpack hash textures/a.dds\n";

const std::string kListHelp = std::string(
    "Usage: vfsunpack list ARCHIVE... [GLOB...] [--names FILE]... [--json] [--unknown]\n"
    "                      [--verbose] [--sort name|size|offset] [--human] [--ignore-case]\n"
    "\n"
    "Prints one line per entry, in table order: its name, its offset as 8 hexadecimal\n"
    "digits and its size in bytes, separated by tabs. An entry whose hash no listed name\n"
    "has is shown as __Unknown/ and its hash. With several archives, one after the\n"
    "other, each line starts with its archive and a tab. The operands after the first\n"
    "ARCHIVE that end in .vfs are archives too, up to the first that does not: that one\n"
    "and those after it are GLOBs, and only the entries whose name fits one of them\n"
    "are listed (the rules of extract --only).\n"
    "\n") + kNamesOption +
    "  --json        one JSON array of {name, hash, offset, size} instead, with\n"
    "                \"archive\" too when there are several\n"
    "  --unknown     only the entries whose name is unknown\n"
    "  -v, --verbose two more columns: the kind of file its first bytes suggest (as\n"
    "                unknown tells it) and known or unknown; with --json, \"type\" and\n"
    "                \"known\"\n"
    "  --sort ORDER  list each archive's entries by name (byte by byte), size or\n"
    "                offset, from the least, instead of in table order\n"
    "  --human       sizes in B, KiB, MiB, GiB (\"887 MiB\"); --json keeps bytes\n" + kIgnoreCaseOption +
    "\n"
    "  vfsunpack list data.vfs 'textures/**.dds' --sort size --human\n";

// The fullest account of globs stands here under --only; list and cat point to it, so a change to
// the matching rules is told in this text. Fragments end in a newline, so the literal after one
// can start a new option line at once.
const std::string kExtractHelp = std::string(
    "Usage: vfsunpack extract ARCHIVE [--names FILE]... [--out DIR] [--quiet] [--only GLOB]...\n"
    "                         [--jobs N] [--verbose] [--ignore-case] [--keep-going]\n"
    "                         [--dry-run]\n"
    "\n"
    "Writes every entry into a folder beside the archive (data.vfs gives data/), named\n"
    "from the names list, and ends with one summary line.\n"
    "\n") + kNamesOption +
    "  -o, --out DIR write below DIR instead\n"
    "  -q, --quiet   no progress display on a terminal\n"
    "  -v, --verbose print each entry's path below the folder, on standard output, as\n"
    "                it is written\n"
    "  --only GLOB   only the entries whose name, as list shows it, fits GLOB; may be\n"
    "                given more than once. * stands for any text within a folder, ? for\n"
    "                one character, ** for any text across folders; / and \\ both\n"
    "                separate folders. A GLOB that fits no entry is told, and the run\n"
    "                ends with status 1 after writing what the others fit\n" + kIgnoreCaseOption +
    "  -j, --jobs N  write with N threads, each in a folder of its own (default: as\n"
    "                many as the machine has cores); 1 writes one entry at a time,\n"
    "                for a slow disk\n"
    "  --keep-going  an entry that fails is told and passed over, and the run goes on\n"
    "                (one entry at a time); the summary counts the failures, and the\n"
    "                run ends with status 1 when there are any\n"
    "  --dry-run     print what the run would do with each entry, write PATH, replace\n"
    "                PATH or refuse PATH: WHY, and the summary; nothing is touched.\n"
    "                Status 1 when an entry would be refused\n"
    "\n"
    "  vfsunpack extract data.vfs --only '__Unknown/*'     only the unknown entries\n"
    "  vfsunpack extract data.vfs --only 'textures/**.dds'\n";

// Coverage goes by distinct hashes and not by table lines: of five entries, two of which share a
// hash, four are counted. The per-entry lines go to standard output and the coverage to standard
// error, so that a pipe gets the entries alone.
const std::string kUnknownHelp = std::string(
    "Usage: vfsunpack unknown ARCHIVE... [--names FILE]... [--json]\n"
    "\n"
    "Prints one line per entry whose name is unknown, in table order: its hash as 8\n"
    "hexadecimal digits, its offset, its size and the kind of file its first bytes\n"
    "suggest (DDS, PNG, JPEG, OGG, WAV, XML, TEXT, ...; ? when none fits), separated by\n"
    "tabs. Then, on standard error, how much of the archive is named:\n"
    "\n"
    "  N of M entries named (P%), K unknown hashes\n"
    "\n"
    "Entries that share a hash count once. With several archives each line starts\n"
    "with its archive and a tab, and the coverage is told for each archive, then for\n"
    "all of them (\"all archives: ...\"), a hash in two archives counted once.\n"
    "\n") + kNamesOption +
    "  --json        one JSON array of {name, hash, offset, size, type} instead, with\n"
    "                \"archive\" too when there are several\n";

// Has the same operand rule as list, except that what follows the archives is candidates and not
// globs; the two texts should change together. --part, --skip and --jobs are left out, as they
// belong to the template search that guess and recombine run.
const std::string kMatchHelp = std::string(
    "Usage: vfsunpack match ARCHIVE... [--names FILE]... [--from FILE|-] [--variants] [--json]\n"
    "                       [--max-chance X] [--add-to FILE] [CANDIDATE...]\n"
    "\n"
    "Hashes every candidate and prints, once, each one whose hash is that of an entry\n"
    "with no name yet: a line ready to append to the names list. A candidate whose\n"
    "hash is that of an entry named otherwise is a collision; it is told on standard\n"
    "error and never printed as a find. The operands after the first ARCHIVE that end\n"
    "in .vfs are archives too, up to the first that does not: that one and those after\n"
    "it are candidates.\n"
    "\n"
    "When the candidates can be counted ahead (those of a pipe cannot), their number\n"
    "and the finds expected by chance are told on standard error first.\n"
    "\n") + kSeveralArchives + "\n" + kNamesOption +
    "  --from FILE   candidates from FILE, one a line, as in the names list; - reads\n"
    "                them from standard input\n" + kVariantsOption + kJsonFinds + kMaxChanceOption + kAddToOption +
    "\n"
    "  strings -n 6 game.exe | vfsunpack match data.vfs --from - >> names.list\n";

// Counts multiply: 'textures/{words}_{a..d}.dds' with a list of 500 words makes 500 * 4 = 2,000
// candidates. The numbering of the lists follows RunGuess, which puts the words of the known names
// in front of the --words files; with --words-from-names the first file therefore moves from
// {words} to {words2}.
const std::string kGuessHelp = std::string(
    "Usage: vfsunpack guess ARCHIVE... --template T [--words FILE]... [--words-from-names]\n"
    "                       [--names FILE]... [--variants] [--json] [--max-chance X]\n"
    "                       [--part K/N] [--skip N] [--add-to FILE] [--jobs N]\n"
    "\n"
    "Makes candidates from the template T and matches them as match does, on every\n"
    "processor core. In T:\n"
    "\n"
    "  {words}       each line of the first --words file; {words2} the second, ...\n"
    "  {0..99}       each number from 0 to 99\n"
    "  {000..999}    the same with leading zeros, as wide as the wider bound\n"
    "  {a..z}        each character from a to z\n"
    "  {{ and }}     a brace\n"
    "\n"
    "Several placeholders multiply, the last one changing fastest.\n"
    "\n") + kChanceText + "\n" + kSeveralArchives + "\n" + kNamesOption +
    "  --template T  the template\n"
    "  --words FILE  a word list, one word a line; - reads it from standard input\n"
    "  --words-from-names\n"
    "                {words} is every word of the known names (the parts between / \\\n"
    "                _ - . and digits), each once; the --words files follow it as\n"
    "                {words2}, ...\n" +
    kVariantsOption + kJsonFinds + kMaxChanceOption + kShareOptions + kAddToOption + kThreadsOption +
    "\n"
    "  vfsunpack guess data.vfs --template 'sounds/bgm_{00..99}.ogg'\n"
    "  vfsunpack guess data.vfs --template 'textures/{words}_{a..d}.dds' --words words.txt\n"
    "  vfsunpack guess *.vfs --template 'sounds/{words}_{00..99}.ogg' --words-from-names\n"
    "  vfsunpack guess data.vfs --template '{a..z}{a..z}{a..z}{a..z}{a..z}.lua' --part 3/8\n";

// The two names in the text give 2 folders, 2 base names and 2 extensions, so 2 * 2 * 2 = 8
// candidates, two of which are the known names themselves. RunRecombine runs the same search as
// guess, with a fixed template of three lists, hence the shared paragraphs. A --skip told by a
// stopped run fits only while the names lists are unchanged, since another name can shift the
// numbering of the candidates.
const std::string kRecombineHelp = std::string(
    "Usage: vfsunpack recombine ARCHIVE... [--names FILE]... [--variants] [--json]\n"
    "                           [--max-chance X] [--part K/N] [--skip N] [--add-to FILE]\n"
    "                           [--jobs N]\n"
    "\n"
    "Tries every folder of the known names with every base name and every extension of\n"
    "them: sounds/bgm_03.ogg and ui/title.png give sounds/title.png, ui/bgm_03.ogg, ...\n"
    "A name's folder runs up to its last / or \\, its extension from the last dot after\n"
    "that. The names are those of every --names list, so that the finds of earlier runs\n"
    "take part when their list is given too. Finds are printed as guess prints them.\n"
    "\n") + kChanceText + "\n" + kSeveralArchives + "\n" + kNamesOption + kVariantsOption + kJsonFinds +
    kMaxChanceOption + kShareOptions + kAddToOption + kThreadsOption +
    "\n"
    "  vfsunpack recombine data.vfs --names names.list --names finds.list --add-to finds.list\n";

// By the rule told here, a run "load ui/a.dds" is tried whole, as ui/a.dds and as a.dds. A find
// comes with the entry it was found in, so the example cuts out the first column before it appends
// to a names list. The shared text on chance finds is left out, as these candidates come from the
// archives and not from a template.
const std::string kScanHelp = std::string(
    "Usage: vfsunpack scan ARCHIVE... [--names FILE]... [--min-length N] [--json] [--variants]\n"
    "                      [--add-to FILE]\n"
    "\n"
    "Reads every entry's bytes once, in the order of their offsets, and takes out the\n"
    "runs of printable characters, 8-bit and UTF-16LE, that could be names. Each run is\n"
    "tried, and so is each part of it that starts after a separator (/ \\ :) or a blank\n"
    "and ends at a blank or at its end. Quotes, <, >, |, *, ?, =, commas, semicolons and\n"
    "brackets end a run. Each name found for an entry with no name yet is printed once,\n"
    "with the entry it was found in: NAME<tab>ENTRY (NAME<tab>ARCHIVE<tab>ENTRY with\n"
    "several archives). These finds come from the archives' own bytes.\n"
    "\n") + kNamesOption +
    "  --min-length N  shortest run tried (default 5)\n"
    "  --json        one JSON array of {name, hash, method: \"scan\", entry, at,\n"
    "                encoding} instead\n" +
    kVariantsOption + kAddToOption +
    "\n"
    "  vfsunpack scan data.vfs | cut -f1 >> names.list\n";

const std::string kPackHelp = std::string(
    "Usage: vfsunpack pack DIR ARCHIVE [--like OLD.vfs] [--keep-missing] [--names FILE]...\n"
    "                      [--separator /|\\] [--force] [--quiet] [--verbose] [--dry-run]\n"
    "\n"
    "Writes ARCHIVE from the files below DIR, the inverse of extract: each regular file\n"
    "becomes one entry, and extracting ARCHIVE gives the tree back. An entry's hash is\n"
    "  - for __Unknown/XXXXXXXX, the hash XXXXXXXX;\n"
    "  - otherwise that of the names list's line that extract writes to the file's path,\n"
    "    so that the name's spelling, case and separators come back;\n"
    "  - otherwise that of the path itself, which is told on standard error.\n"
    "The data follows the table with no gaps. The archive is written beside ARCHIVE\n"
    "as a file with no name (where the file system offers it) and takes its place\n"
    "only when complete: on any failure, or Ctrl-C, an existing ARCHIVE stays as it\n"
    "was, and a replaced one keeps its mode, owner and group. ARCHIVE inside DIR,\n"
    "symbolic links, special files, names that extract would not give back (with a\n"
    "backslash or a line break), two files with one hash and a tree too large for\n"
    "32-bit offsets are refused before anything is written. Ends with one summary\n"
    "line.\n"
    "\n") + kNamesOption +
    "  --like OLD    keep OLD's magic and table order: each of its entries takes the\n"
    "                file that extracting OLD wrote for it; other files follow in path\n"
    "                order; entries with no file are told and left out\n"
    "  --keep-missing\n"
    "                with --like: keep OLD's entries that have no file, with their\n"
    "                old bytes\n"
    "  --separator S / (default) or \\ between the folders of a path hashed as it\n"
    "                stands\n"
    "  --force       replace an existing ARCHIVE (never OLD itself)\n"
    "  -q, --quiet   no progress display on a terminal\n"
    "  -v, --verbose print the path of each entry's file (or of the old entry whose\n"
    "                bytes are kept) in table order, on standard output, as the table\n"
    "                is written\n"
    "  --dry-run     make every check, print each file's path as --verbose does and the\n"
    "                summary, and write nothing\n"
    "\n"
    "  vfsunpack extract data.vfs\n"
    "  vfsunpack pack data data-new.vfs --like data.vfs\n";

// Names an unknown entry as list shows it, with __Unknown/ and the hash, so what list prints can
// be given back as NAME. The glob rules are those told in kExtractHelp.
const std::string kCatHelp = std::string(
    "Usage: vfsunpack cat ARCHIVE NAME... [--names FILE]... [--ignore-case]\n"
    "\n"
    "Writes the bytes of the entries on standard output, one after the other in table\n"
    "order, as tar -O does; nothing is written to disk. A NAME takes the entry whose\n"
    "name, as list shows it, is NAME (__Unknown/ and the hash for an unknown one), or\n"
    "every entry that NAME fits as a glob (the rules of extract --only). Each NAME must\n"
    "take an entry: one that takes none is told, and nothing is written.\n"
    "\n") + kNamesOption + kIgnoreCaseOption +
    "\n"
    "  vfsunpack cat data.vfs scripts/main.lua | less\n"
    "  vfsunpack cat data.vfs __Unknown/0F11350D > unknown.bin\n";

// The JSON keys stand in the same order as the facts in the paragraph above them, from the magic
// to the known hashes. Keep the two in step when a figure is added, since the prose is what
// explains the keys.
const std::string kInfoHelp = std::string(
    "Usage: vfsunpack info ARCHIVE... [--names FILE]... [--json]\n"
    "\n"
    "Tells, for each archive: its magic, its number of entries (and the header's, when\n"
    "the file ends inside the table), its size, the entries' data bytes added up, the\n"
    "bytes after the table that no entry covers, the entries that share their span\n"
    "with another, that overlap another in part, that run past the end of the file or\n"
    "start inside the header or the table, the hashes that more than one entry has,\n"
    "and how many of the distinct hashes the names list names.\n"
    "\n") + kNamesOption +
    "  --json        one JSON array of objects instead, one per archive: {archive,\n"
    "                magic, entries, header_entries, file_size, data_bytes,\n"
    "                uncovered_bytes, sharing_entries, overlapping_entries,\n"
    "                past_end_entries, in_table_entries, repeated_hashes, hashes,\n"
    "                known_hashes}, in bytes and counts\n"
    "\n"
    "  vfsunpack info *.vfs\n";

}  // namespace

// Names no command, so it stays right when commands are added or renamed.
const char *const kShortUsage = "Usage: vfsunpack COMMAND [ARGUMENT]...\n";

// Returns the synopsis of the command called `name`, with its last newline, taken from the full
// help so that the two cannot differ. The comparison is exact, so case counts. A name that matches
// none of the commands below gives an empty string, which the caller has to allow for.
std::string CommandUsage(const std::string &name)
{
    // These are the eleven commands with a case in CommandHelp. A new command has to be added here
    // as well, or its name falls through to the empty string.
    for (Command command : {Command::Hash, Command::List, Command::Extract, Command::Unknown, Command::Match,
                            Command::Guess, Command::Recombine, Command::Scan, Command::Pack, Command::Cat,
                            Command::Info}) {
        if (name == CommandName(command)) {
            const std::string help = CommandHelp(command);
            // The synopsis ends at the first blank line; the + 1 keeps the newline that closes its
            // last line and drops the second one. For hash, the blank line is found at position
            // 29, so 30 characters are kept: "Usage: vfsunpack hash TEXT..." and its newline. A
            // synopsis of several lines stays whole, as single newlines do not match. In a help
            // with no blank line find would return npos, npos + 1 wraps to 0, and the result would
            // be empty.
            return help.substr(0, help.find("\n\n") + 1);
        }
    }
    return std::string();
}

// Returns a pointer into a string that lives until the program ends, so the caller may keep it but
// must not free it. It must not be called while other files' globals are still being built,
// because the help constants it copies may not exist yet.
const char *CommandHelp(Command command)
{
    // Starts with a newline to leave a blank line after the help's last line. The address macro
    // must expand to a string literal, since it is joined by standing next to the others. kUsage
    // ends with the same words already, so nothing is added to it.
    static const std::string kBugLine = "\nReport bugs to: " BRIMVALE_BUG_ADDRESS "\n";
    // Built once, on the first call, for all the commands together; the language makes that first
    // call safe to race between threads. The strings must be static because the function hands out
    // their c_str(). The order is this array's own, with scan before recombine, unlike the list in
    // CommandUsage.
    static const std::string helps[] = {kHashHelp + kBugLine,    kListHelp + kBugLine,  kExtractHelp + kBugLine,
                                        kUnknownHelp + kBugLine, kMatchHelp + kBugLine, kGuessHelp + kBugLine,
                                        kScanHelp + kBugLine,    kRecombineHelp + kBugLine, kPackHelp + kBugLine,
                                        kCatHelp + kBugLine,     kInfoHelp + kBugLine};
    // Ties each command to its place in helps by hand, so the order of the enum does not matter. A
    // new help goes at the end of the array with the next index: put in the middle, it would shift
    // the later texts under the wrong commands.
    switch (command) {
    case Command::Hash: return helps[0].c_str();
    case Command::List: return helps[1].c_str();
    case Command::Extract: return helps[2].c_str();
    case Command::Unknown: return helps[3].c_str();
    case Command::Match: return helps[4].c_str();
    case Command::Guess: return helps[5].c_str();
    case Command::Scan: return helps[6].c_str();
    case Command::Recombine: return helps[7].c_str();
    case Command::Pack: return helps[8].c_str();
    case Command::Cat: return helps[9].c_str();
    case Command::Info: return helps[10].c_str();
    // Takes any value without a case above, and so gives the general text. Because of this default
    // the compiler does not warn when a new command has no case; it would show kUsage, and
    // CommandUsage would cut its synopsis from that.
    default: return kUsage;
    }
}

}  // namespace brimvale::cli
