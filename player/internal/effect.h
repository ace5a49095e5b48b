// The effect column's numbers, named as the module format names them. A converted cell and
// a channel's running effect keep the plain byte (NoEffect lies outside these names), so the
// engine turns it into a name where it decides and back where it stores.
#pragma once

#include <cstdint>

namespace zirv::player {

enum class Effect : uint8_t {
  Arpeggio = 0x0,
  SlideUp = 0x1,
  SlideDown = 0x2,
  TonePortamento = 0x3,
  Vibrato = 0x4,
  TonePortamentoVolumeSlide = 0x5,
  VibratoVolumeSlide = 0x6,
  Tremolo = 0x7,
  Pan = 0x8,
  SampleOffset = 0x9,
  VolumeSlide = 0xA,
  PositionJump = 0xB,
  SetVolume = 0xC,
  PatternBreak = 0xD,
  Extended = 0xE,  // the sub-effect is the parameter's high digit
  SpeedOrTempo = 0xF,
};

// Effect E by the high digit of its parameter. The filter, glissando and loop inversion have
// no meaning for this player and do nothing.
enum class ExtendedEffect : uint8_t {
  Filter = 0x0,
  FineSlideUp = 0x1,
  FineSlideDown = 0x2,
  Glissando = 0x3,
  VibratoWaveform = 0x4,
  Finetune = 0x5,
  PatternLoop = 0x6,
  TremoloWaveform = 0x7,
  Pan = 0x8,
  Retrigger = 0x9,
  FineVolumeUp = 0xA,
  FineVolumeDown = 0xB,
  NoteCut = 0xC,
  NoteDelay = 0xD,
  PatternDelay = 0xE,
  InvertLoop = 0xF,
};

constexpr Effect EffectOf(uint8_t code) { return Effect(code); }
constexpr uint8_t Code(Effect effect) { return uint8_t(effect); }
constexpr ExtendedEffect ExtendedOf(uint8_t parameter) { return ExtendedEffect(parameter >> 4); }

}  // namespace zirv::player
