// DNStructType.h - the records of the struct kinds: value types of the graphics layer that
// travel as data-node kinds of their own.
//
// Four records (Box2i, Vector2i, Vector2, CXColor) are statics registered at static
// initialisation in a process-wide list, newest first. Conversions and typed getters read a
// struct kind's code from its record. Threads: read-only after static initialisation.
#pragma once

#include "datanodes/DNKind.h"
#include "foundation/CXString.h"

class DNStructType {
 public:
  // Pushes the record at the front of the list.
  DNStructType(DNKind kind, const char* name);
  // Unlinks the record.
  ~DNStructType();

  DNStructType(const DNStructType&) = delete;
  DNStructType& operator=(const DNStructType&) = delete;

  DNKind GetKind() const { return m_kind; }
  const CXString& GetName() const { return m_name; }

  // The newest record, and the one registered before this one; null at the end.
  static const DNStructType* GetFirst();
  const DNStructType* GetNext() const { return m_next; }

 private:
  DNKind m_kind;
  CXString m_name;
  DNStructType* m_previous = nullptr;
  DNStructType* m_next = nullptr;
};

// The record of one of the four struct types: DNStructTypeOf<DNBox2i>().GetKind() is 'bx2i'.
template <class T>
const DNStructType& DNStructTypeOf();

struct DNBox2i;
struct Vector2i;
struct Vector2;
struct DNColor;

template <>
const DNStructType& DNStructTypeOf<DNBox2i>();
template <>
const DNStructType& DNStructTypeOf<Vector2i>();
template <>
const DNStructType& DNStructTypeOf<Vector2>();
template <>
const DNStructType& DNStructTypeOf<DNColor>();
