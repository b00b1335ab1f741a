// Walks a record's fields with their wire offsets in one place, so that the
// encoder and the decoder of a record can never disagree about its layout.
//
// A record type provides `template <class Rec, class Io> void Visit…(Rec&, Io&)`
// that calls io(offset, field) for each field; FieldEncoder writes each field at
// its offset, FieldDecoder reads it back. The field's C++ type picks the wire
// width: 8-bit types a byte pair, 16-bit types four bytes, 32-bit types eight
// bytes, a NameArea twenty bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec/S9utils.h"

namespace s9 {

struct FieldEncoder {
  uint8_t* base;

  void operator()(std::size_t off, uint8_t v) const { EncodeByte(v, base + off); }
  void operator()(std::size_t off, int8_t v) const {
    EncodeByte(static_cast<uint8_t>(v), base + off);
  }
  void operator()(std::size_t off, uint16_t v) const { Encode16(v, base + off); }
  void operator()(std::size_t off, int16_t v) const {
    Encode16(static_cast<uint16_t>(v), base + off);
  }
  void operator()(std::size_t off, uint32_t v) const { Encode32(v, base + off); }
  void operator()(std::size_t off, const NameArea& name) const {
    EncodeName(NameText(name), base + off);
  }
};

struct FieldDecoder {
  const uint8_t* base;

  void operator()(std::size_t off, uint8_t& v) const { v = DecodeByte(base + off); }
  void operator()(std::size_t off, int8_t& v) const {
    v = static_cast<int8_t>(DecodeByte(base + off));
  }
  void operator()(std::size_t off, uint16_t& v) const { v = Decode16(base + off); }
  void operator()(std::size_t off, int16_t& v) const {
    v = static_cast<int16_t>(Decode16(base + off));
  }
  void operator()(std::size_t off, uint32_t& v) const { v = Decode32(base + off); }
  // The record gets a clean name: the blanks trimmed off are not kept after its NUL.
  void operator()(std::size_t off, NameArea& name) const {
    NameArea raw;
    DecodeName(base + off, raw);
    CopyName(NameText(raw), name);
  }
};

}  // namespace s9
