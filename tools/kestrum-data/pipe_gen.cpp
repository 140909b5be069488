// The exhaust pipes of the engine sound: one ".pipeinfo" per bike family
// (named after the family's texture, so every graphics variant of the
// family finds it) and the two defaults for anything else.
//
// A pipe statement "pipe length spread gain first last" makes taps first
// to last into one pipe: their round-trip delays run from `length` ft down
// to `length` - `spread`, sharing the (negative) feedback gain. Such a pipe
// rings at c / (4 x length) and its odd multiples (c = 1140.63 ft/s); a
// wide spread blurs the upper rings into a mellow, low-passed sound, a
// narrow one keeps them sharp. Every file keeps its gains' total below 0.9
// so nothing rings on after the engine stops.
//
// Four-strokes fire every other turn, so the pulses come slowly and
// thump; their pipes are long and widely spread, with the main ring where
// the firing rate sits at high revs (80 to 120 Hz) so the fundamental
// carries. Two-strokes fire every turn through an expansion chamber tuned
// near 200 Hz, narrowly spread so the odd harmonics buzz, with a short
// silencer ring high up for the rasp. A closed throttle that brakes the
// engine makes the pulses misfire (the crackle); that is the engine's, not
// the pipe's.
#include "dataset.h"

namespace {

struct PipeFile {
    const char* name;
    const char* text;
};

const PipeFile PIPES[] = {
    {"default250f.pipeinfo",
     "# A generic 250 four-stroke single: a 5 ft header and silencer, one\n"
     "# broad low ring near 57 Hz. Any four-stroke without a pipe of its own.\n"
     "pipe 5 0.9182071685791016 -0.85 0 15\n"},
    {"default125.pipeinfo",
     "# A generic 125 two-stroke: a 1.75 ft expansion chamber ringing near\n"
     "# 160 Hz and 490 Hz. Any two-stroke without a pipe of its own.\n"
     "pipe 1.75 0.3 -0.75 0 15\n"},
    {"crf250.pipeinfo",
     "# crf250 four-stroke: a 3.4 ft system, widely spread, ringing at 85-100 Hz\n"
     "# where the firing rate sits at the top of the revs: a round, full thump.\n"
     "pipe 3.4 1.2 -0.82 0 15\n"},
    {"kx250f.pipeinfo",
     "# kx250f four-stroke: a shorter 3 ft system ringing at 110-120 Hz, so the\n"
     "# thump is punchier and climbs into its ring late in each gear.\n"
     "pipe 3.0 1.0 -0.84 0 15\n"},
    {"rmz250.pipeinfo",
     "# rmz250 four-stroke: the longest, most widely spread system (4 ft),\n"
     "# ringing at 80 Hz with the upper rings blurred away: the deepest, softest\n"
     "# thump of the four-strokes.\n"
     "pipe 4.0 1.6 -0.85 0 15\n"},
    {"yz250f.pipeinfo",
     "# yz250f four-stroke: a 3.7 ft header ringing at 80-100 Hz, and a 1.2 ft\n"
     "# silencer chamber adding a bark around 240 Hz.\n"
     "pipe 3.7 1.1 -0.72 0 12  # header and mid pipe\n"
     "pipe 1.2 0.1 -0.12 13 15  # silencer chamber\n"},
    {"yz250f_se.pipeinfo",
     "# yz250f special edition: a free-flowing 2.9 ft race pipe, narrowly spread\n"
     "# and strongly fed back, ringing hard at 100-120 Hz and again near 300 Hz:\n"
     "# the loudest, hardest-edged four-stroke.\n"
     "pipe 2.9 0.6 -0.88 0 15\n"},
    {"cr125.pipeinfo",
     "# cr125 two-stroke: a 1.45 ft expansion chamber ringing at 200 Hz (the\n"
     "# firing rate at peak power) with sharp odd rings above it, and a 0.3 ft\n"
     "# silencer rasping near 950 Hz.\n"
     "pipe 1.45 0.15 -0.7 0 12  # expansion chamber\n"
     "pipe 0.3 0.03 -0.15 13 15  # silencer\n"},
    {"kx125.pipeinfo",
     "# kx125 two-stroke: a 1.6 ft chamber ringing at 180 Hz, a little wider\n"
     "# spread than the cr125's, and a short silencer rasping near 1300 Hz.\n"
     "pipe 1.6 0.2 -0.68 0 12  # expansion chamber\n"
     "pipe 0.22 0.02 -0.17 13 15  # silencer\n"},
    {"rm125.pipeinfo",
     "# rm125 two-stroke: the shortest, most narrowly spread chamber (1.35 ft)\n"
     "# for the highest-revving engine, ringing at 210-250 Hz: the sharpest buzz,\n"
     "# with a silencer ring near 750 Hz.\n"
     "pipe 1.35 0.1 -0.74 0 12  # expansion chamber\n"
     "pipe 0.38 0.03 -0.14 13 15  # silencer\n"},
    {"yz125.pipeinfo",
     "# yz125 two-stroke: a long 1.7 ft chamber ringing lower, at 150-200 Hz,\n"
     "# for a fuller buzz, and a very short silencer rasping near 1600 Hz.\n"
     "pipe 1.7 0.2 -0.7 0 12  # expansion chamber\n"
     "pipe 0.18 0.02 -0.15 13 15  # silencer\n"},
    {"125sx.pipeinfo",
     "# 125sx two-stroke: a 1.52 ft chamber, widely spread, with the strongest\n"
     "# and highest silencer ring (near 2000 Hz): a thinner, raspier buzz.\n"
     "pipe 1.52 0.25 -0.64 0 11  # expansion chamber\n"
     "pipe 0.14 0.015 -0.22 12 15  # silencer\n"},
};

bool build_pipes(DataSet& ds)
{
    for (const PipeFile& p : PIPES)
        dataset_add(ds, p.name, p.text);
    return true;
}

}  // namespace

KESTRUM_DATA_BUILDER("exhaust pipes", 100, build_pipes);
