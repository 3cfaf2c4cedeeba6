// DNStdMetaData.cpp - the metadata table of in-memory leaves.
#include "datanodes/DNStdMetaData.h"

namespace {

using LeafMetaData = DNStdMetaData<DNMemoryDataValue*>;

// A new string leaf on each read, naming the leaf's kind at that moment.
DNValueRef GetKindName(DNMemoryDataValue* leaf) {
  return DNMemoryDataValue::Create(DNData::FromString(GetDNKindName(leaf->GetKind())));
}

// The empty-key entry ends the table, so the view counts one key; the null setter keeps it
// read-only.
const LeafMetaData::Entry kLeafMetaTable[] = {
    {CXString("kind"), GetKindName, nullptr},
    {CXString(), nullptr, nullptr},
};

}  // namespace

const LeafMetaData::Entry* GetMemoryDataValueMetaTable() {
  return kLeafMetaTable;
}
