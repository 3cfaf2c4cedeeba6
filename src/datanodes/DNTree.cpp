// DNTree.cpp - the process-wide tree object.
#include "datanodes/DNTree.h"

DNTree::DNTree() = default;

DNTree::~DNTree() = default;

CXRefPtr<DNTree> DNTree::GetGlobal() {
  // Made once even when first asked on two threads at once; released at exit.
  static const CXRefPtr<DNTree> tree = CXRefPtr<DNTree>::Adopt(new DNTree());
  return tree;
}

DNValueRef DNTree::GetValue() {
  return DNValue::GetEmpty();
}
