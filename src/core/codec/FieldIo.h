// SPDX-License-Identifier: GPL-3.0-or-later
// Walks a record's fields with their offsets in one place, so that the
// encoder and the decoder of a record can never disagree about its layout.
//
// A record type provides `template <class Rec, class Io> void Visit…(Rec&, const Io&)`
// that calls io(offset, field) for each field; an encoder writes each field at
// its offset, a decoder reads it back. The field's C++ type picks the width:
//
// - FieldEncoder / FieldDecoder, the exclusive messages in byte pairs: 8-bit
//   types and bool (1 or 0; any byte but 0 reads as true) a byte pair, 16-bit
//   types four bytes, 32-bit types eight bytes, a NameArea twenty bytes.
// - LeFieldEncoder / LeFieldDecoder, little-endian files: 8-bit types a byte,
//   16-bit types two bytes, 32-bit types four bytes, a NameArea its eleven bytes
//   as they are.
//
// A field that the wire holds in another form than the record goes through an
// adapter: a small type with `using Wire = …` (the form on the wire, one of the
// types above), `Wire ToWire() const` for the encoder and `void FromWire(Wire)
// const` for the decoder. It refers to the record's fields, so a table can list
// it like a field: io(55, StoredAs<int16_t>(rec.loudnessOffset)).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/codec/LittleEndian.h"
#include "core/codec/S9utils.h"

namespace s9 {

template <class A>
concept FieldAdapter = requires {
  typename A::Wire;
};

// A field that the wire holds as another integer type, converted both ways
// with static_cast: a 16-bit word on the wire for a 32-bit field, or a 16-bit
// word of which the record keeps only the low byte.
template <class W, class Field>
struct StoredField {
  using Wire = W;
  Field& field;

  Wire ToWire() const { return static_cast<Wire>(field); }
  void FromWire(Wire stored) const { field = static_cast<std::remove_const_t<Field>>(stored); }
};

template <class W, class Field>
StoredField<W, Field> StoredAs(Field& field) {
  return {field};
}

// A name encoded like any other but decoded as it arrived: trimmed, with the
// blanks it was trimmed of left behind its NUL (a NameArea field alone
// decodes to a clean name).
template <class Name>
struct NameAsReceived {
  Name& area;
};
template <class Name>
NameAsReceived(Name&) -> NameAsReceived<Name>;

struct FieldEncoder {
  uint8_t* base;

  void operator()(std::size_t off, uint8_t v) const { EncodeByte(v, base + off); }
  void operator()(std::size_t off, int8_t v) const {
    EncodeByte(static_cast<uint8_t>(v), base + off);
  }
  void operator()(std::size_t off, char v) const {
    EncodeByte(static_cast<uint8_t>(v), base + off);
  }
  void operator()(std::size_t off, bool v) const { EncodeByte(v ? 1 : 0, base + off); }
  void operator()(std::size_t off, uint16_t v) const { Encode16(v, base + off); }
  void operator()(std::size_t off, int16_t v) const {
    Encode16(static_cast<uint16_t>(v), base + off);
  }
  void operator()(std::size_t off, uint32_t v) const { Encode32(v, base + off); }
  void operator()(std::size_t off, const NameArea& name) const {
    EncodeName(NameText(name), base + off);
  }
  template <class Name>
  void operator()(std::size_t off, NameAsReceived<Name> name) const {
    EncodeName(NameText(name.area), base + off);
  }
  template <FieldAdapter A>
  void operator()(std::size_t off, const A& field) const {
    (*this)(off, field.ToWire());
  }
};

struct FieldDecoder {
  const uint8_t* base;

  void operator()(std::size_t off, uint8_t& v) const { v = DecodeByte(base + off); }
  void operator()(std::size_t off, int8_t& v) const {
    v = static_cast<int8_t>(DecodeByte(base + off));
  }
  void operator()(std::size_t off, char& v) const { v = static_cast<char>(DecodeByte(base + off)); }
  void operator()(std::size_t off, bool& v) const { v = DecodeByte(base + off) != 0; }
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
  void operator()(std::size_t off, NameAsReceived<NameArea> name) const {
    DecodeName(base + off, name.area);
  }
  template <FieldAdapter A>
  void operator()(std::size_t off, const A& field) const {
    typename A::Wire stored{};
    (*this)(off, stored);
    field.FromWire(stored);
  }
};

struct LeFieldEncoder {
  uint8_t* base;

  void operator()(std::size_t off, uint8_t v) const { base[off] = v; }
  void operator()(std::size_t off, char v) const { base[off] = static_cast<uint8_t>(v); }
  void operator()(std::size_t off, uint16_t v) const { PutLE16(v, base + off); }
  void operator()(std::size_t off, uint32_t v) const { PutLE32(v, base + off); }
  void operator()(std::size_t off, int32_t v) const {
    PutLE32(static_cast<uint32_t>(v), base + off);
  }
  // All eleven bytes, also those after the NUL.
  void operator()(std::size_t off, const NameArea& name) const {
    std::copy(name.begin(), name.end(), base + off);
  }
};

struct LeFieldDecoder {
  const uint8_t* base;

  void operator()(std::size_t off, uint8_t& v) const { v = base[off]; }
  void operator()(std::size_t off, char& v) const { v = static_cast<char>(base[off]); }
  void operator()(std::size_t off, uint16_t& v) const { v = GetLE16(base + off); }
  void operator()(std::size_t off, uint32_t& v) const { v = GetLE32(base + off); }
  void operator()(std::size_t off, int32_t& v) const {
    v = static_cast<int32_t>(GetLE32(base + off));
  }
  // A file may lack the terminator; a reader stops after ten characters anyway.
  void operator()(std::size_t off, NameArea& name) const {
    std::copy_n(base + off, kNameAreaSize, name.begin());
    name[kNameLength] = '\0';
  }
};

}  // namespace s9
