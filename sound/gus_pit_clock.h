// The PC timer as the wavetable card's playback clock, when the card has no IRQ (cardIrq 0),
// and what another timer service must do to share it.
//
// From GusStart to GusStop the playback owns vector 8 and runs channel 0 of the PC timer at
// 1,193,182 / 1909 = 625.03 Hz; its handler (GusPitInterrupt) runs the tick work at every
// interrupt, chains to the handler vector 8 held before (the BIOS's) each time its accumulator
// of 1909 per interrupt carries past 65,535, that is 18.2 times a second, and otherwise sends
// the end of interrupt itself.
//
// A timer service installed over vector 8 while GusPitClockActive() is true (the intro's
// 70.002 Hz service is the one) keeps both clocks right by following these rules:
// 1. Install: save vector 8 as its previous handler and set vector 8 to itself as usual, but
//    leave the timer's divisor alone (do not program 1193182 / 70 Hz).
// 2. Every interrupt: add GusPitClockDivisor() (1909) to its accumulator; each time the
//    accumulator reaches its own divisor (17045), subtract that divisor and run one tick of its
//    own (frameTicks and the phase counters). Then call the previous handler as the hardware
//    would (CallInterruptHandler) on EVERY interrupt, never sending an end of interrupt itself:
//    the playback's handler sends it, or the BIOS handler it chains to does.
//    So its ticks come 1193182 / 17045 = 70.002 times a second on average (each on a 1.6 ms
//    boundary), the music keeps its tempo and the BIOS time of day its 18.2 Hz.
// 3. Remove: put the saved vector back only if vector 8 still holds the service. On the
//    regular end ShutdownSoundCard has already put the BIOS handler back (taking both services
//    out of the chain) and GusStop has set the divisor 65536; the saved vector would be the
//    playback's handler of a card that is gone. Setting the divisor 65536 afterwards is fine.
// At the end vector 8 then holds the handler found at program start and the timer runs at its
// standard rate. When GusPitClockActive() is false at installation the service works as it
// always does (its own divisor and chaining 18.2 times a second).
#pragma once

#include <cstdint>

namespace zirv::sound {

bool GusPitClockActive();
uint16_t GusPitClockDivisor();

}  // namespace zirv::sound
