// DNStructType.cpp - the list of struct types and the four records.
#include "datanodes/DNStructType.h"

namespace {

struct StructTypeList {
  DNStructType* first = nullptr;
  DNStructType* last = nullptr;
};

// Made on first use, so that records in any translation unit can register during static
// initialisation; destroyed after them.
StructTypeList& GetList() {
  static StructTypeList list;
  return list;
}

const DNStructType g_box2iType(MakeFourCharCode("bx2i"), "Box2i");
const DNStructType g_vector2iType(MakeFourCharCode("vc2i"), "Vector2i");
const DNStructType g_vector2Type(MakeFourCharCode("vc2f"), "Vector2");
const DNStructType g_colorType(MakeFourCharCode("col4"), "CXColor");

}  // namespace

DNStructType::DNStructType(DNKind kind, const char* name) : m_kind(kind), m_name(name) {
  StructTypeList& list = GetList();
  m_next = list.first;
  if (list.first != nullptr) {
    list.first->m_previous = this;
  } else {
    list.last = this;
  }
  list.first = this;
}

DNStructType::~DNStructType() {
  StructTypeList& list = GetList();
  if (m_previous != nullptr) {
    m_previous->m_next = m_next;
  } else {
    list.first = m_next;
  }
  if (m_next != nullptr) {
    m_next->m_previous = m_previous;
  } else {
    list.last = m_previous;
  }
}

const DNStructType* DNStructType::GetFirst() {
  return GetList().first;
}

template <>
const DNStructType& DNStructTypeOf<DNBox2i>() {
  return g_box2iType;
}

template <>
const DNStructType& DNStructTypeOf<Vector2i>() {
  return g_vector2iType;
}

template <>
const DNStructType& DNStructTypeOf<Vector2>() {
  return g_vector2Type;
}

template <>
const DNStructType& DNStructTypeOf<DNColor>() {
  return g_colorType;
}
